#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <functional>

#include "BackupOrder.h"
#include "CoreFixture.h"
#include "HostNames.h"
#include "Strings.h"
#include "engine/ByteReader.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "platform/File.h"
#include "platform/IniFile.h"
#include "platform/StagedFile.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace {

class SystemDataTest : public CoreTest {
protected:
    std::vector<uint8_t> Plain(const std::vector<uint8_t>& file) {
        std::vector<uint8_t> plain(file.begin(), file.end() - 4);
        ScrambleBuffer(ByteReader::LoadU32LE(&file[file.size() - 4]), plain.data(), plain.size());
        return plain;
    }
    // A file from a plain image of any layout, scrambled with a fixed seed.
    std::vector<uint8_t> Scrambled(std::vector<uint8_t> plain, uint32_t seed = 0x12345678) {
        ScrambleBuffer(seed, plain.data(), plain.size());
        for (int i = 0; i < 4; ++i) plain.push_back(static_cast<uint8_t>(seed >> (8 * i)));
        return plain;
    }
    // A game object for a new run of the program over the same folders.
    std::unique_ptr<CTessera> NewRun() const {
        auto run = std::make_unique<CTessera>();
        run->m_settings = m_game->m_settings;
        return run;
    }
    // A file of `size` bytes that takes no room on disk.
    void WriteSparse(const std::string& path, uintmax_t size) const {
        std::ofstream(path, std::ios::binary | std::ios::trunc);
        std::filesystem::resize_file(path, size);
    }
    // One run of the program as it writes system.dat: the load at start-up, the write right
    // after it, a write during play (the configuration closing, after `play`) and the exit write.
    // The player turns the save screen's page before each write, so a file tells which write
    // made it: page n is the (n+1)th write of the test.
    void PlayRun(const std::function<void(CTessera&)>& play = {}) {
        auto run = NewRun();
        run->LoadSystemData();
        for (int write = 0; write < 3; ++write) {
            if (write == 1 && play) play(*run);
            run->m_sysData.saveLoadPage = m_writes++;
            EXPECT_TRUE(run->SaveSystemData());
        }
    }
    // system.da0 to system.da9 as they are now.
    std::vector<std::vector<uint8_t>> NumberedBackups() const {
        std::vector<std::vector<uint8_t>> files;
        for (int n = 0; n < 10; ++n)
            files.push_back(ReadBytes(SavePath("system.da" + std::to_string(n))));
        return files;
    }
    std::vector<uint8_t> ValidFile(const char* title = "VARENTIOEX") {
        SystemDataImage image;
        image.header.size = SystemDataHeader::kSize;
        strcpy(image.header.title, title);
        strcpy(image.header.mode, "RETAIN");
        image.header.volume[1] = 42;
        image.sceneSeen[3] = 1;
        image.persistent[2] = 7;
        return EncodeSystemData(image, 99);
    }

    int32_t m_writes = 0;
};

}  // namespace

TEST(Scrambler, SameSeedRestoresAndOddLengthsAreCovered) {
    std::vector<uint8_t> data = {1, 2, 3, 4, 5};
    std::vector<uint8_t> copy = data;
    ScrambleBuffer(0xCAFEF00D, copy.data(), copy.size());
    EXPECT_NE(copy, data);
    EXPECT_NE(copy[4], data[4]);  // the odd last byte is keyed too
    ScrambleBuffer(0xCAFEF00D, copy.data(), copy.size());
    EXPECT_EQ(copy, data);
    ScrambleBuffer(1, nullptr, 10);  // left alone
    EXPECT_NE(DrawScrambleSeed(), 0u);

    // The key stream files depend on: after the 100 warm-up draws, the low 16 bits of each draw
    // key one little-endian word, and the low 8 bits of one more draw the odd last byte.
    std::vector<uint8_t> zeros(5);
    ScrambleBuffer(0x12345678, zeros.data(), zeros.size());
    EXPECT_EQ(zeros, (std::vector<uint8_t>{0xF4, 0xE4, 0x66, 0x2E, 0x16}));
}

// The scrambler keys from a sequence of its own: scrambling and drawing seeds between two draws
// of the game's sequence do not shift it.
TEST(Scrambler, LeavesTheGameSequenceAlone) {
    SeedRandom(777);
    const uint32_t first = Random();
    const uint32_t second = Random();
    SeedRandom(777);
    EXPECT_EQ(Random(), first);
    std::vector<uint8_t> data(32180);
    ScrambleBuffer(0x12345678, data.data(), data.size());
    DrawScrambleSeed();
    EXPECT_EQ(Random(), second);
}

TEST(SystemDataLayout, FieldsSitAtTheirOffsets) {
    SystemDataHeader h;
    h.size = 672;
    h.volume[0] = 0x11;
    h.charaVoiceVolume[0] = 0x22;
    h.fastEffects = 0x33;
    h.noConfirm[7] = 0x44;
    h.scaleMode = 0x55;
    h.screenMode = 0x66;
    h.textSpeed[0] = 0x77;
    h.navigator = 0x88;
    strcpy(h.title, "T");
    strcpy(h.fontFace, "F");
    h.nextAutoSaveSlot = 0x99;
    uint8_t bytes[672];
    h.Encode(bytes);
    const std::pair<size_t, uint8_t> at[] = {
        {0x000, 0xA0}, {0x001, 0x02}, {0x00C, 0x11}, {0x05C, 0x22}, {0x128, 0x33},
        {0x131, 0x44}, {0x140, 0x55}, {0x144, 0x66}, {0x164, 0x77}, {0x188, 0x88},
        {0x1AC, 'T'},  {0x26C, 'F'},  {0x29C, 0x99}};
    for (auto [offset, value] : at) EXPECT_EQ(bytes[offset], value) << std::hex << offset;
    SystemDataHeader back;
    back.Decode(bytes);
    uint8_t again[672];
    back.Encode(again);
    EXPECT_EQ(memcmp(bytes, again, 672), 0);
}

TEST_F(SystemDataTest, NewDataHasTheDefaults) {
    m_game->m_sysData.screenMode = 2;
    m_game->m_sysData.scaleMode = 1;
    m_game->m_sysData.unused178 = 5;
    m_game->InitSystemData();
    const SystemDataHeader& h = m_game->m_sysData;
    EXPECT_EQ(h.size, 672u);
    EXPECT_EQ(h.screenMode, 2);
    EXPECT_EQ(h.scaleMode, 0);  // cleared with the header
    EXPECT_EQ(h.unused178, 0);
    const int32_t volumes[7] = {100, 10, 100, 50, 27, 30, 70};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(h.volume[i], volumes[i]);
    EXPECT_EQ(h.charaVoiceVolume[49], 100);
    EXPECT_EQ(h.readColour, 1);
    EXPECT_EQ(h.fastEffectsInSkip, 1);
    EXPECT_EQ(h.unused13D, 1);
    EXPECT_EQ(h.autoWait[1], 150);
    EXPECT_EQ(h.windowOpacity, 85);
    EXPECT_EQ(h.quickSaveRing, -1);
    EXPECT_EQ(h.lastSaveSlot, -1);
    EXPECT_STREQ(h.title, "VARENTIOEX");
    EXPECT_STREQ(h.fontFace, "ＭＳ ゴシック"_sj);
    EXPECT_EQ(m_game->m_sceneSeen[57].Get(), 1);
    EXPECT_EQ(m_game->m_sceneSeen[56].Get(), 0);

    // The configuration defaults leave the screen mode, the scale mode and the unread fields.
    m_game->m_sysData.scaleMode = 1;
    m_game->m_sysData.unused139 = 3;
    m_game->m_sysData.finishMode = 2;
    m_game->m_persistentFlags[5] = 2;
    m_game->SetDefaultConfig();
    EXPECT_EQ(h.scaleMode, 1);
    EXPECT_EQ(h.unused139, 3);
    EXPECT_EQ(h.finishMode, 0);
    EXPECT_EQ(m_game->m_persistentFlags[5].Get(), 0);
}

