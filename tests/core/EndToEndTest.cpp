// The demo game played from start to end inside the test process: start-up on the demo data,
// the logo, the title, a new game, the pages, the choice (each branch), a quick save and its
// load, the ending (the date change screen, a picture insert, a cut-in), the title again and
// the exit with its question answered yes. The input is SDL events at the game's own window,
// one game tick at a time; the frames shown at fixed checkpoints are compared with
// tests/core/golden/end_to_end.txt (VX_UPDATE_GOLDEN=1 rewrites it), and the same play run
// twice must show the same frames.
#include <cstdlib>
#include <map>

#include "DemoPlayFixture.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "screens/SpecialScene.h"

using namespace platform;

namespace {

namespace fs = std::filesystem;

constexpr int kQuickSaveSlot = 152;  // the first quick save

fs::path GoldenPath() {
    return DemoPlayTest::RepoRoot() / "tests" / "core" / "golden" / "end_to_end.txt";
}

uint64_t Fnv1a(const std::vector<uint32_t>& pixels) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t p : pixels) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (p >> (8 * i)) & 0xff;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

using Hashes = std::map<std::string, uint64_t>;

std::map<std::string, std::string> ReadGolden() {
    std::map<std::string, std::string> golden;
    std::ifstream in(GoldenPath());
    std::string name, value;
    while (in >> name >> value) golden[name] = value;
    return golden;
}

class EndToEndTest : public DemoPlayTest {
protected:
    // Waits for the query's input step and answers yes.
    void AnswerYes() {
        ASSERT_TRUE(WaitForQuery()) << "stage " << Stage();
        Checkpoint("query");
        ClickButton(1);
    }
    // Turns pages (a click in the picture) until the ADV stage is left. On the way the date
    // change screen is closed with a click once its date has faded in, the picture insert
    // plays out over its stage and the cut-in is shown halfway.
    void PlayUntilAdvLeft() {
        bool cutInSeen = false;
        for (int page = 0; page < 40; ++page) {
            ASSERT_TRUE(RunToEndingStop(cutInSeen));
            if (Stage() == kStageDateChange) {
                Ticks(kDateFadeTicks);
                Checkpoint("date_change");
                Click(640, 300);
                continue;
            }
            if (Stage() != kStageAdv) break;
            if (Step(kStageAdv) == kAdvStepCutIn) {
                Ticks(kCutInTicks);
                Checkpoint("cut_in");
                cutInSeen = true;
                continue;
            }
            Ticks(kSettleTicks);
            if (m_game->m_message.pictureInsertShown) Checkpoint("picture_insert");
            Click(640, 300);
            Tick();
        }
        ASSERT_NE(Stage(), kStageAdv);
        EXPECT_TRUE(cutInSeen);
    }

    // The frame shown now, under a name unique within the play.
    void Checkpoint(const std::string& what) {
        std::string name = m_prefix + "." + std::to_string(m_hashes.size()) + "." + what;
        m_hashes[name] = Fnv1a(PresentedFrame());
    }

