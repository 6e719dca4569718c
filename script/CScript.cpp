/*
 * Loads the scenario of one act from the scenario archive and walks through it. LoadAct reads the
 * act's scene table and scene text, selects the record matching act, scene and jump, and loads
 * that record's command file. NextScene follows the current record's next act, next scene and
 * first jump to the following record. Both binary tables have one layout: a little-endian u32
 * count followed by fixed-size records, which ReadEntry reads and ParseTable checks. Each of the
 * three loaded files is remembered by name, so loading the same name again is skipped. The command
 * counter m_pc then feeds NextCommand.
 */
#include "script/CScript.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/ErrorBox.h"
#include "core/ReplaceMap.h"
#include "engine/ByteReader.h"
#include "engine/CFPK.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

namespace {

constexpr char kScenarioArchive[] = "data.fpk";
// Room for the file names built here; snprintf cuts a longer name at 259 characters.
constexpr size_t kNameSize = 260;
constexpr size_t kMessageSize = 256;
// Entries are read in pieces so that memory follows the bytes that really arrive.
constexpr int kReadChunk = 65536;

// The act comes from data (scene records, save slots) and may be any number: the letter is the
// low byte of 'A' + act, formed without overflow.
char ActLetter(int act) {
    // For act 2 the sum is 67, 'C', so act 2 reads ACT_C.DAT; act -1 wraps to 64, '@'.
    return static_cast<char>(static_cast<uint32_t>('A') + static_cast<uint32_t>(act));
}

// Formats a message into the 256-byte message buffer and shows it in the error box.
__attribute__((format(printf, 1, 2))) void ShowScriptError(const char* format, ...) {
    char message[kMessageSize];
    va_list args;
    va_start(args, format);
    // vsnprintf truncates a longer message to 255 bytes plus its terminating zero, so the buffer
    // is never overrun.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    ShowSystemError(message);
}

// Reads the u32 count of a table file and the count × recordSize bytes after it.
template <typename Record, typename ReadRecord>
bool ParseTable(std::span<const uint8_t> bytes, size_t recordSize, std::vector<Record>& out,
                ReadRecord readRecord) {
    // The output is emptied first, so on any failure the caller sees an empty table, never a
    // partial one.
    out.clear();
    ByteReader reader(bytes);
    uint32_t count = 0;
    // The count is checked against the bytes left before anything is allocated. With 8-byte
    // records and 20 bytes after the count, at most 2 records are accepted. Dividing instead of
    // multiplying keeps count × recordSize from overflowing.
    if (!reader.ReadU32LE(count) || count > reader.Remaining() / recordSize) return false;
    std::vector<Record> records(count);
    // Each record reader advances the shared reader; one false abandons the whole table.
    for (Record& r : records)
        if (!readRecord(reader, r)) return false;
    // Records reach the output only after every one has been read.
    out = std::move(records);
    return true;
}

// Reads exactly `size` bytes of the open entry onto the end of `bytes`.
bool ReadBytes(CFPK& fpk, size_t size, std::vector<uint8_t>& bytes) {
    while (size > 0) {
        // Each pass reads at most 65536 bytes. A 150000-byte request is read as 65536, 65536 and
        // 18928, and the vector grows only by what the next read asks for.
        int want = static_cast<int>(std::min<size_t>(size, kReadChunk));
        size_t at = bytes.size();
        bytes.resize(at + static_cast<size_t>(want));
        // A short read fails the whole entry; bytes already appended stay in the vector.
        if (fpk.Read(bytes.data() + at, want) != want) return false;
        size -= static_cast<size_t>(want);
    }
    return true;
}

}  // namespace

CScript::CScript() : m_archiveName(kScenarioArchive) {}

// Resets the name to the scenario archive; ReadEntry and LoadText pass it through the replace map
// separately for each entry.
void CScript::SetArchive() {
    m_archiveName = kScenarioArchive;
}

bool CScript::ParseCommandFile(std::span<const uint8_t> bytes, std::vector<ScriptCommand>& out) {
    return ParseTable(bytes, kScriptCommandSize, out, ReadScriptCommand);
}

bool CScript::ParseSceneTable(std::span<const uint8_t> bytes, std::vector<SceneRecord>& out) {
    return ParseTable(bytes, kSceneRecordSize, out, ReadSceneRecord);
}