TEST_F(SystemDataTest, WriteAndReadBack) {
    m_game->m_settings.window = 0;
    m_game->InitSystemData();
    m_game->m_sysData.volume[2] = 64;
    m_game->m_sysData.playSeconds = 100;
    m_game->m_sessionStart = platform::timeGetTime() - 5000;
    m_game->m_cgSeen[19999] = 0x1FF;     // stored as its low byte
    m_game->m_textRead[4999] = 0x12345;  // stored as its low 16 bits
    m_game->m_bankD[99] = -2;
    m_game->m_persistentFlags[19] = 1234;
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_TRUE(CwdIsInstallFolder());
    EXPECT_EQ(m_game->m_sysData.playSeconds, 100);  // memory keeps its value
    EXPECT_EQ(ReadBytes(SavePath("system.dat")).size(), 32180u);
    // The screen mode goes to the user's copy of Tessera.ini: the install folder may be
    // read-only, and its copy is left as it is.
    EXPECT_EQ(
        platform::GetPrivateProfileString("general", "window", "", UserConfigPath("Tessera.ini")),
        "false");
    EXPECT_FALSE(std::filesystem::exists(InstallPath("Tessera.ini")));

    auto other = std::make_unique<CTessera>();
    other->m_settings = m_game->m_settings;
    ASSERT_TRUE(other->LoadSystemData());
    EXPECT_TRUE(CwdIsInstallFolder());
    EXPECT_EQ(other->m_sysData.volume[2], 64);
    EXPECT_GE(other->m_sysData.playSeconds, 105);
    EXPECT_LE(other->m_sysData.playSeconds, 110);
    EXPECT_EQ(other->m_cgSeen[19999].Get(), 0xFF);
    EXPECT_EQ(other->m_textRead[4999].Get(), 0x2345);
    EXPECT_EQ(other->m_bankD[99].Get(), -2);
    EXPECT_EQ(other->m_persistentFlags[19].Get(), 1234);
    EXPECT_EQ(other->m_state.flags[19], 1234);  // through the flag setter
    EXPECT_EQ(other->m_sceneSeen[57].Get(), 1);
    EXPECT_EQ(ReadBytes(SavePath("system.da_")), ReadBytes(SavePath("system.dat")));
    EXPECT_TRUE(m_boxes.empty());
}

// The last words write the system data as the main thread last kept it, never the game's state
// as it is being changed, and still once the game object is gone; nothing when nothing was kept
// (a start-up that failed ends without the exit step).
TEST_F(SystemDataTest, LastWordsWriteTheSystemDataAsTheMainThreadLastKeptIt) {
    m_game->InitSystemData();
    m_game->ForgetKeptSystemData();
    CTessera::WriteKeptSystemData();
    EXPECT_FALSE(std::filesystem::exists(SavePath("system.dat")));

    m_game->m_sysData.volume[2] = 64;
    m_game->m_cgSeen[12] = 1;
    m_game->KeepSystemData();
    // A tick under way, not kept yet.
    m_game->m_sysData.volume[2] = 10;
    m_game->m_cgSeen[13] = 1;
    auto next = NewRun();
    m_game.reset();
    CTessera::WriteKeptSystemData();
    ASSERT_TRUE(next->LoadSystemData());
    EXPECT_EQ(next->m_sysData.volume[2], 64);
    EXPECT_EQ(next->m_cgSeen[12].Get(), 1);
    EXPECT_EQ(next->m_cgSeen[13].Get(), 0);
    EXPECT_TRUE(m_boxes.empty());
}

// A save made after the last tick's copy: last words that waited for it write what it wrote,
// never the older tick over it.
TEST_F(SystemDataTest, LastWordsAfterASaveWriteWhatTheSaveWrote) {
    m_game->InitSystemData();
    m_game->KeepSystemData();
    m_game->m_sysData.volume[2] = 64;
    m_game->m_cgSeen[12] = 1;
    ASSERT_TRUE(m_game->SaveSystemData());
    CTessera::WriteKeptSystemData();
    auto next = NewRun();
    ASSERT_TRUE(next->LoadSystemData());
    EXPECT_EQ(next->m_sysData.volume[2], 64);
    EXPECT_EQ(next->m_cgSeen[12].Get(), 1);
    EXPECT_TRUE(m_boxes.empty());
}

