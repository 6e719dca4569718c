/*
 * Drives short scenario scripts through the ADV fixture and checks what single script commands
 * leave behind: the error boxes they raise, the display and stage fields they set, how many ticks
 * they wait and where a jump writes its return point. Each test builds scenario source as text,
 * starts it with Start, advances with Tick, Step, RunTo or NextPage, and reads fields of the
 * CTessera game object directly. Several tests put a marker command after the command under test
 * and read its flag to tell whether interpretation went on in the same tick.
 */
#include <cstdio>
#include <filesystem>

#include "AdvFixture.h"
#include "Strings.h"
#include "core/SaveData.h"
#include "engine/Cp932Literal.h"
#include "platform/Time.h"
#include "script/SysFlag.h"
#include "tools/lib/MovieWriter.h"

namespace {

using ScriptCommandsTest = AdvFixture;

// One bad-command case: the source line, the exact boxes it must raise in order, and whether the
// flag-300 marker after it still runs in the tick that reports the error.
struct BadCommand {
    const char* command;  // one line of scenario source
    std::vector<std::string> boxes;
    bool passGoesOn;  // the marker after it runs in the same tick
};

// Every script error appears in the error box and play goes on without the command's effect.
TEST_F(ScriptCommandsTest, BadCommandsAreReportedAndPlayGoesOn) {
    // An operand such as flag:-5 that is bad for both reading and writing raises two boxes, the
    // get error before the set error, as the last case shows.
    const BadCommand cases[] = {
        {"SC_CG 20000", Strings("SCRIPT: 範囲外のCG番号です"_sj), true},
        {"SC_CG -5", Strings("SCRIPT: 範囲外のCG番号です"_sj), true},
        {"SC_CGOFF 20000", Strings("SCRIPT: 範囲外のCG番号です"_sj), true},
        {"SC_BRIDGEMOVIE -1", Strings("SCRIPT: 範囲外のCG番号です"_sj), false},
        {"16", Strings("未定義のスクリプトコマンド(16)"_sj), false},
        {"17", Strings("未定義のスクリプトコマンド(17)"_sj), false},
        {"28", Strings("未定義のスクリプトコマンド(28)"_sj), false},
        {"31", Strings("未定義のスクリプトコマンド(31)"_sj), false},
        {"32", Strings("未定義のスクリプトコマンド(32)"_sj), false},
        {"0", Strings("未定義のスクリプトコマンド(0)"_sj), false},
        {"43", Strings("未定義のスクリプトコマンド(43)"_sj), false},
        {"SC_EFUNC 74 b=4", Strings("メッセージウィンドウの種類がおかしい EF_C0074_4"_sj), false},
        {"SC_EFUNC 76 b=-1", Strings("不正なパラメータ EF_C0076_-1"_sj), false},
        {"SC_EFUNC 72 b=26", Strings("場所の指定が間違っています 26"_sj), false},
        {"SC_EFUNC 73 b=-1", Strings("時間帯の指定が間違っています -1"_sj), false},
        {"SC_CGEFFECT 9 b=5", Strings("予期しないエフェクト番号\n種類: 9\nCG: 5"_sj), false},
        {"SC_CGEFFECT 30 b=-1", Strings("予期しないエフェクト番号\n種類: 30\nCG: -1"_sj), false},
        {"SC_FUNC 0 a=imm:3 b=imm:1", Strings("FN_MOV\n即値に代入することはできません"_sj), true},
        {"SC_FUNC 4 a=imm:3 b=imm:0", Strings("FN_DIV\nフラグ演算０割り例外発生"_sj), true},
        {"SC_FUNC 7 a=imm:1 b=imm:1", Strings("SC_FUNC\n未定義の演算子(7)"_sj), true},
        {"SC_COMP 6 a=imm:1 b=imm:1", Strings("SC_COMP\n未定義の演算子(6)"_sj), true},
        {"SC_COMP 0 a=imm:1 b=1 btype=2", Strings("フラグ種類エラー(2)"_sj), false},
        {"SC_FUNC 1 a=flag:1000 b=imm:1", Strings("フラグ範囲指定エラー(1000)"_sj), false},
        {"SC_JUMP 1000 a=imm:1 b=imm:1", Strings("フラグ範囲指定エラー(1000)"_sj), false},
        {"SC_GOTO 5000 a=0 b=0", Strings("フラグ範囲指定エラー(5000)"_sj), false},
        {"SC_GOTO -2 a=-1 b=-1",
         Strings("SPTGetFlagValue: フラグの範囲が正しくありません\n\tiFlag = -2"_sj), true},
        {"SC_SETFLAG 1000 a=4",
         Strings(
             "SPTSetFlagValue: フラグの範囲が正しくありません\n\tiFlag = 1000\n\tiValue = 4"_sj),
         true},
        {"SC_FUNC 0 a=flag:-5 b=imm:1",
         Strings("SPTGetFlagValue: フラグの範囲が正しくありません\n\tiFlag = -5"_sj,
                 "SPTSetFlagValue: フラグの範囲が正しくありません\n\tiFlag = -5\n\tiValue = 1"_sj),
         true},
    };
    for (const BadCommand& c : cases) {
        // Every case gets the same frame: the bad line, SC_SETFLAG 300 a=1 as a marker, then
        // SC_WAIT 0, which the later RunTo expects to reach as an input step.
        std::string source = "act A\nscene 1 0\n  " + std::string(c.command) +
                             "\n  SC_SETFLAG 300 a=1\n  SC_WAIT 0\n";
        // Boxes from the previous case must not leak into this case's comparison.
        m_boxes.clear();
        Start(source);
        while (m_boxes.empty() && m_game->m_frameCount < 100000 && Step() != kAdvStepInput) Tick();
        EXPECT_EQ(m_boxes, c.boxes) << c.command;
        // Flag 300 is 1 here only when the marker ran in the same tick as the error.
        EXPECT_EQ(Flag(300), c.passGoesOn ? 1 : 0) << c.command;
        // Play reaches the wait in every case, the marker has run by then, and no further box may
        // be added on the way.
        EXPECT_TRUE(RunTo(kAdvStepInput, 10)) << c.command;
        EXPECT_EQ(Flag(300), 1) << c.command;
        EXPECT_EQ(m_boxes, c.boxes) << c.command;
    }
}

TEST_F(ScriptCommandsTest, CommandsRecordWhatTheyAskFor) {
    Start(
        Utf8(u8R"(
act A
scene 1 0
  SC_CG 12
  SC_WHITE
  SC_BGVOICE 4
  SC_FACE 8
  SC_BGMCHANGE 6
  SC_SETFLAG 1 a=1
  SC_MOVIE 77 skip=1
  SC_BLACK
  SC_FACE -1
  SC_BGMFADEOUT
  SC_PICINSERT 55
  SC_PICINSERT -1
  SC_NOTICE
)"));
    CTessera& g = *m_game;
    // A nonzero viewport flag before the run lets the check below see that SC_CG 12 sets it back
    // to 0.
    g.SPTSetFlagValue(SysFlag::ViewportFlag, 120);
    RunTo(kAdvStepPass);
    // One Tick runs every command up to SC_MOVIE, which switches to the movie stage with rendering
    // suspended, so the commands after it have not run yet.
    Tick();
    EXPECT_EQ(g.m_cgSeen[12].Get(), 1);
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kWhiteScreen);
    EXPECT_EQ(Flag(SysFlag::ViewportFlag), 0);  // a new background resets the viewport
    EXPECT_EQ(g.m_state.display.bgVoice, 4);
    EXPECT_EQ(g.m_state.display.fcg, 8);
    EXPECT_EQ(g.m_state.display.bgm, 6);
    EXPECT_EQ(g.m_state.display.movie, 77);
    EXPECT_EQ(g.m_state.display.movieSkippable, 1);  // skip condition set, flag 1 is 1
    EXPECT_EQ(g.m_state.stage, kStageMovie);
    EXPECT_TRUE(g.m_renderSuspended);
    // PopStage leaves the movie stage; the next Tick goes on from SC_BLACK to SC_PICINSERT 55,
    // which enters the picture-insert stage.
    g.PopStage();
    Tick();
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kBlackScreen);
    EXPECT_EQ(g.m_state.display.fcg, -1);
    EXPECT_EQ(g.m_state.display.bgm, -1);
    EXPECT_EQ(g.m_state.display.kgSlot14, 55);
    EXPECT_EQ(g.m_cgSeen[55].Get(), 1);
    EXPECT_EQ(g.m_state.stage, kStagePictureInsert);
    // Once the insert stage is popped, SC_PICINSERT -1 clears slot 14 in one tick and SC_NOTICE
    // enters the notice stage in the next.
    g.PopStage();
    Tick();
    EXPECT_EQ(g.m_state.display.kgSlot14, -1);
    Tick();
    EXPECT_EQ(g.m_state.stage, kStageNotice);
    EXPECT_EQ(Step(), kAdvStepStart);