    // The whole road with this choice; the checkpoints' frame hashes.
    Hashes Play(int branch) {
        FreshInstall();
        m_hashes.clear();
        m_prefix = "branch" + std::to_string(branch);
        StartGame();
        if (HasFailure()) return {};
        CTessera& g = *m_game;
        // Start-up read the demo's special-scene table: moviecount=0 and endingscenebase=3
        // (variables 15 and 24) replace the defaults 1 and 0.
        EXPECT_EQ(SST::GetValue(15), 0);
        EXPECT_EQ(SST::GetValue(24), 3);

        // Logo, then the title's menu.
        EXPECT_TRUE(RunToStage(kStageLogo, 5));
        Ticks(kSettleTicks);
        Checkpoint("logo");
        EXPECT_TRUE(RunToStage(kStageTitle));
        EXPECT_TRUE(
            RunUntil([&] { return g.m_buttons.Find(1)->id == 1 && g.m_buttons.IsEnabled(); }));
        Ticks(kSettleTicks);
        Checkpoint("title");
        if (HasFailure()) return {};

        // A new game: four pages of the first scene.
        ClickButton(1);
        EXPECT_TRUE(RunToStage(kStageAdv));
        EXPECT_TRUE(WaitForPage());
        Ticks(kSettleTicks);
        Checkpoint("first_page");
        if (HasFailure()) return {};
        EXPECT_EQ(Speaker(), "");
        EXPECT_EQ(Line(0), "春の朝。校舎の窓から、やわらかな光が差し込んでいる。"_sj);
        EXPECT_STREQ(g.m_buttons.Top().name, "Message");

        // The choice.
        for (int page = 0; page < 10 && Stage() == kStageAdv; ++page) {
            EXPECT_TRUE(WaitForPage());
            if (Stage() != kStageAdv) break;
            Ticks(kSettleTicks);
            Click(640, 300);
        }
        EXPECT_TRUE(RunUntil([&] {
            return Stage() == kStageSelect && g.m_buttons.Find(19 + branch)->id == 19 + branch;
        }));
        Ticks(kSettleTicks);
        Checkpoint("choice");
        if (HasFailure()) return {};
        ClickButton(19 + branch);
        EXPECT_TRUE(RunToStage(kStageAdv));
        EXPECT_EQ(g.m_run.chosenIndex, branch);
        EXPECT_TRUE(WaitForPage());
        Ticks(kSettleTicks);
        Checkpoint("branch_page");
        if (HasFailure()) return {};
        const std::string savedLine = Line(0);
        EXPECT_EQ(savedLine, branch == 0 ? "屋上のフェンス越しに、街が茜色に染まっていく。"_sj
                                         : "図書室の扉を開けると、古い紙の匂いがした。"_sj);

        // Quick save, asked first; the record is in the save file.
        PressKey(SDL_SCANCODE_F3);
        AnswerYes();
        EXPECT_TRUE(
            RunUntil([&] { return Stage() == kStageAdv && Step(kStageAdv) == kAdvStepInput; }));
        EXPECT_EQ(g.m_sysData.quickSaveRing, 0);
        SaveRecord record;
        EXPECT_TRUE(g.ReadSaveRecord(kQuickSaveSlot, nullptr, record));
        EXPECT_STREQ(record.comment, "クイックセーブ"_sj);

        // One page on, then the quick load brings the saved page back.
        Click(640, 300);
        EXPECT_TRUE(
            RunUntil([&] { return Step(kStageAdv) == kAdvStepInput && Line(0) != savedLine; }));
        PressKey(SDL_SCANCODE_F4);
        AnswerYes();
        EXPECT_TRUE(RunToStage(kStageAdv));
        EXPECT_TRUE(RunUntil([&] { return Step(kStageAdv) == kAdvStepInput; }));
        EXPECT_EQ(Line(0), savedLine);
        Ticks(kSettleTicks);
        Checkpoint("loaded_page");
        if (HasFailure()) return {};

        // The ending, and the title again.
        PlayUntilAdvLeft();
        EXPECT_TRUE(RunToStage(kStageTitle));
        EXPECT_TRUE(
            RunUntil([&] { return g.m_buttons.Find(7)->id == 7 && g.m_buttons.IsEnabled(); }));
        Ticks(kSettleTicks);
        Checkpoint("title_again");

        // The exit, asked first and answered yes.
        ClickButton(7);
        EXPECT_TRUE(RunToStage(kStageExit, 5) || Stage() == kStageQuery);
        AnswerYes();
        for (int i = 0; i < 100 && !g.IsQuitting(); ++i) Tick();
        EXPECT_TRUE(g.IsQuitting());
        EXPECT_EQ(Step(kStageExit), kExitStepDone);
        EXPECT_EQ(g.Exit(), 0);
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        m_game.reset();
        return m_hashes;
    }

    void CheckAgainstGolden(const Hashes& hashes) {
        auto golden = ReadGolden();
        const char* update = std::getenv("VX_UPDATE_GOLDEN");
        if (update && *update && std::string(update) != "0") {
            for (const auto& [name, hash] : hashes) golden[name] = std::to_string(hash);
            fs::create_directories(GoldenPath().parent_path());
            std::ofstream out(GoldenPath());
            for (const auto& [name, hash] : golden) out << name << ' ' << hash << '\n';
            return;
        }
        for (const auto& [name, hash] : hashes) {
            auto it = golden.find(name);
            ASSERT_NE(it, golden.end())
                << "no golden hash for " << name << " (VX_UPDATE_GOLDEN=1 writes it)";
            EXPECT_EQ(it->second, std::to_string(hash)) << name;
        }
    }

    void PlayTwiceAndCompare(int branch) {
        const Hashes first = Play(branch);
        ASSERT_FALSE(HasFailure());
        const int ticks = m_ticks;
        const Hashes second = Play(branch);
        ASSERT_FALSE(HasFailure());
        EXPECT_EQ(first, second) << "the same input showed other frames";
        EXPECT_EQ(ticks, m_ticks);
        CheckAgainstGolden(first);
    }

    Hashes m_hashes;
    std::string m_prefix;
};

TEST_F(EndToEndTest, FirstBranchFromTheLogoToTheExit) {
    PlayTwiceAndCompare(0);
}

TEST_F(EndToEndTest, SecondBranchFromTheLogoToTheExit) {
    PlayTwiceAndCompare(1);
}

}  // namespace
