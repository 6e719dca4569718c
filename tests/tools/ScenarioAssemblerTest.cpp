/*
 * Feeds scenario source text to AssembleScenario and parses the files it produces back with
 * ByteReader. Each scene becomes a .spt command table, and each act gets a .DAT scene table and a
 * .TXT holding its text lines. The second test checks that bad sources fail with a "file:line:"
 * error and leave no files.
 */
#include <gtest/gtest.h>

#include <map>

#include "engine/ByteReader.h"
#include "platform/Text.h"
#include "tools/lib/ScenarioAssembler.h"

namespace {

// Fails the test on an assembler error and keys the files by name, flagging any name that appears
// twice.
std::map<std::string, std::vector<uint8_t>> Assemble(std::string_view source) {
    std::vector<ScenarioFile> files;
    std::string error;
    EXPECT_TRUE(AssembleScenario(source, "test.txt", files, error)) << error;
    std::map<std::string, std::vector<uint8_t>> byName;
    for (auto& f : files) EXPECT_TRUE(byName.emplace(f.name, f.data).second) << f.name;
    return byName;
}

// A table is a little-endian u32 count followed by that many fixed-size records; the exact size
// check catches both trailing and missing bytes.
template <typename Record, typename Read>
std::vector<Record> ReadTable(const std::vector<uint8_t>& bytes, size_t recordSize, Read read) {
    ByteReader r(bytes);
    uint32_t count = 0;
    EXPECT_TRUE(r.ReadU32LE(count));
    EXPECT_EQ(bytes.size(), 4 + count * recordSize);
    std::vector<Record> out(count);
    for (auto& rec : out) EXPECT_TRUE(read(r, rec));
    return out;
}

std::vector<ScriptCommand> Commands(const std::vector<uint8_t>& bytes) {
    return ReadTable<ScriptCommand>(bytes, kScriptCommandSize, ReadScriptCommand);
}

std::vector<SceneRecord> Scenes(const std::vector<uint8_t>& bytes) {
    return ReadTable<SceneRecord>(bytes, kSceneRecordSize, ReadSceneRecord);
}

}  // namespace

TEST(ScenarioAssembler, WritesTablesTextAndCommandFiles) {
    auto files = Assemble(R"(# opening
act A
scene 1 0
  next A 2 0
  caption  朝の教室 1
  SC_BGM 3
  sc_message speaker=2 voice=1001
  > ユウ
  > 「おはよう」
  cg 1000 pos=2
again:
  SC_COMP 1 a=flag:7 b=imm:3
  SC_GOTO -1 a=@again b=@done
  SC_WAIT -1000
done:
  SC_END
scene 2 0
  type choice
  param 10
  next A 3 0 1 2
  SC_MESSAGE speaker=0
  > どうする？
  SC_NOP
  >  行く
  SC_NOP
  >
  16 n=5 a=result reserved=0x80000000
act 1
scene 0 0
)");
    // Three scenes give three .spt files, and the two acts each give a DAT and a TXT. "act 1" is
    // named B, and its scenes record act 1, while act A records 0.
    ASSERT_EQ(files.size(), 7u);
    ASSERT_TRUE(files.count("A0001_00.spt") && files.count("A0002_00.spt") &&
                files.count("B0000_00.spt") && files.count("ACT_A.DAT") &&
                files.count("ACT_A.TXT") && files.count("ACT_B.DAT") && files.count("ACT_B.TXT"));

    auto scenes = Scenes(files["ACT_A.DAT"]);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0].act, 0);
    EXPECT_EQ(scenes[0].scene, 1);
    EXPECT_EQ(scenes[0].type, kSceneScript);
    EXPECT_EQ(scenes[0].nextAct, 0);
    EXPECT_EQ(scenes[0].nextScene, 2);
    // "next A 2 0" lists one jump, 0, and unused jump slots hold -1.
    EXPECT_EQ(scenes[0].jumps[0], 0);
    EXPECT_EQ(scenes[0].jumps[1], -1);
    // The caption is stored in `reserved` as NUL-terminated CP932, and a scene without one leaves
    // reserved[0] at 0.
    const std::string caption(reinterpret_cast<const char*>(scenes[0].reserved));
    EXPECT_EQ(platform::Cp932ToUtf8(caption), "朝の教室 1");
    EXPECT_EQ(scenes[1].reserved[0], 0);
    EXPECT_EQ(scenes[1].type, kSceneChoice);
    EXPECT_EQ(scenes[1].parameter, 10);
    EXPECT_EQ(scenes[1].jumps[2], 2);
    EXPECT_EQ(scenes[1].jumps[3], -1);
    auto actB = Scenes(files["ACT_B.DAT"]);
    ASSERT_EQ(actB.size(), 1u);
    EXPECT_EQ(actB[0].act, 1);
    // A scene with no next line gets the end markers.
    EXPECT_EQ(actB[0].nextAct, kEndAct);
    EXPECT_EQ(actB[0].nextScene, kEndScene);

    // Text lines are collected across the act in order, in CP932, joined by CRLF, with the single
    // space after ">" dropped. Here the trailing empty ">" line supplies the last CRLF, and an act
    // with no text still gets a TXT holding one CRLF.
    const std::vector<uint8_t>& text = files["ACT_A.TXT"];
    EXPECT_EQ(platform::Cp932ToUtf8(std::string(text.begin(), text.end())),
              "ユウ\r\n「おはよう」\r\nどうする？\r\n 行く\r\n");
    EXPECT_EQ(files["ACT_B.TXT"], (std::vector<uint8_t>{'\r', '\n'}));

    // Labels produce no command, so the seven commands are BGM, MESSAGE, CG, COMP, GOTO, WAIT and
    // END.
    auto c = Commands(files["A0001_00.spt"]);
    ASSERT_EQ(c.size(), 7u);
    EXPECT_EQ(c[0].kind, SC_BGM);
    EXPECT_EQ(c[0].n, 3);
    EXPECT_EQ(c[1].kind, SC_MESSAGE);
    EXPECT_EQ(c[1].speaker, 2);
    // The voice goes to aType, while aValue and bValue give the first text line (0) and the count
    // (2) of the two ">" lines after it.
    EXPECT_EQ(c[1].aType, 1001);
    EXPECT_EQ(c[1].aValue, 0);
    EXPECT_EQ(c[1].bValue, 2);
    // Lower-case names such as cg are accepted, and pos= lands in bType.
    EXPECT_EQ(c[2].kind, SC_CG);
    EXPECT_EQ(c[2].bType, 2);
    // The flag: prefix sets type 0 and imm: sets type 1, with the number going into the value.
    EXPECT_EQ(c[3].kind, SC_COMP);
    EXPECT_EQ(c[3].aType, 0);
    EXPECT_EQ(c[3].aValue, 7);
    EXPECT_EQ(c[3].bType, 1);
    EXPECT_EQ(c[3].bValue, 3);
    // A label resolves to a command index: again is index 3 (COMP) and done is index 6 (END).
    EXPECT_EQ(c[4].kind, SC_GOTO);
    EXPECT_EQ(c[4].n, -1);
    EXPECT_EQ(c[4].aValue, 3);  // forward and backward labels
    EXPECT_EQ(c[4].bValue, 6);
    EXPECT_EQ(c[5].n, -1000);

    auto choice = Commands(files["A0002_00.spt"]);
    ASSERT_EQ(choice.size(), 4u);
    EXPECT_EQ(choice[0].aValue, 2);
    EXPECT_EQ(choice[1].aValue, 3);
    EXPECT_EQ(choice[2].aValue, 4);
    EXPECT_EQ(choice[2].bValue, 1);
    // A bare number works as the command kind, a=result gives -1, and hex is accepted for
    // reserved.
    EXPECT_EQ(choice[3].kind, 16u);
    EXPECT_EQ(choice[3].aValue, -1);
    EXPECT_EQ(choice[3].reserved, static_cast<int32_t>(0x80000000u));
}