bool CScript::ReadEntry(const char* name, size_t recordSize, std::vector<uint8_t>& bytes) const {
    // ApplyReplaceMap works on a copy, so m_archiveName itself stays as set for the next entry.
    CQnString archive = m_archiveName;
    ApplyReplaceMap(archive, name);
    CFPK fpk;
    if (!fpk.Create(archive.GetString()) || !fpk.Open(name)) return false;
    int size = fpk.GetFileSize();
    // An entry shorter than its 4-byte count is refused; the count is read into bytes first.
    if (size < 4 || !ReadBytes(fpk, 4, bytes)) return false;
    // A count that the entry cannot hold is refused before anything is allocated for it.
    uint64_t count = ByteReader::LoadU32LE(bytes.data());
    // size - 4 is at least 0 here. A 100-byte entry with 12-byte records holds at most 8 records,
    // so a count of 9 fails.
    if (count > static_cast<uint64_t>(size - 4) / recordSize) return false;
    // Only count × recordSize bytes are read, and any trailing bytes are ignored; bytes still
    // starts with the count, so the parser sees the whole table.
    return ReadBytes(fpk, static_cast<size_t>(count * recordSize), bytes);
}

template <typename Record>
bool CScript::LoadTable(const char* name, size_t recordSize, TableParser<Record> parse,
                        CQnString& loadedName, std::vector<Record>& table, int& count) {
    // A name that is already loaded (case ignored) is kept as it is; the table is neither read
    // again nor reset.
    if (loadedName.EqualNoCase(name)) return true;
    // State is cleared before reading, so after a failed load no name is recorded and the next
    // call reads again, whatever the name.
    table.clear();
    count = 0;
    loadedName.Clear();
    std::vector<uint8_t> bytes;
    std::vector<Record> records;
    // Parsing into a local vector keeps a failed parse from leaving half a table.
    if (!ReadEntry(name, recordSize, bytes) || !parse(bytes, records)) return false;
    table = std::move(records);
    count = static_cast<int>(table.size());
    loadedName = name;
    return true;
}

bool CScript::LoadSpt(const char* name) {
    Trace("INFO: CScript::LoadSpt %s ", name);
    // Also a file that is loaded already starts again at its first command.
    m_pc = 0;
    return LoadTable(name, kScriptCommandSize, ParseCommandFile, m_sptName, m_commands,
                     m_commandCount);
}

bool CScript::LoadScene(const char* name) {
    Trace("INFO: CScript::LoadScene %s ", name);
    return LoadTable(name, kSceneRecordSize, ParseSceneTable, m_sceneName, m_scenes, m_sceneCount);
}

bool CScript::LoadText(const char* name) {
    Trace("INFO: CScript::LoadText %s ", name);
    // As in LoadTable, the same name (case ignored) keeps the text that is already loaded.
    if (m_textName.EqualNoCase(name)) return true;
    // Cleared before loading, so a failure leaves neither text nor name.
    m_text.Clear();
    m_lines.clear();
    m_lineCount = 0;
    m_textName.Clear();
    CQnString archive = m_archiveName;
    ApplyReplaceMap(archive, name);
    CQnString text;
    if (!text.LoadFromArchive(name, archive.GetString())) return false;
    m_text = text;
    m_lineCount = m_text.GetLineCount();
    // Sized to the line count first so that GetLineSpans has room; the next resize keeps only the
    // spans it reports as filled.
    m_lines.resize(static_cast<size_t>(m_lineCount));
    // An empty text has one line but no span; GetLine guards on the spans filled.
    m_lines.resize(static_cast<size_t>(m_text.GetLineSpans(m_lineCount, m_lines.data())));
    m_textName = name;
    return true;
}

// A linear scan, so when keys repeat the earliest record wins.
int CScript::FindScene(int act, int scene, int jump) const {
    for (int i = 0; i < m_sceneCount; ++i) {
        const SceneRecord& r = m_scenes[static_cast<size_t>(i)];
        if (r.act == act && r.scene == scene && r.jump == jump) return i;
    }
    return -1;
}

bool CScript::SelectScene(int act, int scene, int jump) {
    // A failed search leaves m_currentIndex at -1, which CurrentScene treats as having no current
    // record.
    m_currentIndex = FindScene(act, scene, jump);
    return m_currentIndex >= 0;
}

bool CScript::LoadCurrentSpt(char* name, size_t size) {
    const SceneRecord& r = m_scenes[static_cast<size_t>(m_currentIndex)];
    // Act 0, scene 12, jump 3 gives A0012_03.spt. The name stays in the buffer so that the caller
    // can show it on failure.
    std::snprintf(name, size, "%c%04d_%02d.spt", ActLetter(r.act), r.scene, r.jump);
    return LoadSpt(name);
}

