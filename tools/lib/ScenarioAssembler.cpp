/*
 * Turns scenario source into the game's scene files. AssembleScenario creates an Assembler whose
 * Run feeds each line to Statement, which dispatches to the act, scene, next, caption, type,
 * param, label, command and text handlers. These fill the open SceneRecord, its command list and
 * the current act's text, with m_acts.back() always the current act. EndScene runs when an act or
 * scene starts and at the end of input; it resolves labels, emits the .spt file and files the
 * record under its act. Run then writes each act's .DAT scene table and .TXT text, using the
 * little-endian writers at the bottom.
 */
#include "tools/lib/ScenarioAssembler.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "platform/Text.h"

// The kinds, record types and field names listed here are the ones kKindNames, kSceneTypes and
// Field accept, so a change to those tables needs a matching change in this text.
const char kScenarioSourceHelp[] =
    R"(Scenario source: UTF-8 text, one statement per line; blanks at the start of a
line are ignored, and a line whose first other character is '#' is a comment.

  act A               selects the act (letter A-Z or number 0-25); its scene table
                      ACT_A.DAT and scene text ACT_A.TXT are written, even when empty
                      (a text without lines is written as one line break)
  scene 12 0          starts the scene record (act, 12, 0) of the current act and its
                      command file A0012_00.spt (scene 0-9999, jump 0-99)
  type choice         record type: script (0, the default), choice (1), passover (2: a
                      script passed over when reached through a next key), map (3), or a
                      number
  param 30            choice: time limit in seconds (0 = not timed); map: the map number
  caption 放課後      the record's caption, which a save made in the scene takes as its
                      comment (the rest of the line, at most 87 bytes in Shift-JIS)
  next B 1 0          next act, next scene and up to ten jumps: jump 0 is the next jump;
                      for a choice or map, the act, scene and jumps of the targets.
                      Missing jumps are -1.
  next end            end of the story (act 25, scene 9999); the default
  again:              a label: names the index of the next command, written @again
  SC_BGM 3            a command: its kind, optionally N, then fields name=value
  > text              a text line of the command before it: appended to the act's scene
                      text (one '>' and one blank after it are dropped); the command's A
                      value becomes the index of its first text line and its B value the
                      number of its text lines

A message names its speaker in its first text line unless the speaker is the narrator:

  SC_MESSAGE speaker=2 voice=1001
  > ユウ
  > 「おはよう」

A choice record's command file starts with the question, followed by one command per
target whose text line is the option:

  scene 3 0
  type choice
  next A 4 0 1
  SC_MESSAGE speaker=0
  > どうする？
  SC_NOP
  > 行く
  SC_NOP
  > 帰る

Command kinds, written with or without the SC_ prefix in any case (or as a number
for a raw kind):
  MESSAGE 1, CG 2, CGOFF 3, CHARAMOVE 4, BRIDGEMOVIE 5, BGMCHANGE 6, BGM 7,
  BGMFADEOUT 8, BGMSTOP 9, SE 10, SELOOP 11, SE2 12, SESTOP 13, SESTOP2 14, MOVIE 15,
  EFFECT 18, CGEFFECT 19, EFUNC 20, WHITE 21, BLACK 22, CGFADE 23, WHITEFADE 24,
  CGFADE2 25, BLACKFADE 26, PICINSERT 27, WAIT 29, NOTICE 30, SETFLAG 33, JUMP 34,
  GOTO 35, END 36, CHARAWAIT 37, NOP 38, FUNC 39, COMP 40, BGVOICE 41, FACE 42

Fields (all 0 unless given):
  n              main number: CG, BGM, SE, movie, wait, function or operator number;
                 also the first value after the kind when it has no name
  speaker        character id of a message
  voice          voice number of a message, 0 = none (the A type field)
  a, b           operand values: 12, -1, 0x80000000, @label (a command index),
                 flag:12 (a flag reference, type 0), result (the result register:
                 type 0, value -1), imm:5 (an immediate, type 1)
  atype, btype   operand types: 0 flag reference, 1 immediate
  pos            position key of picture and standing commands (the B type field)
  skip           skip condition of SC_MOVIE (the B type field)
  reserved       the field the game never reads
)";