    // The switch against seen marks holds for CG commands; a picture insert still marks.
    Start("act A\nscene 1 0\n  SC_CG 13\n  SC_PICINSERT 56\n  SC_END\n");
    // Set after Start and before the run, so it already applies to this scenario's SC_CG 13.
    g.m_run.noCgSeenMark = 1;
    RunTo(kAdvStepEndOfFile);
    EXPECT_EQ(g.m_cgSeen[13].Get(), 0);
    EXPECT_EQ(g.m_state.stage, kStagePictureInsert);
    EXPECT_EQ(g.m_cgSeen[56].Get(), 1);
}

TEST_F(ScriptCommandsTest, EffectsWaitForOneTickWithoutAnEffectRunning) {
    // The effect commands wait one tick although no effect is running: SC_CGEFFECT 0 and SC_EFFECT
    // 1 each report kAdvStepWaitEffect once, while SC_EFFECT 0 passes straight on.
    Start("act A\nscene 1 0\n  SC_CGEFFECT 0 b=3\n  SC_EFFECT 0\n  SC_EFFECT 1\n  SC_END\n");
    ASSERT_TRUE(RunTo(kAdvStepPass));
    Tick();
    EXPECT_EQ(Step(), kAdvStepWaitEffect);
    Tick();
    EXPECT_EQ(Step(), kAdvStepPass);
    Tick();  // SC_EFFECT 0 does not wait
    EXPECT_EQ(Step(), kAdvStepPass);
    Tick();
    EXPECT_EQ(Step(), kAdvStepWaitEffect);
}