// The copy for the last words follows every change made between two copies, whichever bank and
// whatever the value, a cell set back to its old value included; a copy with nothing changed
// still counts the play time on, and a game never takes another's banks for its own.
TEST_F(SystemDataTest, TheCopyForTheLastWordsFollowsEveryChangeBetweenTwoCopies) {
    // What the last words write after a copy, as a reader of the file finds it.
    auto keptNow = [this](CTessera& game) {
        game.KeepSystemData();
        std::filesystem::remove(SavePath("system.dat"));
        CTessera::WriteKeptSystemData();
        SystemDataImage image;
        EXPECT_EQ(
            DecodeSystemData(ReadBytes(SavePath("system.dat")), "VARENTIOEX", "RETAIN", image),
            SystemDataStatus::Ok);
        return image;
    };
    struct Step {
        const char* name;
        std::function<void(CTessera&)> change;
        std::function<void(const SystemDataImage&)> check;
    };
    const Step steps[] = {
        {"a CG seen", [](CTessera& g) { g.m_cgSeen[5] = 1; },
         [](const SystemDataImage& i) { EXPECT_EQ(i.cgSeen[5], 1); }},
        {"the CG unseen again", [](CTessera& g) { g.m_cgSeen[5] = 0; },
         [](const SystemDataImage& i) { EXPECT_EQ(i.cgSeen[5], 0); }},
        {"set and set back before the copy",
         [](CTessera& g) {
             g.m_sceneSeen[3] = 1;
             g.m_sceneSeen[3] = 0;
         },
         [](const SystemDataImage& i) { EXPECT_EQ(i.sceneSeen[3], 0); }},
        {"every bank",
         [](CTessera& g) {
             g.m_sceneSeen[999] = 1;
             g.m_textRead[4999] = 0x1234;
             g.m_bankD[99] = -2;
             g.m_persistentFlags[19] = 1234;
         },
         [](const SystemDataImage& i) {
             EXPECT_EQ(i.sceneSeen[999], 1);
             EXPECT_EQ(i.textRead[4999], 0x1234);
             EXPECT_EQ(i.bankD[99], 0xFFFFFFFEu);
             EXPECT_EQ(i.persistent[19], 1234u);
         }},
        {"reads that renew the keys",
         [](CTessera& g) {
             for (int n = 0; n < 40; ++n) g.m_textRead[4999].Get();
         },
         [](const SystemDataImage& i) { EXPECT_EQ(i.textRead[4999], 0x1234); }},
        {"the header alone", [](CTessera& g) { g.m_sysData.volume[2] = 64; },
         [](const SystemDataImage& i) { EXPECT_EQ(i.header.volume[2], 64); }},
        {"ten seconds of play", [](CTessera& g) { g.m_sessionStart -= 10000; },
         [](const SystemDataImage& i) { EXPECT_GE(i.header.playSeconds, 10); }},
    };
    m_game->InitSystemData();
    m_game->m_sessionStart = platform::timeGetTime();
    EXPECT_EQ(keptNow(*m_game).sceneSeen[57], 1);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(*m_game);
        step.check(keptNow(*m_game));
    }

    // Another game, with no cell assigned since the last copy: its own banks, not those.
    const uint64_t changes = CMaskedInt::Changes();
    auto next = NewRun();
    strcpy(next->m_sysData.title, "VARENTIOEX");
    strcpy(next->m_sysData.mode, "RETAIN");
    ASSERT_EQ(CMaskedInt::Changes(), changes);
    const SystemDataImage image = keptNow(*next);
    EXPECT_EQ(image.sceneSeen[999], 0);
    EXPECT_EQ(image.persistent[19], 0u);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SystemDataTest, TenBackupsRotate) {
    m_game->InitSystemData();
    std::vector<std::vector<uint8_t>> written;
    for (int i = 0; i < 12; ++i) {
        m_game->m_sysData.saveLoadPage = i;
        ASSERT_TRUE(m_game->SaveSystemData());
        written.push_back(ReadBytes(SavePath("system.dat")));
    }
    // da0 is the file before the latest write, da9 the one written ten writes before it.
    for (int n = 0; n < 10; ++n)
        EXPECT_EQ(ReadBytes(SavePath("system.da" + std::to_string(n))), written[10 - n]) << n;
    EXPECT_FALSE(std::filesystem::exists(SavePath("system.da10")));
}

// A backup that is missing leaves the name above it missing after the next write, as the
// rotation skips it; the others move on by one.
TEST_F(SystemDataTest, AMissingBackupLeavesTheNextNameMissing) {
    m_game->InitSystemData();
    for (int i = 0; i < 11; ++i) {
        m_game->m_sysData.saveLoadPage = i;
        ASSERT_TRUE(m_game->SaveSystemData());
    }
    std::filesystem::remove(SavePath("system.da3"));
    std::filesystem::remove(SavePath("system.da9"));
    const std::vector<std::vector<uint8_t>> before = NumberedBackups();
    const std::vector<uint8_t> current = ReadBytes(SavePath("system.dat"));
    ASSERT_TRUE(m_game->SaveSystemData());
    const std::vector<std::vector<uint8_t>> after = NumberedBackups();
    EXPECT_EQ(after[0], current);
    for (int n = 1; n < 10; ++n) EXPECT_EQ(after[n], before[n - 1]) << n;
    EXPECT_TRUE(after[4].empty());
    EXPECT_TRUE(platform::FindFiles(m_root + "/save", ".*").empty());
}

// A write cut at any step, by a kill or by the end's bound, with ten backups: each backup is
// still there under its own name, or under the next one too, in their order, the oldest alone
// gone; nothing is left that the next start does not remove, and the next write moves them on
// from there. Without hard links the backups move on by whole copies, with the same promise.
TEST_F(SystemDataTest, ACutWriteCostsNoBackup) {
    m_game->InitSystemData();
    for (int i = 0; i < 11; ++i) {
        m_game->m_sysData.saveLoadPage = i;
        ASSERT_TRUE(m_game->SaveSystemData());
    }
    const std::string folder = m_root + "/save";
    const std::vector<std::vector<uint8_t>> backups = NumberedBackups();
    const std::vector<uint8_t> current = ReadBytes(SavePath("system.dat"));
    // Ten files of their own, as a whole write leaves them.
    auto restore = [&] {
        for (int n = 0; n < 10; ++n) {
            const std::string name = SavePath("system.da" + std::to_string(n));
            std::filesystem::remove(name);
            WriteBytes(name, backups[n]);
        }
        WriteBytes(SavePath("system.dat"), current);
    };
    for (const bool hardLinks : {true, false}) {
        SCOPED_TRACE(hardLinks ? "with hard links" : "without hard links");
        bool completed = false;
        for (int step = 1; step < 200 && !completed; ++step) {
            SCOPED_TRACE(step);
            restore();
            completed = RunsToItsEnd(step, [&] {
                platform::SetFileSystemForTest(hardLinks, true);
                return m_game->SaveSystemData();
            });
            const std::vector<std::vector<uint8_t>> cut = NumberedBackups();
            ExpectBackupsMovedOnInOrder(current, backups, cut, completed);
            platform::RemoveStaleStagedFiles(folder);
            EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());

            const std::vector<uint8_t> written = ReadBytes(SavePath("system.dat"));
            platform::SetFileSystemForTest(hardLinks, true);
            EXPECT_TRUE(m_game->SaveSystemData());
            platform::SetFileSystemForTest(true, true);
            const std::vector<std::vector<uint8_t>> next = NumberedBackups();
            EXPECT_EQ(next[0], written);
            for (int n = 1; n < 10; ++n) EXPECT_EQ(next[n], cut[n - 1]) << n;
            EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
        }
        EXPECT_TRUE(completed);
    }
}

