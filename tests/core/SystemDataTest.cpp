#include <sys/wait.h>

#include "CoreFixture.h"
#include "Strings.h"
#include "engine/ByteReader.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "platform/File.h"
#include "platform/IniFile.h"
#include "platform/StagedFile.h"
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
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            platform::SetCrashPointForTest(step);
            _exit(m_game->SaveSystemData() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        completed = WIFEXITED(status);
        if (completed) {
            EXPECT_EQ(WEXITSTATUS(status), 0);
        } else {
            ASSERT_TRUE(WIFSIGNALED(status));
            EXPECT_EQ(WTERMSIG(status), SIGKILL);
        }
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
    // Another game's file is no damage: in a run of its own, start-up writes right after and
    // the foreign file becomes the newest backup.
    WriteBytes(SavePath("system.dat"), ValidFile("OTHERGAME"));
    m_game = NewRun();
    m_game->LoadSystemData();
    ASSERT_TRUE(m_game->SaveSystemData());
    EXPECT_EQ(ReadBytes(SavePath("system.da0")), ValidFile("OTHERGAME"));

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

// A damaged system.dat never takes the place of a backup: the backups and the copy of the last
// good start keep the player's data through every write of the run, and the damaged file is
// kept under a name of its own, an earlier one never replaced.
TEST_F(SystemDataTest, ADamagedFileIsKeptAsideAndNeverPushesOutABackup) {
    m_game->InitSystemData();
    m_game->m_sysData.volume[1] = 42;
    for (int i = 0; i < 11; ++i) {
        m_game->m_sysData.saveLoadPage = i;
        ASSERT_TRUE(m_game->SaveSystemData());
    }
    ASSERT_TRUE(NewRun()->LoadSystemData());
    const std::vector<std::string> kept = {"system.da0", "system.da1", "system.da2", "system.da3",
                                           "system.da4", "system.da5", "system.da6", "system.da7",
                                           "system.da8", "system.da9", "system.da_"};
    auto backups = [&] {
        std::vector<std::vector<uint8_t>> files;
        for (const std::string& name : kept) files.push_back(ReadBytes(SavePath(name)));
        return files;
    };
    const std::vector<std::vector<uint8_t>> before = backups();
    for (const auto& file : before) ASSERT_EQ(file.size(), 32180u);

    std::vector<uint8_t> oldHeader = Plain(ValidFile());
    oldHeader[0] = 100;
    oldHeader[1] = 0;
    const uint32_t block = static_cast<uint32_t>(oldHeader.size() - 100);
    for (int i = 0; i < 4; ++i) oldHeader[100 + i] = static_cast<uint8_t>(block >> (8 * i));
    const uintmax_t kHuge = uintmax_t{64} << 20;  // far beyond what the format holds
    struct Case {
        const char* name;
        std::vector<uint8_t> file;  // empty: kHuge bytes, never read
        std::string box;
    } cases[] = {
        {"671 bytes", std::vector<uint8_t>(671, 0x5A), "システムエラー|SystemDataが異常です"_sj},
        {"larger than the format holds", {}, "システムエラー|SystemDataが異常です"_sj},
        {"old header", Scrambled(oldHeader), "システムエラー|SystemDataのバージョンが違います"_sj},
    };
    for (size_t c = 0; c < std::size(cases); ++c) {
        SCOPED_TRACE(cases[c].name);
        const std::string at = SavePath("system.dat");
        if (cases[c].file.empty())
            WriteSparse(at, kHuge);
        else
            WriteBytes(at, cases[c].file);
        auto run = NewRun();
        m_boxes.clear();
        EXPECT_FALSE(run->LoadSystemData());
        EXPECT_EQ(m_boxes, std::vector<std::string>{cases[c].box});
        EXPECT_EQ(run->m_sysData.volume[1], 10);
        // Start-up, scene starts and the exit write many times in one run.
        for (int i = 0; i < 12; ++i) ASSERT_TRUE(run->SaveSystemData());
        EXPECT_EQ(backups(), before);
        SystemDataImage written;
        ASSERT_EQ(DecodeSystemData(ReadBytes(at), "VARENTIOEX", "RETAIN", written),
                  SystemDataStatus::Ok);
        EXPECT_EQ(written.header.volume[1], 10);

        const std::string keptAs = SavePath("system.dat.damaged" + std::to_string(c + 1));
        if (cases[c].file.empty())
            EXPECT_EQ(std::filesystem::file_size(keptAs), kHuge);
        else
            EXPECT_EQ(ReadBytes(keptAs), cases[c].file);
    }
    EXPECT_EQ(ReadBytes(SavePath("system.dat.damaged1")), cases[0].file);
    EXPECT_FALSE(std::filesystem::exists(SavePath("system.dat.damaged4")));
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

// Every setting a file can hold comes out of loading in the range the game computes with, and
// the screens that compute with the window opacity, the speeds and the waits draw with it.
TEST_F(SystemDataTest, StoredSettingsAreBroughtIntoRangeWhenLoaded) {
    for (const int32_t extreme : {INT32_MAX, INT32_MIN, -1}) {
        SCOPED_TRACE(extreme);
        SystemDataImage image;
        SystemDataHeader& h = image.header;
        h.size = SystemDataHeader::kSize;
        strcpy(h.title, "VARENTIOEX");
        strcpy(h.mode, "RETAIN");
        for (int32_t* v : {&h.screenMode,
                           &h.fontEdge,
                           &h.useBmp2,
                           &h.unused158,
                           &h.unused178,
                           &h.textSpeed[0],
                           &h.textSpeed[1],
                           &h.autoWait[0],
                           &h.autoWait[1],
                           &h.windowOpacity,
                           &h.rightClickFunction,
                           &h.finishMode,
                           &h.navigator,
                           &h.saveLoadPage,
                           &h.playSeconds,
                           &h.quickSaveRing,
                           &h.lastSaveSlot,
                           &h.nextAutoSaveSlot,
                           &h.volume[3],
                           &h.charaVoiceVolume[49]})
            *v = extreme;
        const uint8_t byte = static_cast<uint8_t>(extreme);  // 0xFF or 0x00
        const uint8_t set = byte != 0 ? byte : 2;
        for (uint8_t* v :
             {&h.mute[6], &h.voiceLoop, &h.charaVoiceMute[0], &h.readColour, &h.noConfirm[0],
              &h.noConfirm[14], &h.unused139, &h.scaleMode, &h.fontShadow, &h.showCount})
            *v = set;
        memset(h.computerName, 'x', sizeof h.computerName);
        memset(h.userName, 'x', sizeof h.userName);
        memset(h.dataVersion, 'x', sizeof h.dataVersion);
        memset(h.fontFace, 'x', sizeof h.fontFace);
        WriteBytes(SavePath("system.dat"), EncodeSystemData(image, 7));

        auto run = NewRun();
        ASSERT_TRUE(run->LoadSystemData());
        const SystemDataHeader& got = run->m_sysData;
        struct Range {
            const char* name;
            int32_t value, low, high;
        } ranges[] = {
            {"screen mode", got.screenMode, 0, 2},
            {"font edge", got.fontEdge, 0, 1},
            {"second CG table", got.useBmp2, 0, 1},
            {"text speed 0", got.textSpeed[0], 0, 30},
            {"text speed 1", got.textSpeed[1], 0, 30},
            {"auto wait 0", got.autoWait[0], 0, 300},
            {"auto wait 1", got.autoWait[1], 0, 300},
            {"window opacity", got.windowOpacity, 0, 100},
            {"right click", got.rightClickFunction, 0, 8},
            {"finish mode", got.finishMode, 0, 2},
            {"navigator", got.navigator, 0, 12},
            {"save/load page", got.saveLoadPage, 0, 19},
            {"play seconds", got.playSeconds, 0, INT32_MAX},
            {"quick-save ring", got.quickSaveRing, -1, 7},
            {"last save", got.lastSaveSlot, -1, 135},
            {"SE volume", got.volume[3], 0, 100},
            {"character volume", got.charaVoiceVolume[49], 0, 100},
            {"background voice mute", got.mute[6], 0, 1},
            {"voice loop", got.voiceLoop, 0, 1},
            {"character mute", got.charaVoiceMute[0], 0, 1},
            {"read colour", got.readColour, 0, 1},
            {"return query", got.noConfirm[14], 0, 1},
            {"scale mode", got.scaleMode, 0, 1},
            {"shadow", got.fontShadow, 0, 1},
            {"count", got.showCount, 0, 1},
        };
        for (const Range& r : ranges) {
            EXPECT_GE(r.value, r.low) << r.name;
            EXPECT_LE(r.value, r.high) << r.name;
        }
        EXPECT_TRUE(got.nextAutoSaveSlot == 0 ||
                    (got.nextAutoSaveSlot >= 136 && got.nextAutoSaveSlot <= 152))
            << got.nextAutoSaveSlot;
        // A stored switch is on whatever its nonzero value.
        EXPECT_EQ(got.readColour, 1);
        // Every text ends within its field.
        for (auto [text, size] : {std::pair<const char*, size_t>{got.computerName, 16},
                                  {got.userName, 16},
                                  {got.dataVersion, 64},
                                  {got.fontFace, 32}})
            EXPECT_EQ(strnlen(text, size), size - 1);
        // What no setting uses is kept as stored.
        EXPECT_EQ(got.unused158, extreme);
        EXPECT_EQ(got.unused178, extreme);
        EXPECT_EQ(got.unused139, set);
        EXPECT_EQ(got.noConfirm[0], set);

        // The window, the configuration's text sample and the KG view's window with it.
        run->m_renderMessage.frameShown = 1;
        run->DrawMessageWindow();
        run->UpdateConfigSample();
        run->m_kgView.window = true;
        run->BuildKGViewWindow();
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