// A jump that lands on a choice writes the return point at once, before the choice is set up.
TEST_F(ScriptCommandsTest, AJumpIntoAChoiceSavesAReturnPoint) {
    // Scene types of the jump target; only choice gets a return record, and only script leaves the
    // autosave request off.
    const char* const cases[] = {"choice", "map", "script"};
    for (const char* type : cases) {
        Start(std::string("act A\nscene 1 0\n  SC_JUMP -1 a=imm:5 b=imm:5\nscene 1 5\n  type ") +
              type + "\n  next A 2 0 1\n  SC_MESSAGE speaker=0\n  > q\n");
        CTessera& g = *m_game;
        // Autosave at choices must be on for the request checked below to be raised.
        g.m_sysData.autoSaveAtChoice = 1;
        ASSERT_TRUE(RunTo(kAdvStepPass)) << type;
        Tick();
        ASSERT_EQ(Step(), kAdvStepAfterJump) << type;
        char file[16];
        // The file name is the ReturnFile flag in eight hex digits: a value of 0x1a gives
        // rs0000001a.dat, 14 characters plus the terminator, inside the 16-byte buffer.
        snprintf(file, sizeof file, "rs%08x.dat",
                 static_cast<uint32_t>(g.SPTGetFlagValue(SysFlag::ReturnFile)));
        SaveRecord r;
        const bool choice = std::string(type) == "choice";
        // The record is read at the depth held in ReturnDepth; the read succeeds only for the
        // choice type.
        EXPECT_EQ(g.ReadSaveRecord(g.SPTGetFlagValue(SysFlag::ReturnDepth), file, r), choice)
            << type;
        EXPECT_EQ(g.m_autoSaveRequest, std::string(type) == "script" ? 0 : 1) << type;
        // Removed so that a record written in this iteration cannot satisfy the read in the next
        // one.
        std::filesystem::remove(file);
    }
}