TEST(ScenarioAssembler, ReportsErrorsWithTheirLine) {
    const struct {
        const char* source;
        const char* error;
    } cases[] = {
        {"scene 1 0", "test.txt:1: scene before the first act"},
        {"act A\nSC_BGM 1", "test.txt:2: 'SC_BGM' outside a scene"},
        {"act 26", "test.txt:1: bad act '26'"},
        {"act A\nscene 10000 0", "test.txt:2: scene number must be 0-9999"},
        {"act A\nscene 1 100", "test.txt:2: jump number must be 0-99"},
        {"act A\nscene 1 0\nscene 1 0", "test.txt:3: scene defined twice"},
        {"act A\nscene 1 0\nSC_FOO 1", "test.txt:3: unknown command 'SC_FOO'"},
        {"act A\nscene 1 0\nSC_BGM x", "test.txt:3: bad value 'x' of n"},
        {"act A\nscene 1 0\nSC_BGM 1 2", "test.txt:3: expected name=value"},
        {"act A\nscene 1 0\nSC_BGM color=1", "test.txt:3: unknown field 'color'"},
        {"act A\nscene 1 0\nSC_GOTO a=@x\n", "test.txt:3: unknown label 'x'"},
        {"act A\nscene 1 0\nx:\nx:", "test.txt:4: label 'x' defined twice"},
        {"act A\nscene 1 0\n> hello", "test.txt:3: text line without a command"},
        {"act A\nscene 1 0\nSC_MESSAGE a=1\n> hi", "test.txt:4: text lines after a command"},
        {"act A\nscene 1 0\nnext A 1 0 1 2 3 4 5 6 7 8 9 10", "test.txt:3: at most ten jumps"},
        {"act A\nscene 1 0\ncaption", "test.txt:3: caption takes a text of 1-87 bytes"},
        {"act A\nscene 1 0\ncaption "
         "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわ"
         "をん",
         "test.txt:3: caption takes a text of 1-87 bytes"},
    };
    for (const auto& c : cases) {
        std::vector<ScenarioFile> files;
        std::string error;
        EXPECT_FALSE(AssembleScenario(c.source, "test.txt", files, error)) << c.source;
        // rfind at position 0 checks that the error starts with the expected text. The long
        // caption is 46 kana, 92 bytes in CP932, which is over 87.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.source << " gave " << error;
        EXPECT_TRUE(files.empty());
    }
}