namespace {

struct KindName {
    const char* name;
    uint32_t kind;
};
// Looked up with the word upper-cased and any SC_ prefix removed, so "bgm", "SC_BGM" and "sc_bgm"
// all give SC_BGM.
constexpr KindName kKindNames[] = {
    {"MESSAGE", SC_MESSAGE},
    {"CG", SC_CG},
    {"CGOFF", SC_CGOFF},
    {"CHARAMOVE", SC_CHARAMOVE},
    {"BRIDGEMOVIE", SC_BRIDGEMOVIE},
    {"BGMCHANGE", SC_BGMCHANGE},
    {"BGM", SC_BGM},
    {"BGMFADEOUT", SC_BGMFADEOUT},
    {"BGMSTOP", SC_BGMSTOP},
    {"SE", SC_SE},
    {"SELOOP", SC_SELOOP},
    {"SE2", SC_SE2},
    {"SESTOP", SC_SESTOP},
    {"SESTOP2", SC_SESTOP2},
    {"MOVIE", SC_MOVIE},
    {"EFFECT", SC_EFFECT},
    {"CGEFFECT", SC_CGEFFECT},
    {"EFUNC", SC_EFUNC},
    {"WHITE", SC_WHITE},
    {"BLACK", SC_BLACK},
    {"CGFADE", SC_CGFADE},
    {"WHITEFADE", SC_WHITEFADE},
    {"CGFADE2", SC_CGFADE2},
    {"BLACKFADE", SC_BLACKFADE},
    {"PICINSERT", SC_PICINSERT},
    {"WAIT", SC_WAIT},
    {"NOTICE", SC_NOTICE},
    {"SETFLAG", SC_SETFLAG},
    {"JUMP", SC_JUMP},
    {"GOTO", SC_GOTO},
    {"END", SC_END},
    {"CHARAWAIT", SC_CHARAWAIT},
    {"NOP", SC_NOP},
    {"FUNC", SC_FUNC},
    {"COMP", SC_COMP},
    {"BGVOICE", SC_BGVOICE},
    {"FACE", SC_FACE},
};

struct SceneType {
    const char* name;
    int32_t type;
};
// Compared case-sensitively against the word after "type", unlike command kinds.
constexpr SceneType kSceneTypes[] = {{"script", kSceneScript},
                                     {"choice", kSceneChoice},
                                     {"passover", kScenePassOver},
                                     {"map", kSceneMap}};

// Each byte is cast to unsigned char before toupper, so UTF-8 bytes are passed as valid values.
std::string Upper(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Returns views into `line`, so the words are valid only while the line's storage lives. A blank
// line gives no words.
std::vector<std::string_view> SplitWords(std::string_view line) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Decimal (optionally negative) or 0x hexadecimal, the latter up to 32 bits.
std::optional<int32_t> ParseInt(std::string_view s) {
    // The hex form is parsed unsigned and then cast, so "0x80000000" becomes the most negative
    // int32. "0x" alone is too short for this branch and fails the decimal parse instead.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        uint32_t v = 0;
        auto [p, ec] = std::from_chars(s.data() + 2, s.data() + s.size(), v, 16);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return static_cast<int32_t>(v);
    }
    int32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed and fit in int32: "12a", "+5" and "99999999999" all fail.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A field whose value names a label, filled once the command file is complete.
struct LabelUse {
    // Index the command will have in m_commands: fields are parsed before the command is pushed,
    // so m_commands.size() at parse time is that index.
    size_t command;
    int32_t ScriptCommand::*field;
    std::string label;
    // Source line of the use, so an unresolved label is reported where it was written and not
    // where the scene ended.
    int line;
};

struct ActSource {
    int act = 0;
    // Collects the text of every scene of the act, so a command's A value indexes this list across
    // scenes.
    std::vector<std::string> lines;  // scene text, CP932
    std::vector<SceneRecord> records;
};

class Assembler {
public:
    Assembler(std::string_view sourceName) : m_sourceName(sourceName) {}

    bool Run(std::string_view source, std::vector<ScenarioFile>& files, std::string& error);

private:
    // Always returns false so callers can write `return Fail(...)`.
    bool Fail(const std::string& what) {
        m_error = m_sourceName + ":" + std::to_string(m_line) + ": " + what;
        return false;
    }
    bool Statement(std::string_view line);
    bool Act(const std::vector<std::string_view>& w);
    bool Scene(const std::vector<std::string_view>& w);
    bool Next(const std::vector<std::string_view>& w);
    bool Caption(std::string_view text);
    bool Command(const std::vector<std::string_view>& w);
    bool Field(ScriptCommand& c, std::string_view name, std::string_view value, bool& aSet,
               bool& bSet);
    bool Operand(ScriptCommand& c, int32_t ScriptCommand::*type, int32_t ScriptCommand::*value,
                 std::string_view text);
    bool TextLine(std::string_view line);
    bool EndScene();
    std::optional<int32_t> ActNumber(std::string_view s);

    std::string m_sourceName;
    std::string m_error;
    int m_line = 0;
    // The last element is the current act. Its order is also the order in which Run writes the
    // DAT/TXT pairs.
    std::vector<ActSource> m_acts;
    // .spt files in the order their scenes end; Run appends the act files after them.
    std::vector<ScenarioFile> m_files;

    // The scene being written.
    bool m_inScene = false;
    SceneRecord m_record;
    std::vector<ScriptCommand> m_commands;
    std::map<std::string, int32_t> m_labels;
    std::vector<LabelUse> m_labelUses;
    // The command that the next text line belongs to, and whether its A/B were given.
    bool m_textOpen = false;
    // True once the current command has taken a text line, so that only the first line sets A and
    // resets B.
    bool m_textHasLines = false;
};

// A single letter in either case maps to 0-25 ("b" gives 1); anything else must be a number 0-25.
// A single digit is not alphabetic, so "5" takes the number path.
std::optional<int32_t> Assembler::ActNumber(std::string_view s) {
    if (s.size() == 1 && std::isalpha(static_cast<unsigned char>(s[0])))
        return std::toupper(static_cast<unsigned char>(s[0])) - 'A';
    auto n = ParseInt(s);
    if (!n || *n < 0 || *n > 25) return std::nullopt;
    return n;
}

bool Assembler::Act(const std::vector<std::string_view>& w) {
    if (w.size() != 2) return Fail("act takes one act letter or number");
    auto act = ActNumber(w[1]);
    if (!act) return Fail("bad act '" + std::string(w[1]) + "' (A-Z or 0-25)");
    // The open scene must be filed under the act that was current when it started, before
    // m_acts.back() changes.
    if (!EndScene()) return false;
    for (size_t i = 0; i < m_acts.size(); ++i) {
        if (m_acts[i].act == *act) {
            // Going back to an act continues it.
            std::rotate(m_acts.begin() + static_cast<long>(i),
                        m_acts.begin() + static_cast<long>(i) + 1, m_acts.end());
            return true;
        }
    }
    m_acts.push_back({*act, {}, {}});
    return true;
}

bool Assembler::Scene(const std::vector<std::string_view>& w) {
    if (m_acts.empty()) return Fail("scene before the first act");
    if (w.size() != 3) return Fail("scene takes a scene number and a jump number");
    auto scene = ParseInt(w[1]);
    auto jump = ParseInt(w[2]);
    if (!scene || *scene < 0 || *scene > 9999) return Fail("scene number must be 0-9999");
    if (!jump || *jump < 0 || *jump > 99) return Fail("jump number must be 0-99");
    // Runs after validation but before the duplicate check, so the scene just closed is already in
    // records and is checked too.
    if (!EndScene()) return false;
    for (const SceneRecord& r : m_acts.back().records)
        if (r.scene == *scene && r.jump == *jump) return Fail("scene defined twice");
    m_record = SceneRecord{};
    m_record.act = m_acts.back().act;
    m_record.scene = *scene;
    m_record.jump = *jump;
    // New records default to the story end with every jump -1, as "next end" would set.
    m_record.nextAct = kEndAct;
    m_record.nextScene = kEndScene;
    for (int32_t& j : m_record.jumps) j = -1;
    m_inScene = true;
    return true;
}

bool Assembler::Next(const std::vector<std::string_view>& w) {
    // Cleared first so a second next statement in one scene keeps no jumps from the first.
    // Example: "next B 1 0" gives nextAct 1, nextScene 1, jumps[0] = 0 and the rest -1.
    for (int32_t& j : m_record.jumps) j = -1;
    if (w.size() == 2 && w[1] == "end") {
        m_record.nextAct = kEndAct;
        m_record.nextScene = kEndScene;
        return true;
    }
    if (w.size() < 3) return Fail("next takes an act, a scene and jumps, or 'end'");
    if (w.size() > 3 + static_cast<size_t>(kSceneJumpCount)) return Fail("at most ten jumps");
    auto act = ActNumber(w[1]);
    auto scene = ParseInt(w[2]);
    if (!act || !scene) return Fail("bad next act or scene");
    m_record.nextAct = *act;
    m_record.nextScene = *scene;
    for (size_t i = 3; i < w.size(); ++i) {
        auto j = ParseInt(w[i]);
        if (!j) return Fail("bad jump '" + std::string(w[i]) + "'");
        m_record.jumps[i - 3] = *j;
    }
    return true;
}

bool Assembler::Caption(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    // Converted before the length check, so the limit counts Shift-JIS bytes, not UTF-8 bytes.
    const std::string caption = platform::Utf8ToCp932(text);
    // The record keeps room for the terminating zero.
    if (caption.empty() || caption.size() >= kSceneReservedSize)
        return Fail("caption takes a text of 1-" + std::to_string(kSceneReservedSize - 1) +
                    " bytes");
    // Zeroing first means a later, shorter caption leaves no tail of an earlier one, and the size
    // check guarantees at least one zero byte after the text.
    std::fill(std::begin(m_record.reserved), std::end(m_record.reserved), uint8_t{0});
    std::copy(caption.begin(), caption.end(), m_record.reserved);
    return true;
}

bool Assembler::Operand(ScriptCommand& c, int32_t ScriptCommand::*type,
                        int32_t ScriptCommand::*value, std::string_view text) {
    // "result" sets both type 0 and value -1, ignoring any atype or btype given before it on the
    // line.
    if (text == "result") {
        c.*type = 0;
        c.*value = -1;
        return true;
    }
    // Example: "flag:12" sets type 0 and value 12, while "imm:5" sets type 1 and value 5.
    for (auto [prefix, t] : {std::pair{std::string_view("flag:"), 0}, {"imm:", 1}}) {
        if (text.starts_with(prefix)) {
            auto v = ParseInt(text.substr(prefix.size()));
            if (!v) return Fail("bad operand '" + std::string(text) + "'");
            c.*type = t;
            c.*value = *v;
            return true;
        }
    }
    // Only the value is filled later from the label; the type is left as it is.
    if (text.starts_with("@")) {
        m_labelUses.push_back({m_commands.size(), value, std::string(text.substr(1)), m_line});
        return true;
    }
    // A plain number sets only the value, so the type comes from atype or btype when those are
    // given.
    auto v = ParseInt(text);
    if (!v) return Fail("bad operand '" + std::string(text) + "'");
    c.*value = *v;
    return true;
}

bool Assembler::Field(ScriptCommand& c, std::string_view name, std::string_view value, bool& aSet,
                      bool& bSet) {
    // aSet and bSet are set even when the operand fails to parse; that failure ends assembly
    // anyway.
    if (name == "a") {
        aSet = true;
        return Operand(c, &ScriptCommand::aType, &ScriptCommand::aValue, value);
    }
    if (name == "b") {
        bSet = true;
        return Operand(c, &ScriptCommand::bType, &ScriptCommand::bValue, value);
    }
    // Several names write the same member: voice and atype both write aType, and btype, pos and
    // skip all write bType. A later field on the line overwrites an earlier one.
    static const std::pair<const char*, int32_t ScriptCommand::*> kFields[] = {
        {"n", &ScriptCommand::n},         {"speaker", &ScriptCommand::speaker},
        {"voice", &ScriptCommand::aType}, {"atype", &ScriptCommand::aType},
        {"btype", &ScriptCommand::bType}, {"pos", &ScriptCommand::bType},
        {"skip", &ScriptCommand::bType},  {"reserved", &ScriptCommand::reserved},
    };
    for (auto [fieldName, field] : kFields) {
        if (name != fieldName) continue;
        // A label is allowed in any of these fields, not only a and b.
        if (value.starts_with("@")) {
            m_labelUses.push_back({m_commands.size(), field, std::string(value.substr(1)), m_line});
            return true;
        }
        auto v = ParseInt(value);
        if (!v) return Fail("bad value '" + std::string(value) + "' of " + std::string(name));
        c.*field = *v;
        return true;
    }
    return Fail("unknown field '" + std::string(name) + "'");
}

bool Assembler::Command(const std::vector<std::string_view>& w) {
    ScriptCommand c;
    std::string kind = Upper(w[0]);
    if (kind.starts_with("SC_")) kind.erase(0, 3);
    bool known = false;
    for (const KindName& k : kKindNames) {
        if (kind == k.name) {
            c.kind = k.kind;
            known = true;
        }
    }
    // A number kind is parsed from the original word, so "7" gives kind 7 and a negative number
    // wraps to a large uint32.
    if (!known) {
        auto raw = ParseInt(w[0]);
        if (!raw) return Fail("unknown command '" + std::string(w[0]) + "'");
        c.kind = static_cast<uint32_t>(*raw);
    }
    bool aSet = false;
    bool bSet = false;
    // Only the first word after the kind may omit "name=": "SC_BGM 3" sets n to 3, while a second
    // bare word is an error.
    for (size_t i = 1; i < w.size(); ++i) {
        size_t eq = w[i].find('=');
        bool ok = eq == std::string_view::npos
                      ? (i == 1 ? Field(c, "n", w[i], aSet, bSet)
                                : Fail("expected name=value, got '" + std::string(w[i]) + "'"))
                      : Field(c, w[i].substr(0, eq), w[i].substr(eq + 1), aSet, bSet);
        if (!ok) return false;
    }
    m_commands.push_back(c);
    // Text lines may follow only when they are free to set A and B.
    m_textOpen = !aSet && !bSet;
    m_textHasLines = false;
    return true;
}

bool Assembler::TextLine(std::string_view line) {
    if (!m_inScene || m_commands.empty()) return Fail("text line without a command");
    if (!m_textOpen) return Fail("text lines after a command that sets a or b");
    // Drops the '>' and then at most one blank: ">  x" keeps " x".
    line.remove_prefix(1);
    if (line.starts_with(" ")) line.remove_prefix(1);
    ActSource& act = m_acts.back();
    ScriptCommand& c = m_commands.back();
    // Example: if the act already holds 5 lines from earlier scenes, a command with two text lines
    // gets A = 5 and B = 2.
    if (!m_textHasLines) {
        c.aValue = static_cast<int32_t>(act.lines.size());
        c.bValue = 0;
        m_textHasLines = true;
    }
    ++c.bValue;
    act.lines.push_back(platform::Utf8ToCp932(line));
    return true;
}

bool Assembler::EndScene() {
    // A no-op outside a scene, so Act, Scene and Run can call it without checking first.
    if (!m_inScene) return true;
    // Resolved only when the scene ends, so a label may be used before it is defined. A label
    // after the last command resolves to the command count.
    for (const LabelUse& use : m_labelUses) {
        auto it = m_labels.find(use.label);
        if (it == m_labels.end()) {
            m_line = use.line;
            return Fail("unknown label '" + use.label + "'");
        }
        m_commands[use.command].*use.field = it->second;
    }
    // The act letter, then the scene in four digits and the jump in two: act 0, scene 12, jump 0
    // gives "A0012_00.spt".
    char name[32];
    std::snprintf(name, sizeof name, "%c%04d_%02d.spt", 'A' + m_record.act, m_record.scene,
                  m_record.jump);
    m_files.push_back({name, WriteCommandFile(m_commands)});
    m_acts.back().records.push_back(m_record);
    // Clears the per-scene state. m_record keeps its values, but Scene resets it before reuse.
    m_commands.clear();
    m_labels.clear();
    m_labelUses.clear();
    m_inScene = false;
    m_textOpen = false;
    return true;
}

bool Assembler::Statement(std::string_view line) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
        line.remove_prefix(1);
    // Checked before trailing blanks are trimmed, so a text line keeps its trailing blanks; only a
    // '\r' is removed, by Run.
    if (line.starts_with(">")) return TextLine(line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())))
        line.remove_suffix(1);
    // Here the line holds at least one non-blank character, so w[0] exists.
    if (line.empty() || line.starts_with("#")) return true;
    std::vector<std::string_view> w = SplitWords(line);
    if (w[0] == "act") return Act(w);
    if (w[0] == "scene") return Scene(w);
    if (!m_inScene) return Fail(std::string("'").append(w[0]) + "' outside a scene");
    // "again:" names the index of the next command. It closes text, so a '>' line directly after a
    // label is rejected.
    if (w.size() == 1 && w[0].ends_with(":")) {
        std::string label(w[0].substr(0, w[0].size() - 1));
        if (label.empty()) return Fail("empty label");
        if (!m_labels.emplace(label, static_cast<int32_t>(m_commands.size())).second)
            return Fail("label '" + label + "' defined twice");
        m_textOpen = false;
        return true;
    }
    if (w[0] == "next") return Next(w);
    // Passes the rest of the line, with its inner spaces, rather than the split words.
    if (w[0] == "caption") return Caption(line.substr(w[0].size()));
    if (w[0] == "type" || w[0] == "param") {
        if (w.size() != 2) return Fail(std::string(w[0]) + " takes one value");
        // Type accepts a name first and then a number, while param accepts only a number.
        int32_t& field = w[0] == "type" ? m_record.type : m_record.parameter;
        if (w[0] == "type") {
            for (const SceneType& t : kSceneTypes) {
                if (w[1] == t.name) {
                    field = t.type;
                    return true;
                }
            }
        }
        auto v = ParseInt(w[1]);
        if (!v) return Fail("bad value '" + std::string(w[1]) + "'");
        field = *v;
        return true;
    }
    return Command(w);
}

