// A write into a folder no start looks into, noted while it lasts: whatever moment a kill comes
// at, the next start's cleaning by the notes leaves neither a temporary file there nor a note,
// looks into no other folder (a note cut short names none) and touches nothing of the player's;
// a living writer's note and file are left alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>

#include "ChildProcess.h"
#include "platform/StagedFile.h"
#include "platform/StagingNote.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

class StagingNoteTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vxnoteXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_oldCwd = fs::current_path();
        fs::current_path(m_dir);
        // A folder whose path is twice as long as the scratch folder's: a note of it cut in the
        // middle of its write would name the scratch folder.
        m_chosen = std::string(m_dir.string().size() - 2, 'c');
        m_photo = m_chosen + "/photo.png";
        fs::create_directory(m_chosen);
        // The player's own files beside the photo, some with names close to a temporary's.
        for (const char* name : {"photo.png", "notes.txt", ".photo.png.vxtmp-ABC12",
                                 "photo.png.vxtmp-ABC123", ".photo.png.vxtmp-ABC123.bak"})
            std::ofstream(m_chosen + "/" + name) << "the player's " << name;
        // A temporary file nobody holds in a folder nothing was written to.
        std::ofstream(".left.txt.vxtmp-Ab12Cd") << "left";
    }
    void TearDown() override {
        SetCrashPointForTest(0);
        fs::current_path(m_oldCwd);
        fs::remove_all(m_dir);
    }
    // Every file of a folder by name, with its bytes.
    static std::map<std::string, std::string> Files(const fs::path& folder) {
        std::map<std::string, std::string> files;
        for (const auto& e : fs::directory_iterator(folder)) {
            std::ifstream in(e.path(), std::ios::binary);
            files[e.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
        }
        return files;
    }
    static bool Empty(const fs::path& folder) {
        return !fs::exists(folder) || fs::is_empty(folder);
    }

    // The notes below a configuration folder that is not there yet.
    const std::string m_notes = "config/varentioEx/staging";
    std::string m_chosen, m_photo;
    fs::path m_dir, m_oldCwd;
};

TEST_F(StagingNoteTest, AKillAtAnyStepOfANotedWriteLeavesNothingOnceTheNextStartCleans) {
    const std::map<std::string, std::string> before = Files(m_chosen);
    bool completed = false;
    for (int step = 1; step < 30 && !completed; ++step) {
        SCOPED_TRACE(step);
        const pid_t child = proc::Fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SetCrashPointForTest(step);
            bool written = false;
            {
                const StagingNote note(m_notes, m_photo);
                written = WriteWholeFileAtomic(m_photo, "new", 3);
            }
            _exit(written ? 0 : 1);
        }
        proc::Child writer;
        writer.Adopt(child);
        writer.WaitForEnd(proc::kChildLimit);
        ASSERT_TRUE(writer.WaitStatus()) << "the writer did not end";
        completed = WIFEXITED(*writer.WaitStatus());
        if (completed) {
            EXPECT_EQ(WEXITSTATUS(*writer.WaitStatus()), 0);
        } else {
            EXPECT_EQ(WTERMSIG(*writer.WaitStatus()), SIGKILL);
            RemoveStaleStagingNotes(m_notes);
        }
        EXPECT_TRUE(Empty(m_notes));
        std::map<std::string, std::string> after = Files(m_chosen);
        ASSERT_TRUE(after.count("photo.png"));
        EXPECT_TRUE(after["photo.png"] == before.at("photo.png") || after["photo.png"] == "new");
        after["photo.png"] = before.at("photo.png");
        EXPECT_EQ(after, before);
        EXPECT_TRUE(fs::exists(".left.txt.vxtmp-Ab12Cd"));
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(Files(m_chosen).at("photo.png"), "new");
}

// The cleaning of a start beside a game that is writing its photo: the game's note and its
// temporary file stay until the game is done with them.
TEST_F(StagingNoteTest, ALivingWritersNoteAndFileAreLeftAlone) {
    std::optional<StagingNote> note;
    note.emplace(m_notes, m_photo);
    ASSERT_FALSE(Empty(m_notes));
    StagedFile photo;
    ASSERT_TRUE(photo.Write(m_photo, "new", 3));
    const size_t withTemporary = Files(m_chosen).size();
    EXPECT_EQ(RemoveStaleStagingNotes(m_notes), 0);
    EXPECT_FALSE(Empty(m_notes));
    EXPECT_EQ(Files(m_chosen).size(), withTemporary);
    EXPECT_TRUE(photo.Commit());
    EXPECT_EQ(Files(m_chosen).at("photo.png"), "new");
    note.reset();
    EXPECT_TRUE(Empty(m_notes));
}

}  // namespace