// A disk that fills up during a write: a backup copy that cannot be made whole never enters
// the rotation, and system.dat stays as it was when its own write fails.
TEST_F(SystemDataTest, AFullDiskLeavesTheBackupsAndTheFileWhole) {
    m_game->InitSystemData();
    std::vector<std::vector<uint8_t>> written;
    for (int i = 0; i < 4; ++i) {
        m_game->m_sysData.saveLoadPage = i;
        ASSERT_TRUE(m_game->SaveSystemData());
        written.push_back(ReadBytes(SavePath("system.dat")));
    }
    auto files = [&] {
        std::vector<std::vector<uint8_t>> f;
        for (const char* name : {"system.dat", "system.da0", "system.da1", "system.da2"})
            f.push_back(ReadBytes(SavePath(name)));
        return f;
    };
    const std::vector<std::vector<uint8_t>> before = files();
    ASSERT_EQ(before[1], written[2]);
    const std::string failed = "システムエラー|SystemDataの書き出しに失敗しました"_sj;
    struct Case {
        const char* name;
        int64_t budget;
        bool rotated;  // the copy was whole: the backups moved on by one
    } cases[] = {
        {"no room at all", 0, false},
        {"room for half the copy", 16000, false},
        {"room for the copy only", 40000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        m_game->m_sysData.saveLoadPage = 99;
        platform::SetWriteBudgetForTest(c.budget);
        EXPECT_FALSE(m_game->SaveSystemData());
        platform::SetWriteBudgetForTest(-1);
        EXPECT_EQ(m_boxes, std::vector<std::string>{failed});
        const std::vector<std::vector<uint8_t>> after = files();
        EXPECT_EQ(after[0], written[3]);
        if (c.rotated) {
            EXPECT_EQ(after[1], written[3]);
            EXPECT_EQ(after[2], written[2]);
            EXPECT_EQ(after[3], written[1]);
        } else {
            EXPECT_EQ(after, before);
        }
        EXPECT_TRUE(platform::FindFiles(m_root + "/save", ".*").empty());
    }
}

// A kill at every step of a write (each creation, write, flush, rename, link and removal):
// afterwards system.dat and every backup there is are whole files of the game that read back,
// system.da0 among them, and what the killed write left half done is removed at the next start.
TEST_F(SystemDataTest, AKillAtAnyStepOfAWriteLeavesEveryFileWhole) {
    m_game->InitSystemData();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(m_game->SaveSystemData());
    const std::string folder = m_root + "/save";
    bool completed = false;
    for (int step = 1; step < 100 && !completed; ++step) {
        SCOPED_TRACE(step);
        completed = RunsToItsEnd(step, [&] { return m_game->SaveSystemData(); });
        auto other = std::make_unique<CTessera>();
        other->m_settings = m_game->m_settings;
        m_boxes.clear();
        EXPECT_TRUE(other->LoadSystemData());
        EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
        EXPECT_TRUE(std::filesystem::exists(SavePath("system.da0")));
        for (int n = 0; n < 10; ++n) {
            const std::string backup = SavePath("system.da" + std::to_string(n));
            if (!std::filesystem::exists(backup)) continue;
            SystemDataImage image;
            EXPECT_EQ(DecodeSystemData(ReadBytes(backup), "VARENTIOEX", "RETAIN", image),
                      SystemDataStatus::Ok)
                << n;
        }
        platform::RemoveStaleStagedFiles(folder);
        EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
    }
    EXPECT_TRUE(completed);
}

TEST_F(SystemDataTest, DamagedOrForeignFilesKeepTheDefaults) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* box;
    };
    // A header of 100 bytes followed by its block (which covers the title and mode fields).
    std::vector<uint8_t> oldHeader = Plain(ValidFile());
    oldHeader[0] = 100;
    oldHeader[1] = 0;
    uint32_t block = static_cast<uint32_t>(oldHeader.size() - 100);
    for (int i = 0; i < 4; ++i) oldHeader[100 + i] = static_cast<uint8_t>(block >> (8 * i));
    Case cases[] = {
        {"671 bytes", std::vector<uint8_t>(671, 0), "システムエラー|SystemDataが異常です"_sj},
        {"other title", ValidFile("OTHERGAME"),
         "システムエラー|異なるタイトル/バージョンのSystemDataです"_sj},
        {"old header", Scrambled(oldHeader), "システムエラー|SystemDataのバージョンが違います"_sj},
    };
    for (Case& c : cases) {
        m_boxes.clear();
        WriteBytes(SavePath("system.dat"), c.file);
        EXPECT_FALSE(m_game->LoadSystemData()) << c.name;
        EXPECT_EQ(m_boxes, std::vector<std::string>{c.box}) << c.name;
        EXPECT_EQ(m_game->m_sysData.volume[1], 10) << c.name;
        EXPECT_TRUE(CwdIsInstallFolder());
        EXPECT_FALSE(std::filesystem::exists(SavePath("system.da_")));
    }
    // Another game's or another version's file is no damage: in a run of its own, start-up
    // writes right after and the file becomes the newest backup; only the 671 bytes were kept
    // aside.
    for (const std::vector<uint8_t>& foreign : {ValidFile("OTHERGAME"), Scrambled(oldHeader)}) {
        WriteBytes(SavePath("system.dat"), foreign);
        m_game = NewRun();
        m_game->LoadSystemData();
        ASSERT_TRUE(m_game->SaveSystemData());
        EXPECT_EQ(ReadBytes(SavePath("system.da0")), foreign);
    }
    EXPECT_FALSE(std::filesystem::exists(SavePath("system.dat.damaged2")));

    // A missing file is no error.
    std::filesystem::remove(SavePath("system.dat"));
    m_boxes.clear();
    EXPECT_FALSE(m_game->LoadSystemData());
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SystemDataTest, LargerHeaderLoadsItsFirst672Bytes) {
    std::vector<uint8_t> plain = Plain(ValidFile());
    plain.insert(plain.begin() + 672, 28, 0xEE);
    plain[0] = 700 & 0xFF;
    plain[1] = 700 >> 8;
    WriteBytes(SavePath("system.dat"), Scrambled(plain));
    ASSERT_TRUE(m_game->LoadSystemData());
    EXPECT_EQ(m_game->m_sysData.volume[1], 42);
    EXPECT_EQ(m_game->m_sceneSeen[3].Get(), 1);
    EXPECT_EQ(m_game->m_persistentFlags[2].Get(), 7);
}

TEST_F(SystemDataTest, BrokenFileEndsTheProgramNamingTheBackups) {
    const std::vector<std::vector<uint8_t>> broken = {
        std::vector<uint8_t>(672, 0),  // header size 0: the block size does not fit
        Scrambled([&] {                // header pointing past the end
            std::vector<uint8_t> p = Plain(ValidFile());
            p[3] = 0x7F;
            return p;
        }()),
        [&] {  // truncated by one byte
            std::vector<uint8_t> f = ValidFile();
            f.erase(f.begin() + 1000);
            return f;
        }(),
    };
    // The save folder in the game's own form, as start-up makes it; the player is shown the
    // folder as the desktop names it.
    std::string gameForm = m_root + "/save";
    std::replace(gameForm.begin(), gameForm.end(), '/', '\\');
    m_game->m_settings.saveFolder = gameForm.c_str();
    constexpr auto& kFolderLabel = "セーブフォルダ: "_sj;
    constexpr auto& kBroken = "SystemDataが破損しています"_sj;
    const std::string shown = kFolderLabel + m_root + "/save\n";
    for (const auto& file : broken) {
        WriteBytes(SavePath("system.dat"), file);
        EXPECT_EXIT(
            {
                SetErrorBoxHandler([&](const char* text, const char*) {
                    fputs(text, stderr);
                    if (std::string(text).find(shown) != std::string::npos)
                        fputs("(folder shown)", stderr);
                });
                m_game->LoadSystemData();
            },
            ::testing::ExitedWithCode(255), kBroken + std::string(".*folder shown"));
    }

    // A folder whose name CP932 cannot spell is shown with its own letters.
    const std::string folder = m_root + "/" + HostNames().front().name + "/save";
    std::filesystem::create_directories(folder);
    WriteBytes(folder + "/system.dat", broken.front());
    m_game->m_settings.saveFolder = platform::HostPathToGame(folder).c_str();
    const std::string shownUtf8 = platform::Cp932ToUtf8(kFolderLabel) + folder + "\n";
    EXPECT_EXIT(
        {
            SetErrorBoxHandler([&](const char* text, const char*) {
                if (platform::Cp932ToUtf8(text).find(shownUtf8) != std::string::npos)
                    fputs("(folder shown)", stderr);
            });
            m_game->LoadSystemData();
        },
        ::testing::ExitedWithCode(255), "folder shown");
}