bool Assembler::Run(std::string_view source, std::vector<ScenarioFile>& files, std::string& error) {
    // Cleared before parsing so that `files` stays empty on every failure path.
    files.clear();
    if (source.starts_with("\xEF\xBB\xBF")) source.remove_prefix(3);
    size_t pos = 0;
    // The <= bound also handles the last line when it has no line break. A source ending in '\n'
    // yields one extra empty line, which is counted and ignored.
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view line = source.substr(pos, end - pos);
        if (line.ends_with("\r")) line.remove_suffix(1);
        ++m_line;
        if (!Statement(line)) {
            error = m_error;
            return false;
        }
        pos = end + 1;
    }
    if (!EndScene()) {
        error = m_error;
        return false;
    }
    for (const ActSource& act : m_acts) {
        char letter = static_cast<char>('A' + act.act);
        std::string text;
        for (size_t i = 0; i < act.lines.size(); ++i) {
            if (i) text += "\r\n";
            text += act.lines[i];
        }
        // An archive entry cannot be empty, so an act without text gets one line break.
        if (text.empty()) text = "\r\n";
        // Every act ever selected gets both files, even one without scenes: an empty table holds
        // only its zero count.
        m_files.push_back({std::string("ACT_") + letter + ".DAT", WriteSceneTable(act.records)});
        m_files.push_back({std::string("ACT_") + letter + ".TXT",
                           std::vector<uint8_t>(text.begin(), text.end())});
    }
    files = std::move(m_files);
    return true;
}

}  // namespace