bool CScript::LoadAct(int act, int scene, int jump) {
    char name[kNameSize];
    // One buffer is reused for all three names, so each failure message shows the file that
    // failed.
    std::snprintf(name, sizeof name, "ACT_%c.DAT", ActLetter(act));
    // The order matters: SelectScene searches the table just loaded, and LoadCurrentSpt reads the
    // record it selected.
    if (!LoadScene(name)) {
        ShowScriptError("シーンファイルが開けません\nfilename : %s"_sj, name);
        return false;
    }
    std::snprintf(name, sizeof name, "ACT_%c.TXT", ActLetter(act));
    if (!LoadText(name)) {
        ShowScriptError("シーンテキストが開けません\nfilename : %s"_sj, name);
        return false;
    }
    if (!SelectScene(act, scene, jump)) {
        ShowScriptError("スクリプトが見つかりません\nAct  : %c\nScene: %d\nJump :%d"_sj,
                        ActLetter(act), scene, jump);
        return false;
    }
    if (!LoadCurrentSpt(name, sizeof name)) {
        ShowScriptError("スクリプトファイルが開けません\nfilename : %s"_sj, name);
        return false;
    }
    return true;
}

int CScript::NextScene() {
    const SceneRecord* current = CurrentScene();
    if (!current) return kNextSceneFailed;
    const int nextAct = current->nextAct;
    const int nextScene = current->nextScene;
    // Only the record's first jump is followed.
    const int nextJump = current->jumps[0];
    // The pair kEndAct, kEndScene marks the end of the story.
    if (nextAct == kEndAct && nextScene == kEndScene) return kNextSceneEnd;
    // A change of act goes through LoadAct, which shows its own messages. Its failure is reported
    // as kNextSceneEnd, and its success as kNextSceneScript whatever the type of the new record.
    if (nextAct != current->act)
        return LoadAct(nextAct, nextScene, nextJump) ? kNextSceneScript : kNextSceneEnd;
    // Within the same act the tables stay loaded; only the record and its command file change.
    if (!SelectScene(nextAct, nextScene, nextJump)) {
        ShowScriptError("スクリプトが見つかりません\nAct  : %d\nScene: %d\nJump :%d"_sj, nextAct,
                        nextScene, nextJump);
        return kNextSceneFailed;
    }
    char name[kNameSize];
    if (!LoadCurrentSpt(name, sizeof name)) {
        ShowScriptError("スクリプトファイルが開けません\nFilename : %s"_sj, name);
        return kNextSceneFailed;
    }
    // The type of the newly selected record picks the result; an unknown type ends the story.
    switch (m_scenes[static_cast<size_t>(m_currentIndex)].type) {
        case kSceneScript:
            return kNextSceneScript;
        case kSceneChoice:
            return kNextSceneChoice;
        case kScenePassOver:
            return kNextScenePassOver;
        case kSceneMap:
            return kNextSceneMap;
        default:
            return kNextSceneEnd;
    }
}

const ScriptCommand* CScript::NextCommand() {
    // This bound check also covers a counter set by Seek, which stores its index as given.
    if (m_pc < 0 || m_pc >= m_commandCount) return nullptr;
    // Post-increment leaves the counter one past the returned command, which CurrentCommand reads
    // back as m_pc - 1.
    return &m_commands[static_cast<size_t>(m_pc++)];
}

const ScriptCommand* CScript::CurrentCommand() const {
    int index = m_pc - 1;
    if (index < 0 || index >= m_commandCount) return nullptr;
    return &m_commands[static_cast<size_t>(index)];
}

bool CScript::Rewind() {
    m_pc = 0;
    return true;
}

int CScript::Seek(int index) {
    // Stores the index as given and always returns 0; NextCommand returns null for an index
    // outside the commands.
    m_pc = index;
    return 0;
}

const SceneRecord* CScript::CurrentScene() const {
    if (m_currentIndex < 0 || m_currentIndex >= m_sceneCount) return nullptr;
    return &m_scenes[static_cast<size_t>(m_currentIndex)];
}

const char* CScript::GetLine(int index) {
    // Both the count and the span vector are checked, since GetLineSpans may fill fewer spans than
    // m_lineCount.
    if (index < 0 || index >= m_lineCount || static_cast<size_t>(index) >= m_lines.size()) {
        m_lineHolder.Clear();
    } else {
        const StringSpan& span = m_lines[static_cast<size_t>(index)];
        // The line is cut out of m_text by its start and length into m_lineHolder.
        m_lineHolder = m_text.Mid(span.start, span.length);
    }
    return m_lineHolder.GetString();
}
