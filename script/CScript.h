// Loader and cursor of the scenario files of data.fpk: one act (its scene table "ACT_%c.DAT" and
// scene text "ACT_%c.TXT"), one current scene record, and one command file "%c%04d_%02d.spt"
// whose commands it hands out one by one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/CQnString.h"
#include "engine/SceneRecord.h"
#include "engine/ScriptCommand.h"
#include "engine/StringSpan.h"

// Results of CScript::NextScene.
enum NextSceneResult : int {
    kNextSceneFailed = -1,  // a message was shown, or there is no current record
    kNextSceneEnd = 0,      // end of the story, or a failed act change
    kNextSceneScript = 1,
    kNextSceneChoice = 2,
    kNextSceneMap = 3,
    kNextScenePassOver = 4,  // a type-2 record was selected: the caller passes over it
};

class CScript {
public:
    CScript();

    void SetArchive();

    bool LoadSpt(const char* name);
    bool LoadText(const char* name);
    bool LoadScene(const char* name);
    bool LoadAct(int act, int scene, int jump);
    int NextScene();

    // The command at the program counter (the counter then moves on), or null at the end.
    const ScriptCommand* NextCommand();
    // The command fetched last, or null when there is none.
    const ScriptCommand* CurrentCommand() const;
    bool Rewind();
    int Seek(int index);
    int GetProgramCounter() const { return m_pc; }
    int GetCommandCount() const { return m_commandCount; }

    // The current record, or null while none is selected.
    const SceneRecord* CurrentScene() const;
    int GetCurrentIndex() const { return m_currentIndex; }
    // The index of the first record with the key in the loaded table, -1 when there is none.
    int FindScene(int act, int scene, int jump) const;
    int GetSceneCount() const { return m_sceneCount; }

    // The text of a scene-text line, "" outside 0 ... count - 1; valid until the next call.
    const char* GetLine(int index);
    int GetLineCount() const { return m_lineCount; }

    // Parsers of the two binary files; false when the count does not fit the bytes.
    static bool ParseCommandFile(std::span<const uint8_t> bytes, std::vector<ScriptCommand>& out);
    static bool ParseSceneTable(std::span<const uint8_t> bytes, std::vector<SceneRecord>& out);

private:
    template <typename Record>
    using TableParser = bool (*)(std::span<const uint8_t>, std::vector<Record>&);

    // Loads a command file or scene table unless a file of that name is loaded already.
    template <typename Record>
    bool LoadTable(const char* name, size_t recordSize, TableParser<Record> parse,
                   CQnString& loadedName, std::vector<Record>& table, int& count);
    // Loads the command file of the current record; its name is left in `name`.
    bool LoadCurrentSpt(char* name, size_t size);
    // Selects the first record with the key; false (index -1) when there is none.
    bool SelectScene(int act, int scene, int jump);
    // Reads the count and the records of a table entry (after the replace map); false on any
    // failure, a count the entry cannot hold included.
    bool ReadEntry(const char* name, size_t recordSize, std::vector<uint8_t>& bytes) const;

    std::vector<ScriptCommand> m_commands;
    int m_commandCount = 0;
    int m_pc = 0;

    CQnString m_text;
    std::vector<StringSpan> m_lines;
    int m_lineCount = 0;

    std::vector<SceneRecord> m_scenes;
    int m_sceneCount = 0;
    int m_currentIndex = 0;

    CQnString m_lineHolder;
    CQnString m_archiveName;

    CQnString m_sptName;
    CQnString m_sceneName;
    CQnString m_textName;
};