// Writes 32 bytes: kind, then seven int32 fields. The order (speaker, aType, bType, aValue,
// bValue, reserved, n) is the file layout and differs from the order of the source fields.
void WriteScriptCommand(ByteWriter& out, const ScriptCommand& c) {
    out.U32LE(c.kind);
    for (int32_t v : {c.speaker, c.aType, c.bType, c.aValue, c.bValue, c.reserved, c.n})
        out.S32LE(v);
}

// The reserved bytes, which hold the caption, come first, followed by seven int32 fields and then
// every jump slot.
void WriteSceneRecord(ByteWriter& out, const SceneRecord& r) {
    out.Bytes(r.reserved, kSceneReservedSize);
    for (int32_t v : {r.act, r.scene, r.jump, r.type, r.parameter, r.nextAct, r.nextScene})
        out.S32LE(v);
    for (int32_t j : r.jumps) out.S32LE(j);
}

// Example: three commands give 4 + 3 * 32 = 100 bytes.
std::vector<uint8_t> WriteCommandFile(std::span<const ScriptCommand> commands) {
    ByteWriter out;
    out.U32LE(static_cast<uint32_t>(commands.size()));
    for (const ScriptCommand& c : commands) WriteScriptCommand(out, c);
    return std::move(out.Bytes());
}

std::vector<uint8_t> WriteSceneTable(std::span<const SceneRecord> records) {
    ByteWriter out;
    out.U32LE(static_cast<uint32_t>(records.size()));
    for (const SceneRecord& r : records) WriteSceneRecord(out, r);
    return std::move(out.Bytes());
}

// A fresh Assembler per call means no labels, acts or files carry over between sources.
bool AssembleScenario(std::string_view utf8Source, std::string_view sourceName,
                      std::vector<ScenarioFile>& files, std::string& error) {
    return Assembler(sourceName).Run(utf8Source, files, error);
}