TEST_F(SystemDataTest, NothingIsWrittenOutsideTheSaveFolder) {
    m_game->m_settings.saveFolder = (m_root + "/missing").c_str();
    m_game->InitSystemData();
    EXPECT_FALSE(m_game->SaveSystemData());
    EXPECT_EQ(m_boxes, Strings("システムエラー|SystemDataの書き出しに失敗しました"_sj));
    EXPECT_FALSE(m_game->LoadSystemData());
    EXPECT_TRUE(CwdIsInstallFolder());
    EXPECT_FALSE(std::filesystem::exists(InstallPath("system.dat")));

    SaveRecord r;
    m_boxes.clear();
    EXPECT_FALSE(m_game->WriteSaveRecord(0, r, nullptr));
    EXPECT_EQ(m_boxes, Strings("システムエラー|セーブデータ(gamesave.sav)が開けませんでした"_sj));
    EXPECT_FALSE(std::filesystem::exists(InstallPath("gamesave.sav")));
    EXPECT_TRUE(CwdIsInstallFolder());
}

// A damaged system.dat gives way to the newest backup that loads as this game's data: system.da0,
// the file before the latest write, then system.da1 to system.da9, then system.da_, the file the
// last start loaded, which that start's own writes have made older. The backups are those the
// player's runs leave, so the font changed in the configuration during the last run comes back.
// The data taken then survives the next starts: they load it from system.dat, and the rotation
// fills every backup with it.
TEST_F(SystemDataTest, ADamagedFileGivesWayToTheNewestBackupThatLoads) {
    std::vector<uint8_t> oldHeader = Plain(ValidFile());
    oldHeader[0] = 100;
    oldHeader[1] = 0;
    const uint32_t block = static_cast<uint32_t>(oldHeader.size() - 100);
    for (int i = 0; i < 4; ++i) oldHeader[100 + i] = static_cast<uint8_t>(block >> (8 * i));
    // Backups that do not load as this game's data; a broken one ends nothing.
    const std::vector<uint8_t> spoilers[] = {std::vector<uint8_t>(671, 0x5A),
                                             ValidFile("OTHERGAME"), std::vector<uint8_t>(672, 0),
                                             Scrambled(oldHeader)};
    const std::vector<std::string> backupNames = {
        "system.da0", "system.da1", "system.da2", "system.da3", "system.da4", "system.da5",
        "system.da6", "system.da7", "system.da8", "system.da9", "system.da_"};
    const std::string changedFont = "ＭＳ 明朝"_sj;
    const std::string defaultFont = "ＭＳ ゴシック"_sj;
    struct Case {
        const char* name;
        size_t keep;        // bytes of the last system.dat kept in it
        size_t spoiled;     // the first backups in the order above that do not load
        const char* taken;  // nullptr: none loads, the game goes on with new data
        int32_t page;       // the save/load page of the file taken
        bool fontChanged;
    } cases[] = {
        {"system.dat emptied", 0, 0, "system.da0", 10, true},
        {"system.dat cut to 100 bytes", 100, 0, "system.da0", 10, true},
        {"system.da0 spoiled too", 0, 1, "system.da1", 9, false},
        {"one of each kind spoiled", 0, 4, "system.da4", 6, false},
        {"every numbered backup spoiled", 0, 10, "system.da_", 8, false},
        {"none loads", 0, backupNames.size(), nullptr, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(m_root + "/save");
        std::filesystem::create_directories(m_root + "/save");
        m_writes = 0;
        for (int run = 0; run < 3; ++run) PlayRun();
        PlayRun([&](CTessera& game) { strcpy(game.m_sysData.fontFace, changedFont.c_str()); });
        ASSERT_EQ(m_writes, 12);
        std::vector<uint8_t> last = ReadBytes(SavePath("system.dat"));
        last.resize(c.keep);
        WriteBytes(SavePath("system.dat"), last);
        for (size_t i = 0; i < c.spoiled; ++i)
            WriteBytes(SavePath(backupNames[i]), spoilers[i % std::size(spoilers)]);

        m_boxes.clear();
        auto run = NewRun();
        EXPECT_EQ(run->LoadSystemData(), c.taken != nullptr);
        const std::string damaged = "システムエラー|SystemDataが異常です"_sj;
        if (c.taken) {
            EXPECT_EQ(m_boxes,
                      Strings(damaged + "\nバックアップ「"_sj + c.taken + "」を読み込みました"_sj));
        } else {
            EXPECT_EQ(m_boxes, Strings(damaged));
        }
        EXPECT_EQ(run->m_sysData.saveLoadPage, c.page);
        EXPECT_EQ(run->m_sysData.fontFace, c.fontChanged ? changedFont : defaultFont);
        // This start and the next two, each writing at start-up, at scenes and at the exit.
        for (int start = 0; start < 3; ++start) {
            if (start > 0) {
                run = NewRun();
                m_boxes.clear();
                EXPECT_TRUE(run->LoadSystemData()) << start;
                EXPECT_TRUE(m_boxes.empty()) << start;
                EXPECT_EQ(run->m_sysData.saveLoadPage, c.page) << start;
            }
            for (int i = 0; i < 12; ++i) ASSERT_TRUE(run->SaveSystemData());
        }
        for (const std::string& name : backupNames) {
            SystemDataImage image;
            ASSERT_EQ(DecodeSystemData(ReadBytes(SavePath(name)), "VARENTIOEX", "RETAIN", image),
                      SystemDataStatus::Ok)
                << name;
            EXPECT_EQ(image.header.saveLoadPage, c.page) << name;
        }
        EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged1")), last);
    }
}

// A damaged system.dat stays in its place until the write that replaces it keeps it aside, in
// that one step. That write rotates no backup, the damaged file being none; the later writes of
// the run rotate as ever. An earlier kept file is never replaced.
TEST_F(SystemDataTest, ADamagedFileIsKeptAsideByTheWriteThatReplacesIt) {
    for (int run = 0; run < 4; ++run) PlayRun();
    const uintmax_t kHuge = uintmax_t{64} << 20;  // far beyond what the format holds
    struct Case {
        const char* name;
        std::vector<uint8_t> file;  // empty: kHuge bytes, never read
    } cases[] = {
        {"671 bytes", std::vector<uint8_t>(671, 0x5A)},
        {"larger than the format holds", {}},
    };
    const std::string at = SavePath("system.dat");
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        const std::vector<std::vector<uint8_t>> before = NumberedBackups();
        if (cases[c].file.empty())
            WriteSparse(at, kHuge);
        else
            WriteBytes(at, cases[c].file);
        const std::string keptAs = SavePath("system.dat.damaged" + std::to_string(c + 1));
        auto run = NewRun();
        m_boxes.clear();
        EXPECT_TRUE(run->LoadSystemData());
        EXPECT_EQ(m_boxes, Strings("システムエラー|SystemDataが異常です\nバックアップ「system."
                                   "da0」を読み込みました"_sj));
        EXPECT_EQ(run->m_sysData.saveLoadPage, 10);
        EXPECT_FALSE(std::filesystem::exists(keptAs));

        ASSERT_TRUE(run->SaveSystemData());  // start-up
        EXPECT_EQ(NumberedBackups(), before);
        if (cases[c].file.empty())
            EXPECT_EQ(std::filesystem::file_size(keptAs), kHuge);
        else
            EXPECT_EQ(ReadBytes(keptAs), cases[c].file);
        const std::vector<uint8_t> replacement = ReadBytes(at);
        SystemDataImage written;
        ASSERT_EQ(DecodeSystemData(replacement, "VARENTIOEX", "RETAIN", written),
                  SystemDataStatus::Ok);
        EXPECT_EQ(written.header.saveLoadPage, 10);

        ASSERT_TRUE(run->SaveSystemData());  // during play
        EXPECT_EQ(ReadBytes(SavePath("system.da0")), replacement);
        EXPECT_EQ(ReadBytes(SavePath("system.da1")), before[0]);
    }
    EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged1")), cases[0].file);
    EXPECT_FALSE(std::filesystem::exists(SavePath("system.dat.damaged3")));
}