TEST_F(ScriptCommandsTest, AGotoLoopWithoutEndStillLetsTheTickEnd) {
    // The label spin jumps to itself with no end, so each Tick has to return without finishing the
    // script.
    Start("act A\nscene 1 0\nspin:\n  SC_GOTO -1 a=@spin b=@spin\n");
    ASSERT_TRUE(RunTo(kAdvStepPass));
    Tick();
    Tick();
    // Still a plain pass after two ticks, and the endless loop raises no box.
    EXPECT_EQ(Step(), kAdvStepPass);
    EXPECT_TRUE(m_boxes.empty());
}

}  // namespace

namespace {

// The CG table kinds set below decide each command's effect: 12 is a still background, 13 a
// standing picture, 14 a movie background named BG.WMV.
TEST_F(ScriptCommandsTest, PictureCommandsFollowTheKindInTheCgTable) {
    Start(
        "act A\nscene 1 0\n  SC_CG 13\n  SC_WAIT 0\n  SC_CG 12\n  SC_WAIT 0\n"
        "  SC_CGOFF 12\n  SC_WAIT 0\n  SC_BRIDGEMOVIE 14 a=12\n  SC_BRIDGEMOVIE 12\n  SC_END\n");
    CTessera& g = *m_game;
    g.m_cgTable[12].kind = kTableStill;
    g.m_cgTable[13].kind = kTableKG;
    g.m_cgTable[14] = {"BG.WMV", kTableMovieBg, 0};
    tools::MovieSpec movie;
    movie.frameColors = {0xFF0000, 0x0000FF};
    std::vector<uint8_t> bytes;
    // A two-frame test movie is packed into movie.fpk under the name in the CG table, so the
    // bridge movie has a file to play.
    ASSERT_TRUE(tools::WriteTestMovie(movie, bytes));
    tools::FpkWriter archive;
    archive.Add("BG.WMV", bytes);
    ASSERT_TRUE(archive.WriteTo("movie.fpk"));
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(g.m_state.display.bgCg, GameState::kBlackScreen);  // a standing picture
    EXPECT_EQ(g.m_cgSeen[13].Get(), 1);
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    EXPECT_EQ(g.m_state.display.bgCg, 12);
    Press(GameKey::LeftButton);
    m_boxes.clear();
    // SC_CGOFF 12 clears the background to -1 in this tick without a box.
    Tick();
    EXPECT_EQ(g.m_state.display.bgCg, -1);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
    // The movie CG plays once (stage 29), then CG 12 (the A value) is the background again.
    Press(GameKey::LeftButton);
    // Ticks until the bridge movie takes over the stage, at most 100 ticks.
    for (int i = 0; i < 100 && g.m_state.stage == kStageAdv; ++i) Tick();
    ASSERT_EQ(g.m_state.stage, kStageMovieCG);
    EXPECT_EQ(g.m_state.display.bgCg, 14);
    // The movie plays on its own clock: a minute at most, a loaded machine may take its time.
    const uint32_t start = platform::timeGetTime();
    // Drives the stage with DispatchStage instead of Tick, sleeping 1 ms each round so wall-clock
    // time passes for the movie.
    while (g.m_state.stage == kStageMovieCG && platform::timeGetTime() - start < 60'000) {
        g.DispatchStage();
        platform::Sleep(1);
    }
    EXPECT_EQ(g.m_state.stage, kStageAdv) << "the movie CG did not end";
    EXPECT_EQ(g.m_state.display.bgCg, 12);
    EXPECT_TRUE(m_boxes.empty()) << LastBox();
    // The second SC_BRIDGEMOVIE names still CG 12, which is refused with the box below.
    Tick();
    EXPECT_EQ(m_boxes, Strings("SCRIPT: ブリッジムービーにはムービーしか指定できません"_sj));
}

}  // namespace
