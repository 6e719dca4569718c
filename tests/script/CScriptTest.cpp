/*
 * Tests CScript, which reads scene tables (ACT_x.DAT), scene text (ACT_x.TXT) and command files
 * (.spt) through the data archive, positions on a scene record, hands out its commands one by one
 * and follows next keys from scene to scene. Each test assembles the kStory text into those files,
 * packs them into data.fpk, optionally dropping some or adding raw entries, and then drives
 * CScript against the archive. SetUp installs an error box handler that records each box text and
 * checks every caption; TearDown restores the previous handler.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/AddonArchives.h"
#include "core/ErrorBox.h"
#include "core/GameGlobals.h"
#include "core/ReplaceMap.h"
#include "engine/Cp932Literal.h"
#include "engine/FpkTestUtil.h"
#include "script/CScript.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

namespace {

// Scene text lines are UTF-8 in the source; this test file's narrow literals are CP932.
std::string_view Utf8(std::u8string_view s) {
    // The bytes are viewed as char without copying, so the view is only valid while the source
    // lives; kStory is static storage.
    return {reinterpret_cast<const char*>(s.data()), s.size()};
}

// Act A has scenes 1 to 13 and act B has scene 0. Scene 1 holds three commands and two text lines,
// scene 2 an empty line, and scene 3 the fourth line. Scenes 6 to 13 exist for the next key cases:
// scene 8 points to act Z, scene 9 to the missing scene 99, scene 10 to scene 13, scene 11 to act
// C, which has no table, and scene 12 to scene 6, whose type is 7.
const char8_t kStory[] =
    u8R"(
act A
scene 1 0
  next A 2 0
  SC_BGM 3
  SC_MESSAGE speaker=2 voice=1001
  > ユウ
  > 「おはよう」
  SC_END
scene 2 0
  next A 3 0
  SC_NOP
  >
scene 3 0
  type choice
  next A 4 0 1
  SC_MESSAGE
  > どうする？
scene 4 0
  type map
  next A 5 0
  SC_NOP
scene 5 0
  type passover
  next B 0 0
  SC_NOP
scene 6 0
  type 7
  next A 1 0
scene 7 0
  next end
scene 8 0
  next Z 9999 5
scene 9 0
  next A 99 0
scene 10 0
  next A 13 0
scene 11 0
  next C 0 0
scene 12 0
  next A 6 0
scene 13 0
  SC_NOP
act B
scene 0 0
  type choice
  next A 1 0
  SC_WAIT 10
)";

class CScriptTest : public ScratchFolderTest {
protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Every box is recorded, so a test can check both the count and the exact text.
        m_oldHandler = SetErrorBoxHandler([this](const char* text, const char* caption) {
            m_boxes.push_back(text);
            EXPECT_STREQ(caption, "システムエラー"_sj);
        });
    }
    void TearDown() override {
        SetErrorBoxHandler(m_oldHandler);
        ScratchFolderTest::TearDown();
    }

    // Packs the assembled scenario (without the files named in `drop`) and extra raw entries.
    void WriteData(std::string_view source, const std::vector<std::string>& drop = {},
                   const std::vector<std::pair<std::string, std::vector<uint8_t>>>& extra = {},
                   const std::string& path = "data.fpk") {
        std::vector<ScenarioFile> files;
        std::string error;
        // The scenario is assembled under the name story into named files, and the test stops here
        // on an assembler error.
        ASSERT_TRUE(AssembleScenario(source, "story", files, error)) << error;
        tools::FpkWriter writer;
        for (const ScenarioFile& f : files)
            if (std::find(drop.begin(), drop.end(), f.name) == drop.end())
                writer.Add(f.name, f.data);
        for (const auto& [name, bytes] : extra) writer.Add(name, bytes);
        ASSERT_TRUE(writer.WriteTo(path));
    }
    // Returning "" when no box was shown lets case tables compare an expected null box against "".
    std::string LastBox() const { return m_boxes.empty() ? "" : m_boxes.back(); }

    ErrorBoxHandler m_oldHandler;
    std::vector<std::string> m_boxes;
};

}  // namespace

TEST_F(CScriptTest, LoadActPositionsOnTheRecordAndHandsOutItsCommands) {
    WriteData(Utf8(kStory));
    CScript script;
    // Before any load, these accessors return null rather than failing.
    EXPECT_EQ(script.CurrentScene(), nullptr);
    EXPECT_EQ(script.NextCommand(), nullptr);
    ASSERT_TRUE(script.LoadAct(0, 1, 0));
    ASSERT_NE(script.CurrentScene(), nullptr);
    EXPECT_EQ(script.CurrentScene()->scene, 1);
    EXPECT_EQ(script.GetCurrentIndex(), 0);
    // LoadAct positions on the record but takes no command, so no command is current yet.
    EXPECT_EQ(script.CurrentCommand(), nullptr);

    const ScriptCommand* c = script.NextCommand();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, SC_BGM);
    EXPECT_EQ(script.CurrentCommand(), c);
    c = script.NextCommand();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->kind, SC_MESSAGE);
    // aValue of a message is the index of its first text line in the act's text; the speaker and
    // the line follow at aValue and aValue + 1.
    EXPECT_STREQ(script.GetLine(c->aValue), "ユウ"_sj);
    EXPECT_STREQ(script.GetLine(c->aValue + 1), "「おはよう」"_sj);
    EXPECT_EQ(script.NextCommand()->kind, SC_END);
    // Past the last command, NextCommand returns null, while CurrentCommand still reports SC_END.
    EXPECT_EQ(script.NextCommand(), nullptr);
    EXPECT_EQ(script.CurrentCommand()->kind, SC_END);

    // After Seek(1), the next NextCommand hands out command 1 (SC_MESSAGE), and Rewind goes back
    // to command 0. A negative position leaves both NextCommand and CurrentCommand at null.
    EXPECT_EQ(script.Seek(1), 0);
    EXPECT_EQ(script.NextCommand()->kind, SC_MESSAGE);
    EXPECT_TRUE(script.Rewind());
    EXPECT_EQ(script.NextCommand()->kind, SC_BGM);
    script.Seek(-3);
    EXPECT_EQ(script.NextCommand(), nullptr);
    EXPECT_EQ(script.CurrentCommand(), nullptr);

    // Lines: the text ends with the empty line of scene 2; outside the text gives "".
    EXPECT_EQ(script.GetLineCount(), 4);
    EXPECT_STREQ(script.GetLine(2), "");
    EXPECT_STREQ(script.GetLine(3), "どうする？"_sj);
    EXPECT_STREQ(script.GetLine(-1), "");
    EXPECT_STREQ(script.GetLine(4), "");
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(CScriptTest, NextSceneFollowsTheNextKey) {
    // A0013_00.spt is left out of the archive, so following scene 10 into scene 13 fails on its
    // script file.
    WriteData(Utf8(kStory), {"A0013_00.spt"});
    const struct {
        int scene;
        int result;
        int currentAct, currentScene;  // -1: no current record
        const char* box;
    } cases[] = {
        {1, kNextSceneScript, 0, 2, nullptr},
        {2, kNextSceneChoice, 0, 3, nullptr},
        {3, kNextSceneMap, 0, 4, nullptr},
        {4, kNextScenePassOver, 0, 5, nullptr},
        // Into another act: a script follows whatever the record is.
        {5, kNextSceneScript, 1, 0, nullptr},
        {12, kNextSceneEnd, 0, 6, nullptr},
        {7, kNextSceneEnd, 0, 7, nullptr},
        {8, kNextSceneEnd, 0, 8, nullptr},
        {9, kNextSceneFailed, -1, -1,
         "スクリプトが見つかりません\nAct  : 0\nScene: 99\nJump :0"_sj},
        {10, kNextSceneFailed, 0, 13, "スクリプトファイルが開けません\nFilename : A0013_00.spt"_sj},
        {11, kNextSceneEnd, -1, -1, "シーンファイルが開けません\nfilename : ACT_C.DAT"_sj},
    };
    for (const auto& c : cases) {
        // Each case starts with no boxes and a fresh CScript, so LastBox belongs only to that
        // case.
        m_boxes.clear();
        CScript script;
        ASSERT_TRUE(script.LoadAct(0, c.scene, 0)) << c.scene;
        EXPECT_EQ(script.NextScene(), c.result) << c.scene;
        const SceneRecord* r = script.CurrentScene();
        if (c.currentAct < 0) {
            EXPECT_EQ(r, nullptr) << c.scene;
        } else {
            ASSERT_NE(r, nullptr) << c.scene;
            EXPECT_EQ(r->act, c.currentAct) << c.scene;
            EXPECT_EQ(r->scene, c.currentScene) << c.scene;
        }
        EXPECT_EQ(LastBox(), c.box ? c.box : "") << c.scene;
    }
    CScript none;
    // A CScript that was never loaded has nothing to follow.
    EXPECT_EQ(none.NextScene(), kNextSceneFailed);
}

TEST_F(CScriptTest, LoadActShowsWhatFailed) {
    const struct {
        std::vector<std::string> drop;
        int act, scene;
        const char* box;
    } cases[] = {
        {{"ACT_A.DAT"}, 0, 1, "シーンファイルが開けません\nfilename : ACT_A.DAT"_sj},
        {{"ACT_A.TXT"}, 0, 1, "シーンテキストが開けません\nfilename : ACT_A.TXT"_sj},
        {{}, 0, 50, "スクリプトが見つかりません\nAct  : A\nScene: 50\nJump :0"_sj},
        {{"A0001_00.spt"}, 0, 1, "スクリプトファイルが開けません\nfilename : A0001_00.spt"_sj},
        {{}, 2, 0, "シーンファイルが開けません\nfilename : ACT_C.DAT"_sj},
        // An act from data may be any number: its letter is the low byte of 'A' + act.
        {{}, 2147483647, 0, "シーンファイルが開けません\nfilename : ACT_@.DAT"_sj},
        {{}, -2147483647 - 1, 0, "スクリプトが見つかりません\nAct  : A\nScene: 0\nJump :0"_sj},
    };
    for (const auto& c : cases) {
        // The archive is rewritten for each case because each case drops different files.
        WriteData(Utf8(kStory), c.drop);
        m_boxes.clear();
        CScript script;
        EXPECT_FALSE(script.LoadAct(c.act, c.scene, 0)) << c.box;
        ASSERT_EQ(m_boxes.size(), 1u) << c.box;
        EXPECT_EQ(m_boxes[0], c.box);
        EXPECT_EQ(script.NextCommand(), nullptr) << c.box;
    }
    // A missing key leaves no current record.
    WriteData(Utf8(kStory));
    CScript script;
    EXPECT_FALSE(script.LoadAct(0, 50, 0));
    EXPECT_EQ(script.CurrentScene(), nullptr);
    // An index of -1 means no record is current.
    EXPECT_EQ(script.GetCurrentIndex(), -1);
}

TEST_F(CScriptTest, CountsThatDoNotFitTheEntryFailCleanly) {
    // Builds a 4-byte little-endian count followed by `bytes` zero bytes. For example, 0xFFFFFFFF
    // becomes four 0xFF bytes.
    auto table = [](uint32_t count, size_t bytes) {
        std::vector<uint8_t> data(4 + bytes, 0);
        for (size_t i = 0; i < 4; ++i) data[i] = static_cast<uint8_t>(count >> (8 * i));
        return data;
    };
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int commands;
    } cases[] = {
        {"A0020_00.spt", table(1, 32), true, 1},
        {"A0021_00.spt", table(2, 40), false, 0},
        {"A0022_00.spt", table(0xFFFFFFFF, 64), false, 0},
        {"A0023_00.spt", table(0, 0), true, 0},
        {"A0024_00.spt", {1, 0, 0}, false, 0},
        {"A0025_00.spt", table(1, 31), false, 0},
        {"A0026_00.spt", table(1, 100), true, 1},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> extra;
    for (const auto& c : cases) extra.emplace_back(c.name, c.bytes);
    WriteData(Utf8(kStory), {}, extra);
    for (const auto& c : cases) {
        CScript script;
        // A valid file is loaded first, so the checks show that a failed load leaves no commands
        // behind rather than keeping the old ones.
        ASSERT_TRUE(script.LoadSpt("A0001_00.spt"));
        EXPECT_EQ(script.LoadSpt(c.name), c.ok) << c.name;
        EXPECT_EQ(script.GetCommandCount(), c.commands) << c.name;
        if (!c.ok) {
            EXPECT_EQ(script.NextCommand(), nullptr) << c.name;
        }
    }

    // A scene table whose count exceeds its records is refused as a missing table.
    WriteData(Utf8(kStory), {"ACT_A.DAT"}, {{"ACT_A.DAT", table(1000, 156)}});
    CScript script;
    EXPECT_FALSE(script.LoadAct(0, 0, 0));
    EXPECT_EQ(LastBox(), "シーンファイルが開けません\nfilename : ACT_A.DAT"_sj);
    EXPECT_EQ(script.CurrentScene(), nullptr);
    EXPECT_EQ(script.GetSceneCount(), 0);
}

TEST_F(CScriptTest, TheSameFileIsNotReadTwice) {
    WriteData(Utf8(kStory));
    CScript script;
    ASSERT_TRUE(script.LoadAct(0, 1, 0));
    script.NextCommand();
    script.NextCommand();
    // With the archive gone, these loads can only succeed if the same file, matched regardless of
    // case, is not read again.
    std::filesystem::remove("data.fpk");
    m_traces.clear();
    EXPECT_TRUE(script.LoadSpt("a0001_00.SPT"));
    // Reloading the same file still resets the program counter, although two commands had been
    // taken.
    EXPECT_EQ(script.GetProgramCounter(), 0);
    EXPECT_EQ(script.NextCommand()->kind, SC_BGM);
    EXPECT_TRUE(script.LoadScene("act_a.dat"));
    EXPECT_TRUE(script.LoadText("Act_A.txt"));
    EXPECT_EQ(script.GetSceneCount(), 13);
    EXPECT_TRUE(Traced("INFO: CScript::LoadSpt a0001_00.SPT "));
    EXPECT_TRUE(Traced("INFO: CScript::LoadScene act_a.dat "));
    EXPECT_TRUE(Traced("INFO: CScript::LoadText Act_A.txt "));
    // Another name is read, and fails without the archive.
    EXPECT_FALSE(script.LoadSpt("A0002_00.spt"));
    EXPECT_EQ(script.GetCommandCount(), 0);
    EXPECT_FALSE(script.LoadText("ACT_B.TXT"));
    EXPECT_EQ(script.GetLineCount(), 0);
    EXPECT_STREQ(script.GetLine(0), "");
}

TEST_F(CScriptTest, SceneTextLines) {
    const struct {
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"one line", {"one line"}},
        {"a\r\nb\nc\r\n", {"a", "b", "c", ""}},
        {"\x82\x0a"
         "x\n",
         {"\x82\x0a"
          "x",
          ""}},  // a double-byte character with an LF byte
    };
    for (const auto& c : cases) {
        // The assembled text file is dropped and replaced by the raw bytes of the case.
        WriteData("act A\nscene 0 0\n", {"ACT_A.TXT"},
                  {{"ACT_A.TXT", std::vector<uint8_t>(c.text.begin(), c.text.end())}});
        CScript script;
        ASSERT_TRUE(script.LoadAct(0, 0, 0)) << LastBox();
        for (size_t i = 0; i < c.lines.size(); ++i)
            EXPECT_EQ(script.GetLine(static_cast<int>(i)), c.lines[i]) << c.text << " " << i;
        EXPECT_STREQ(script.GetLine(static_cast<int>(c.lines.size())), "");
    }
}

TEST_F(CScriptTest, NamesPassTheReplaceMap) {
    WriteData(Utf8(kStory));
    // The patch archive is built from a smaller story without its own scene table, so the table
    // can only come from data.fpk.
    WriteData("act A\nscene 1 0\nSC_BGM 42\n> patched line", {"ACT_A.DAT"}, {}, "patch_x.chs");
    ReplaceMap map;
    // Only the names listed under !DATA are read from the patch archive at g_patchArchivePath, and
    // they match the requested names regardless of case.
    map.AddReplaceList("!DATA\r\nA0001_00.SPT\r\nact_a.txt\r\n", kPatchSourceId);
    std::strcpy(g_patchArchivePath, "patch_x.chs");
    SetActiveReplaceMap(&map);
    CScript script;
    ASSERT_TRUE(script.LoadAct(0, 1, 0));
    EXPECT_EQ(script.GetSceneCount(), 13);  // the table is not listed: from data.fpk
    // SC_BGM 42 from the patched script appears as the command's n.
    EXPECT_EQ(script.NextCommand()->n, 42);
    EXPECT_STREQ(script.GetLine(0), "patched line");
    // The patch path is cleared so that later tests read only data.fpk.
    g_patchArchivePath[0] = '\0';
}