// The write that replaces a damaged system.dat killed at any step, failing on a full disk, or
// finding every kept name taken: system.dat is then still the damaged file, and the next start
// recovers the same data from the same backup, or it is the new file and the damaged one is kept
// aside. No backup moves, and nothing half written stays.
TEST_F(SystemDataTest, AnInterruptedOrFailedReplacementOfADamagedFileLosesNothing) {
    for (int run = 0; run < 4; ++run) PlayRun();
    const std::string folder = m_root + "/save";
    const std::string snapshot = m_root + "/snapshot";
    std::filesystem::copy(folder, snapshot);
    const std::vector<std::vector<uint8_t>> backups = NumberedBackups();
    const std::vector<uint8_t> damaged(671, 0x5A);
    const std::string recovered =
        "システムエラー|SystemDataが異常です\nバックアップ「system."
        "da0」を読み込みました"_sj;
    const std::string failed = "システムエラー|SystemDataの書き出しに失敗しました"_sj;
    auto restore = [&] {
        std::filesystem::remove_all(folder);
        std::filesystem::copy(snapshot, folder);
        WriteBytes(SavePath("system.dat"), damaged);
    };
    // Whatever is left, the next start goes on with the data of system.da0.
    auto nextStartRecovers = [&] {
        platform::RemoveStaleStagedFiles(folder);
        EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
        EXPECT_EQ(NumberedBackups(), backups);
        const bool replaced = ReadBytes(SavePath("system.dat")) != damaged;
        if (replaced) {
            EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged1")), damaged);
        }
        m_boxes.clear();
        auto next = NewRun();
        EXPECT_TRUE(next->LoadSystemData());
        EXPECT_EQ(m_boxes, replaced ? Strings() : Strings(recovered));
        EXPECT_EQ(next->m_sysData.saveLoadPage, 10);
    };

    bool completed = false;
    for (int step = 1; step < 100 && !completed; ++step) {
        SCOPED_TRACE(step);
        restore();
        // A start: the load writes nothing over a damaged file, the write that follows does.
        completed = RunsToItsEnd(step, [&] {
            auto run = NewRun();
            run->LoadSystemData();
            return run->SaveSystemData();
        });
        if (completed) {
            EXPECT_NE(ReadBytes(SavePath("system.dat")), damaged);
        }
        nextStartRecovers();
    }
    EXPECT_TRUE(completed);

    struct Case {
        const char* name;
        int64_t budget;  // bytes the disk takes (negative: no limit)
        int namesTaken;  // "system.dat.damagedN" taken from 1 on
    } cases[] = {
        {"a full disk", 0, 0},
        {"room for half the file", 16000, 0},
        {"every kept name taken", -1, 999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restore();
        for (int n = 1; n <= c.namesTaken; ++n)
            WriteBytes(SavePath("system.dat.damaged" + std::to_string(n)), {1});
        m_boxes.clear();
        auto run = NewRun();
        EXPECT_TRUE(run->LoadSystemData());
        platform::SetWriteBudgetForTest(c.budget);
        EXPECT_FALSE(run->SaveSystemData());
        platform::SetWriteBudgetForTest(-1);
        EXPECT_EQ(m_boxes, Strings(recovered, failed));
        EXPECT_EQ(ReadBytes(SavePath("system.dat")), damaged);
        EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
        for (int n = 1; n <= c.namesTaken; ++n)
            EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged" + std::to_string(n))),
                      std::vector<uint8_t>{1});
        nextStartRecovers();
        if (c.namesTaken > 0) continue;
        // Once the disk has room again, the next write of the run replaces it after all.
        EXPECT_TRUE(run->SaveSystemData());
        nextStartRecovers();
    }
}

// Where the damaged entry can be given no second name (a folder named system.dat, a file system
// without hard links, such as FAT or exFAT), the write that replaces it keeps the same promise:
// killed at any step, system.dat is the damaged entry or the whole new file, the damaged entry is
// there or under a kept name, no backup has moved, and the next start has the data of
// system.da0. Where neither a copy nor an exchange of names can be had, nothing is replaced.
TEST_F(SystemDataTest, AReplacementThatCannotLinkTheDamagedEntryLosesNothingAtAnyStep) {
    for (int run = 0; run < 4; ++run) PlayRun();
    const std::string folder = m_root + "/save";
    const std::string snapshot = m_root + "/snapshot";
    std::filesystem::copy(folder, snapshot);
    const std::vector<std::vector<uint8_t>> backups = NumberedBackups();
    std::vector<uint8_t> cut = ReadBytes(SavePath("system.dat"));
    cut.resize(100);
    const std::string at = SavePath("system.dat");
    struct Case {
        const char* name;
        bool folder;  // else system.dat cut to 100 bytes
        bool hardLinks, exchange;
        bool replaced;
    } cases[] = {
        {"a folder", true, true, true, true},
        {"a cut file without hard links", false, false, true, true},
        {"a cut file without hard links or the exchange", false, false, false, true},
        {"a folder without the exchange", true, true, false, false},
    };
    auto isDamaged = [&](const std::string& path, bool folder) {
        return folder ? ReadBytes(path + "/inside") == std::vector<uint8_t>{1, 2, 3}
                      : std::filesystem::is_regular_file(path) && ReadBytes(path) == cut;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool completed = false;
        for (int step = 1; step < 100 && !completed; ++step) {
            SCOPED_TRACE(step);
            std::filesystem::remove_all(folder);
            std::filesystem::copy(snapshot, folder);
            if (c.folder) {
                std::filesystem::remove(at);
                std::filesystem::create_directory(at);
                WriteBytes(at + "/inside", {1, 2, 3});
            } else {
                WriteBytes(at, cut);
            }
            completed = RunsToItsEnd(step, [&] {
                platform::SetFileSystemForTest(c.hardLinks, c.exchange);
                auto run = NewRun();
                run->LoadSystemData();
                return run->SaveSystemData() == c.replaced;
            });

            platform::RemoveStaleStagedFiles(folder);
            EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
            EXPECT_EQ(NumberedBackups(), backups);
            const bool replaced = !isDamaged(at, c.folder);
            if (replaced) {
                SystemDataImage image;
                EXPECT_EQ(DecodeSystemData(ReadBytes(at), "VARENTIOEX", "RETAIN", image),
                          SystemDataStatus::Ok);
                EXPECT_EQ(image.header.saveLoadPage, 10);
                EXPECT_TRUE(isDamaged(SavePath("system.dat.damaged1"), c.folder));
            }
            if (completed) {
                EXPECT_EQ(replaced, c.replaced);
            }
            m_boxes.clear();
            auto next = NewRun();
            next->LoadSystemData();
            EXPECT_EQ(next->m_sysData.saveLoadPage, 10);
            EXPECT_EQ(m_boxes.size(), replaced ? 0u : 1u);
        }
        EXPECT_TRUE(completed);
        if (!c.replaced) {
            EXPECT_EQ(m_boxes, Strings("システムエラー|SystemDataの読み込みが失敗しました\nバック"
                                       "アップ「system.da0」を読み込みました"_sj));
        }
    }
}

// A system.dat that is there but does not open as a file to read (a folder, a FIFO, a file the
// player may not read) is a failed read: the game goes on with the newest backup, and the next
// write keeps it aside as it is and puts a new file, readable again, in its place.
TEST_F(SystemDataTest, ASystemDataThatCannotBeReadIsRecoveredAndKeptAside) {
    const std::string at = SavePath("system.dat");
    const std::string keptAs = SavePath("system.dat.damaged1");
    enum class Kind { Folder, Fifo, Unreadable };
    const struct Case {
        const char* name;
        Kind kind;
    } cases[] = {{"a folder", Kind::Folder},
                 {"a FIFO", Kind::Fifo},
                 {"no read permission", Kind::Unreadable}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The superuser reads any file.
        if (c.kind == Kind::Unreadable && geteuid() == 0) continue;
        std::filesystem::remove_all(m_root + "/save");
        std::filesystem::create_directories(m_root + "/save");
        m_writes = 0;
        for (int run = 0; run < 4; ++run) PlayRun();
        const std::vector<uint8_t> last = ReadBytes(at);
        std::filesystem::remove(at);
        int writer = -1;  // a FIFO with a writer and bytes waiting: its open and read never wait
        switch (c.kind) {
            case Kind::Folder:
                std::filesystem::create_directory(at);
                break;
            case Kind::Fifo:
                ASSERT_EQ(mkfifo(at.c_str(), 0644), 0);
                writer = open(at.c_str(), O_RDWR | O_NONBLOCK);
                ASSERT_GE(writer, 0);
                ASSERT_EQ(write(writer, "abc", 3), 3);
                break;
            case Kind::Unreadable:
                WriteBytes(at, last);
                std::filesystem::permissions(at, std::filesystem::perms::none);
                break;
        }
        m_boxes.clear();
        auto run = NewRun();
        EXPECT_TRUE(run->LoadSystemData());
        EXPECT_EQ(m_boxes, Strings("システムエラー|SystemDataの読み込みが失敗しました\nバックアッ"
                                   "プ「system.da0」を読み込みました"_sj));
        EXPECT_EQ(run->m_sysData.saveLoadPage, 10);
        ASSERT_TRUE(run->SaveSystemData());
        if (writer >= 0) close(writer);
        switch (c.kind) {
            case Kind::Folder:
                EXPECT_TRUE(std::filesystem::is_directory(keptAs));
                break;
            case Kind::Fifo:
                EXPECT_TRUE(std::filesystem::is_fifo(keptAs));
                break;
            case Kind::Unreadable:
                EXPECT_EQ(std::filesystem::status(keptAs).permissions(),
                          std::filesystem::perms::none);
                std::filesystem::permissions(keptAs, std::filesystem::perms::owner_read);
                EXPECT_EQ(ReadBytes(keptAs), last);
                break;
        }
        m_boxes.clear();
        auto next = NewRun();
        EXPECT_TRUE(next->LoadSystemData());
        EXPECT_TRUE(m_boxes.empty());
        EXPECT_EQ(next->m_sysData.saveLoadPage, 10);
    }
}

// A kept name taken by a file or a folder is passed over: the damaged system.dat is kept under
// the next one, whatever the run writes afterwards, and what held the name is left alone.
TEST_F(SystemDataTest, ADamagedFileIsKeptPastANameTakenByAFileOrAFolder) {
    const std::string taken = SavePath("system.dat.damaged1");
    const std::vector<uint8_t> damaged(671, 0x5A);
    const struct Case {
        const char* name;
        bool folder;
    } cases[] = {{"a file", false}, {"a folder", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(taken);
        std::filesystem::remove_all(SavePath("system.dat.damaged2"));
        if (c.folder)
            std::filesystem::create_directory(taken);
        else
            WriteBytes(taken, {1, 2, 3});
        WriteBytes(SavePath("system.dat"), damaged);
        auto run = NewRun();
        EXPECT_FALSE(run->LoadSystemData());
        ASSERT_TRUE(run->SaveSystemData());
        EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged2")), damaged);
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(taken));
        } else {
            EXPECT_EQ(ReadBytes(taken), (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

// A system.dat that grew beyond its format during a run is not copied into a backup.
TEST_F(SystemDataTest, AnOversizedFileIsNeverCopiedIntoTheBackups) {
    m_game->InitSystemData();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(m_game->SaveSystemData());
    const std::vector<uint8_t> da0 = ReadBytes(SavePath("system.da0"));
    WriteSparse(SavePath("system.dat"), uintmax_t{64} << 20);
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_EQ(ReadBytes(SavePath("system.da0")), da0);
    EXPECT_EQ(std::filesystem::file_size(SavePath("system.dat")), 32180u);
}

// What loading does to each stored setting: a value with which the game would compute or index
// beyond its bounds is brought into range; any other value, however odd, comes through loading
// and the next write byte for byte and means what the code reading it makes of it (a switch
// tested against 0 is on with 2 or 3, the second CG table is taken only with 1).
TEST_F(SystemDataTest, OnlySettingsThatWouldDoHarmAreBroughtIntoRange) {
    struct Case {
        const char* field;
        size_t offset;
        size_t width;  // 1 or 4 bytes, little-endian
        int64_t stored;
        int64_t loaded;
    } cases[] = {
        // Kept as stored.
        {"background voice mute", 0x00A, 1, 2, 2},
        {"master volume", 0x00C, 4, -5, -5},
        {"SE volume", 0x018, 4, 150, 150},
        {"voice loop", 0x029, 1, 2, 2},
        {"character mute", 0x02A, 1, 0xFF, 0xFF},
        {"character volume", 0x120, 4, INT32_MAX, INT32_MAX},
        {"read colour", 0x126, 1, 2, 2},
        {"return query", 0x138, 1, 2, 2},
        {"scale mode", 0x140, 1, 2, 2},
        {"screen mode", 0x144, 4, 7, 7},
        {"shadow", 0x148, 1, 3, 3},
        {"font edge", 0x14C, 4, 3, 3},
        {"font edge", 0x14C, 4, -1, -1},
        {"second CG table", 0x154, 4, 2, 2},
        {"unused", 0x158, 4, -12345, -12345},
        {"right click", 0x17C, 4, 9, 9},
        {"finish mode", 0x180, 4, INT32_MIN, INT32_MIN},
        {"count", 0x185, 1, 2, 2},
        {"navigator", 0x188, 4, 13, 13},
        {"computer name's last byte", 0x19B, 1, 'x', 'x'},
        {"save/load page", 0x28C, 4, 25, 25},
        {"last save", 0x298, 4, 500, 500},
        {"next automatic save", 0x29C, 4, 7, 7},
        {"voiced text speed", 0x168, 4, 31, 31},
        {"voiced auto wait", 0x170, 4, INT32_MAX, INT32_MAX},
        // Brought into range.
        {"BGM volume", 0x010, 4, INT32_MAX, 100},
        {"BGM volume", 0x010, 4, -1, 0},
        {"text speed", 0x164, 4, -1, 0},
        {"auto wait", 0x16C, 4, -300, 0},
        {"window opacity", 0x174, 4, INT32_MAX, 100},
        {"window opacity", 0x174, 4, INT32_MIN, 0},
        {"font face's last byte", 0x28B, 1, 'x', 0},
        {"play time", 0x290, 4, -1, 0},
        {"quick-save ring", 0x294, 4, 8, -1},
        {"quick-save ring", 0x294, 4, INT32_MAX, -1},
    };
    auto put = [](uint8_t* at, size_t width, int64_t value) {
        for (size_t i = 0; i < width; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
    };
    // The first byte where two headers differ, or "" where they are the same.
    auto difference = [](const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
        for (size_t i = 0; i < want.size(); ++i)
            if (got[i] != want[i])
                return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) + ", not " +
                       std::to_string(want[i]);
        return std::string();
    };
    SystemDataImage image;
    image.header.size = SystemDataHeader::kSize;
    strcpy(image.header.title, "VARENTIOEX");
    strcpy(image.header.mode, "RETAIN");
    strcpy(image.header.fontFace, "ＭＳ ゴシック"_sj);
    uint8_t base[SystemDataHeader::kSize];
    image.header.Encode(base);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.stored));
        std::vector<uint8_t> stored(base, base + sizeof base);
        put(&stored[c.offset], c.width, c.stored);
        image.header.Decode(stored.data());
        WriteBytes(SavePath("system.dat"), EncodeSystemData(image, 7));
        auto run = NewRun();
        ASSERT_TRUE(run->LoadSystemData());
        std::vector<uint8_t> expected = stored;
        put(&expected[c.offset], c.width, c.loaded);
        std::vector<uint8_t> loaded(SystemDataHeader::kSize);
        run->m_sysData.Encode(loaded.data());
        EXPECT_EQ(difference(loaded, expected), "");

        // Written back as loaded; the play time alone grows by the run.
        ASSERT_TRUE(run->SaveSystemData());
        std::vector<uint8_t> written = Plain(ReadBytes(SavePath("system.dat")));
        written.resize(SystemDataHeader::kSize);
        constexpr size_t kPlayTime = 0x290;
        std::fill_n(written.begin() + kPlayTime, 4, 0);
        std::fill_n(loaded.begin() + kPlayTime, 4, 0);
        EXPECT_EQ(difference(written, loaded), "");
    }
}

// The window opacity as loaded is what the configuration's text sample and the KG view's window
// draw with: a stored extreme shows as the end of the range it passes. (The message window's
// own drawing is checked among the message window's frames.)
TEST_F(SystemDataTest, TheWindowsDrawAStoredOpacityWithinRange) {
    struct Case {
        int32_t stored;
        int sample, kgView;  // alphas of the two
    } cases[] = {
        {INT32_MAX, 256, 255},
        {INT32_MIN, 0, 0},
        {-1, 0, 0},
        {50, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        SystemDataImage image;
        image.header.size = SystemDataHeader::kSize;
        strcpy(image.header.title, "VARENTIOEX");
        strcpy(image.header.mode, "RETAIN");
        image.header.windowOpacity = c.stored;
        WriteBytes(SavePath("system.dat"), EncodeSystemData(image, 7));
        auto run = NewRun();
        ASSERT_TRUE(run->LoadSystemData());

        run->UpdateConfigSample();
        const SpriteSlot* sample = run->GetSprite(1, run->m_configSprites.sample[0]);
        ASSERT_NE(sample, nullptr);
        EXPECT_EQ(sample->alphaFrom, c.sample);
        run->m_kgView.window = true;
        run->BuildKGViewWindow();
        ASSERT_FALSE(run->m_kgView.windowSprites.empty());
        const SpriteSlot* kgView = run->GetSprite(1, run->m_kgView.windowSprites[0].slot);
        ASSERT_NE(kgView, nullptr);
        EXPECT_EQ(kgView->alphaFrom, c.kgView);
    }
}

// Settings in their ranges, at their edges, and whatever is stored in the unused bytes come
// through loading byte for byte.
TEST_F(SystemDataTest, SettingsInRangeLoadUnchanged) {
    SystemDataImage image;
    SystemDataHeader& h = image.header;
    h.size = SystemDataHeader::kSize;
    strcpy(h.title, "VARENTIOEX");
    strcpy(h.mode, "RETAIN");
    strcpy(h.fontFace, "ＭＳ ゴシック"_sj);
    h.mute[0] = 1;
    h.volume[0] = 100;
    h.charaVoiceVolume[7] = 0;
    h.unused124 = h.unused127 = h.unused139 = h.unused13D = 0xA5;
    h.noConfirm[0] = 0x5A;
    h.noConfirm[14] = 1;
    h.screenMode = 2;
    h.fontEdge = 1;
    h.useBmp2 = 1;
    h.unused158 = h.unused15C = h.unused160 = h.unused178 = -12345;
    h.textSpeed[0] = 30;
    h.autoWait[1] = 300;
    h.windowOpacity = 100;
    h.rightClickFunction = 8;
    h.finishMode = 2;
    h.navigator = 12;
    h.saveLoadPage = 19;
    h.playSeconds = INT32_MAX;
    // The save positions: the ends of their rings, none, and new data's automatic slot.
    const int32_t positions[][3] = {{7, 135, 152}, {-1, -1, 136}, {0, 0, 0}};
    for (const auto& p : positions) {
        h.quickSaveRing = p[0];
        h.lastSaveSlot = p[1];
        h.nextAutoSaveSlot = p[2];
        uint8_t stored[SystemDataHeader::kSize];
        h.Encode(stored);
        WriteBytes(SavePath("system.dat"), EncodeSystemData(image, 7));
        auto run = NewRun();
        ASSERT_TRUE(run->LoadSystemData());
        uint8_t loaded[SystemDataHeader::kSize];
        run->m_sysData.Encode(loaded);
        EXPECT_EQ(std::vector<uint8_t>(loaded, loaded + sizeof loaded),
                  std::vector<uint8_t>(stored, stored + sizeof stored))
            << p[0];
    }
}
