#include <sys/prctl.h>

#include <functional>

#include "CoreFixture.h"
#include "Strings.h"
#include "engine/ByteReader.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/ProcessEnd.h"
#include "platform/StagedFile.h"
#include "platform/Termination.h"

namespace {

class SaveDataTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        m_game->InitSystemData();
        m_game->ResetGameState();
    }
    // Saves the current state into the slot with a comment naming it.
    bool Save(int slot, const char* file = nullptr) {
        SaveRecord r;
        m_game->RecordPlayState(r);
        r.SetComment(("slot " + std::to_string(slot)).c_str());
        r.sceneKey[0] = slot;
        return m_game->WriteSaveRecord(slot, r, file);
    }
    uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
        return ByteReader::LoadU32LE(&b[at]);
    }
    uint16_t DirAt(const std::vector<uint8_t>& b, int i) {
        return ByteReader::LoadU16LE(&b[12 + 2 * i]);
    }
    std::string CommentOf(int slot) {
        SaveRecord r;
        EXPECT_TRUE(m_game->ReadSaveRecord(slot, nullptr, r));
        return r.comment;
    }
    // Saves the current state into the slot with the given save time and play time.
    void SaveAt(int slot, SystemTime time, int32_t playSeconds) {
        SaveRecord r;
        m_game->RecordPlayState(r);
        r.time = time;
        r.playSeconds = playSeconds;
        r.SetComment(("slot " + std::to_string(slot)).c_str());
        ASSERT_TRUE(m_game->WriteSaveRecord(slot, r, nullptr));
    }
    // The slots the slot information shows.
    std::vector<int> Listed() const {
        std::vector<int> slots;
        for (int slot = 0; slot < kSaveSlotCount; ++slot)
            if (m_game->m_slotInfo[slot].present) slots.push_back(slot);
        return slots;
    }
    static std::vector<uint8_t> Record(const std::vector<uint8_t>& file, uint32_t index) {
        const auto at = file.begin() + 332 + 4384 * static_cast<ptrdiff_t>(index);
        return std::vector<uint8_t>(at, at + 4384);
    }
    void Thumb(int slot) {
        uint32_t pixels[16 * 9];
        for (uint32_t& p : pixels) p = 0x204080u + static_cast<uint32_t>(slot);
        std::filesystem::current_path(m_root + "/save");
        ASSERT_TRUE(WriteThumbnailFile(slot, pixels, 16, 9));
        std::filesystem::current_path(m_root + "/install");
    }
};

// A copy of `file` with `bytes` written over it at `at`.
std::vector<uint8_t> Patched(std::vector<uint8_t> file, size_t at,
                             const std::vector<uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<ptrdiff_t>(at));
    return file;
}

}  // namespace

TEST(SaveRecordLayout, FieldsAndRoundTrip) {
    SaveRecord r;
    r.time.year = 2026;
    r.calendarDate = 0x0123;
    r.SetComment("c");
    r.lock = 1;
    r.registers.bgCg = 0x11;
    r.registers.kgFlags[5] = 0x22;
    r.registers.fcgParam = 0x33;
    r.sceneKey[2] = 0x44;
    r.commandPosition = 0x55;
    r.decorations[5][23] = 0x66;
    r.flags[999] = 0x77;
    uint8_t bytes[kSaveRecordSize];
    r.Encode(bytes);
    const std::pair<size_t, uint8_t> at[] = {
        {0x000, 0x1C}, {0x004, 0xEA}, {0x014, 0x23}, {0x01C, 'c'},  {0x044, 1},    {0x048, 0x11},
        {0x0C0, 0x22}, {0x0D8, 0x33}, {0x0E4, 0x44}, {0x0E8, 0x55}, {0x17B, 0x66}, {0x1118, 0x77}};
    for (auto [offset, value] : at) EXPECT_EQ(bytes[offset], value) << std::hex << offset;
    SaveRecord back;
    back.Decode(bytes);
    uint8_t again[kSaveRecordSize];
    back.Encode(again);
    EXPECT_EQ(memcmp(bytes, again, kSaveRecordSize), 0);

    // 39 bytes at most, and a double-byte character is never cut in half.
    std::string text(38, 'a');
    r.SetComment((text + "あ"_sj).c_str());
    EXPECT_EQ(std::string(r.comment), text);
    r.SetComment(std::string(50, 'b').c_str());
    EXPECT_EQ(std::string(r.comment), std::string(39, 'b'));
}

TEST_F(SaveDataTest, FirstSaveCreatesTheFileAndSavingAgainKeepsTheRecord) {
    m_game->m_state.display.bgm = 12;
    m_game->SPTSetFlagValue(21, 4);
    m_game->SPTSetFlagValue(22, 17);
    m_game->SPTSetFlagValue(50, 8);
    ASSERT_TRUE(Save(5));
    EXPECT_TRUE(CwdIsInstallFolder());
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    ASSERT_EQ(file.size(), 332u + 4384u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "MOCL");
    EXPECT_EQ(U32At(file, 4), 1u);
    EXPECT_EQ(U32At(file, 8), 4384u);
    EXPECT_EQ(DirAt(file, 0), 5);
    const SaveSlotInfo& info = m_game->m_slotInfo[5];
    EXPECT_EQ(info.present, 1);
    EXPECT_EQ(info.calendarDate, 417);
    EXPECT_EQ(info.flag50, 8);
    EXPECT_STREQ(info.comment, "slot 5");
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, 5);

    ASSERT_TRUE(Save(140));  // the automatic-save ring is no manual save
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, 5);
    m_game->m_state.display.bgm = 13;
    ASSERT_TRUE(Save(5));
    file = ReadBytes(SavePath("gamesave.sav"));
    EXPECT_EQ(U32At(file, 4), 2u);
    EXPECT_EQ(DirAt(file, 0), 5);
    EXPECT_EQ(DirAt(file, 1), 140);
    SaveRecord r;
    ASSERT_TRUE(m_game->ReadSaveRecord(5, nullptr, r));
    EXPECT_EQ(r.registers.bgm, 13);
    EXPECT_FALSE(Save(160));
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SaveDataTest, RecordKeepsTheStateAndRestoresAllButPersistentFlags) {
    GameState::DisplayRegisters& s = m_game->m_state.display;
    s.bgCg = 321;
    s.kgNo[2] = 44;
    s.charaId[2] = 3;
    s.charaId[4] = 9;  // stored as -1: no KG there
    s.drawOrder[0] = 2;
    s.kgFlags[2] = 2;
    s.fcg = 6;
    m_game->SPTSetFlagValue(3, 33);  // persistent
    m_game->SPTSetFlagValue(30, 100);
    ASSERT_TRUE(Save(0));
    SaveRecord r;
    ASSERT_TRUE(m_game->ReadSaveRecord(0, nullptr, r));
    EXPECT_EQ(r.registers.bgCg, 321);
    EXPECT_EQ(r.registers.kgNo[2], 44);
    EXPECT_EQ(r.registers.charaId[2], 3);
    EXPECT_EQ(r.registers.charaId[4], -1);
    EXPECT_EQ(r.registers.positionSpare[0], -1);
    EXPECT_EQ(r.flags[3], 33);
    EXPECT_EQ(r.sceneKey[0], 0);

    m_game->ResetGameState();
    m_game->SPTSetFlagValue(3, 1);
    m_game->SPTSetFlagValue(30, 0);
    m_game->RestoreSaveRegisters(r);
    EXPECT_EQ(s.bgCg, 321);
    EXPECT_EQ(s.fcg, 6);
    EXPECT_EQ(m_game->SPTGetFlagValue(30), 100);
    EXPECT_EQ(m_game->SPTGetFlagValue(3), 1);
}

TEST_F(SaveDataTest, DeleteMovesTheLastRecordAndSparesLockedSlots) {
    for (int slot : {1, 2, 3}) {
        ASSERT_TRUE(Save(slot));
        Thumb(slot);
    }
    size_t length = ReadBytes(SavePath("gamesave.sav")).size();
    ASSERT_TRUE(m_game->DeleteSaveSlot(1));
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    EXPECT_EQ(file.size(), length);
    EXPECT_EQ(U32At(file, 4), 2u);
    EXPECT_EQ(DirAt(file, 0), 3);
    EXPECT_EQ(CommentOf(3), "slot 3");
    EXPECT_EQ(m_game->m_slotInfo[1].present, 0);
    EXPECT_FALSE(std::filesystem::exists(SavePath("thumb001.thm")));
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, 3);

    m_game->m_slotInfo[2].locked = 1;
    EXPECT_FALSE(m_game->DeleteSaveSlot(2));
    EXPECT_FALSE(m_game->DeleteSaveSlot(1));  // absent
    EXPECT_TRUE(m_boxes.empty());
    ASSERT_TRUE(m_game->DeleteSaveSlot(3));  // the last record: nothing moves
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, -1);
    EXPECT_EQ(CommentOf(2), "slot 2");
}

TEST_F(SaveDataTest, CopyAndLock) {
    ASSERT_TRUE(Save(7));
    Thumb(7);
    ASSERT_TRUE(m_game->CopySaveSlot(7, 7));  // rewrites the same record
    EXPECT_EQ(U32At(ReadBytes(SavePath("gamesave.sav")), 4), 1u);
    ASSERT_TRUE(m_game->CopySaveSlot(7, 9));
    EXPECT_EQ(CommentOf(9), "slot 7");
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, 9);
    EXPECT_STREQ(m_game->m_slotInfo[9].comment, "slot 7");
    EXPECT_EQ(ReadBytes(SavePath("thumb009.thm")), ReadBytes(SavePath("thumb007.thm")));
    EXPECT_FALSE(m_game->CopySaveSlot(7, 160));
    EXPECT_FALSE(m_game->CopySaveSlot(8, 1));  // nothing in slot 8
    EXPECT_EQ(m_boxes.size(), 1u);

    std::vector<uint8_t> before = ReadBytes(SavePath("gamesave.sav"));
    m_game->m_slotInfo[9].locked = 1;
    ASSERT_TRUE(m_game->WriteSaveSlotLock(9));
    std::vector<uint8_t> after = ReadBytes(SavePath("gamesave.sav"));
    SaveRecord r;
    ASSERT_TRUE(m_game->ReadSaveRecord(9, nullptr, r));
    EXPECT_EQ(r.lock, 1);
    // Same seed, so only the scrambled lock byte of record 1 differs.
    size_t differing = 0;
    for (size_t i = 0; i < before.size(); ++i) differing += before[i] != after[i];
    EXPECT_EQ(differing, 1u);
    EXPECT_NE(before[332 + 4384 + SaveRecord::kLockOffset],
              after[332 + 4384 + SaveRecord::kLockOffset]);
    // Saving over a locked slot keeps it locked.
    ASSERT_TRUE(Save(9));
    ASSERT_TRUE(m_game->ReadSaveRecord(9, nullptr, r));
    EXPECT_EQ(r.lock, 1);
    EXPECT_EQ(m_game->m_slotInfo[9].locked, 1);
}

TEST_F(SaveDataTest, SlotListFromTheFile) {
    m_game->SPTSetFlagValue(21, 12);
    m_game->SPTSetFlagValue(22, 24);
    m_game->SPTSetFlagValue(50, 3);
    ASSERT_TRUE(Save(4));
    m_game->SPTSetFlagValue(21, 1);
    m_game->SPTSetFlagValue(50, 0);
    for (SaveSlotInfo& info : m_game->m_slotInfo) info = SaveSlotInfo();
    ASSERT_TRUE(m_game->ReadSaveSlotInfo());
    EXPECT_TRUE(CwdIsInstallFolder());
    EXPECT_EQ(m_game->m_slotInfo[4].present, 1);
    EXPECT_EQ(m_game->m_slotInfo[4].calendarDate, 1224);
    EXPECT_EQ(m_game->m_slotInfo[4].flag50, 3);
    EXPECT_EQ(m_game->m_slotInfo[3].present, 0);
    EXPECT_EQ(m_game->SPTGetFlagValue(21), 1);  // the live flags are back
    EXPECT_EQ(m_game->SPTGetFlagValue(50), 0);

    std::filesystem::remove(SavePath("gamesave.sav"));
    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(m_game->m_slotInfo[4].present, 0);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SaveDataTest, CalendarDateAndPlayTimeStayWithinAnIntWhateverTheDataHolds) {
    // The calendar flags may hold anything a script or a record put there, the stored play time
    // anything system.dat held.
    struct Case {
        int32_t month, day, date;
    } cases[] = {
        {12, 24, 1224},
        {INT32_MAX, 0, INT32_MAX},
        {21474836, 48, INT32_MAX},
        {-21474836, -48, INT32_MIN},
        {INT32_MIN, -1, INT32_MIN},
    };
    m_game->m_sysData.playSeconds = INT32_MAX;
    EXPECT_EQ(m_game->BuildSystemDataImage().header.playSeconds, INT32_MAX);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month);
        m_game->SPTSetFlagValue(21, c.month);
        m_game->SPTSetFlagValue(22, c.day);
        SaveRecord r;
        m_game->RecordPlayState(r);
        EXPECT_EQ(r.calendarDate, c.date);
        EXPECT_EQ(r.playSeconds, INT32_MAX);
        ASSERT_TRUE(m_game->WriteSaveRecord(4, r, nullptr));
        // The slot list takes the date from the record's own flags.
        m_game->SPTSetFlagValue(21, 1);
        ASSERT_TRUE(m_game->ReadSaveSlotInfo());
        EXPECT_EQ(m_game->m_slotInfo[4].calendarDate, c.date);
    }
}

TEST_F(SaveDataTest, DamagedFilesGiveTheMessageNeverARead) {
    ASSERT_TRUE(Save(0));
    ASSERT_TRUE(Save(1));
    const std::vector<uint8_t> good = ReadBytes(SavePath("gamesave.sav"));
    auto with = [&](size_t at, const std::vector<uint8_t>& bytes) {
        return Patched(good, at, bytes);
    };
    const std::string opened = "システムエラー|セーブデータ(gamesave.sav)が開けませんでした"_sj;
    const std::string damaged = "システムエラー|セーブデータ(gamesave.sav)が異常です"_sj;
    // A damaged record is named by its page and row on the save screen.
    const std::string slot1 = damaged + "\n読み込めないデータ: 1ページの2番"_sj;
    const std::string slot9 = damaged + "\n読み込めないデータ: 2ページの2番"_sj;
    std::vector<uint8_t> pastTheEnd = with(4, {3, 0, 0, 0});
    pastTheEnd[12 + 4] = 9;  // record 2, which the file does not hold, is slot 9
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string box;
        int slot = 1;
    } cases[] = {
        {"count 161", with(4, {161, 0, 0, 0}), damaged},
        {"slot 160", with(14, {160, 0}), damaged},
        {"wrong magic", with(0, {'X'}), damaged},
        {"record size", with(8, {0x21, 0x11, 0, 0}), damaged},
        {"count past the end", pastTheEnd, slot9, 9},
        {"truncated record", std::vector<uint8_t>(good.begin(), good.end() - 1), slot1},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), damaged},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 12), damaged},
        // Flipped, not overwritten: the scrambled byte may already hold any value.
        {"scrambled size field", with(332 + 4384, {static_cast<uint8_t>(good[332 + 4384] ^ 0x55)}),
         slot1},
    };
    for (const Case& c : cases) {
        WriteBytes(SavePath("gamesave.sav"), c.file);
        m_boxes.clear();
        m_game->m_damagedSlotsReported.reset();  // each case is a damage not told before
        EXPECT_FALSE(m_game->ReadSaveSlotInfo()) << c.name;
        EXPECT_EQ(m_boxes, std::vector<std::string>{c.box}) << c.name;
        m_boxes.clear();
        SaveRecord r;
        EXPECT_FALSE(m_game->ReadSaveRecord(c.slot, nullptr, r)) << c.name;
        EXPECT_EQ(m_boxes.size(), 1u) << c.name;
        EXPECT_TRUE(CwdIsInstallFolder());
    }
    WriteBytes(SavePath("gamesave.sav"), std::vector<uint8_t>(good.begin(), good.begin() + 100));
    m_boxes.clear();
    EXPECT_FALSE(m_game->WriteSaveSlotLock(0));
    EXPECT_EQ(m_boxes, std::vector<std::string>{damaged});

    std::filesystem::remove(SavePath("gamesave.sav"));
    m_boxes.clear();
    SaveRecord r;
    EXPECT_FALSE(m_game->ReadSaveRecord(0, nullptr, r));
    EXPECT_EQ(m_boxes, std::vector<std::string>{opened});
}

// A file cut to half its size: the slots whose records survive are listed, the others are named
// once, and saves made afterwards (appended behind the lost records) are listed too.
TEST_F(SaveDataTest, ADamagedRecordCostsThatSlotOnly) {
    for (int slot = 0; slot < 6; ++slot) ASSERT_TRUE(Save(slot));
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    file.resize(file.size() / 2);  // records 0 and 1 whole, 2 cut, 3 to 5 gone
    WriteBytes(SavePath("gamesave.sav"), file);
    const std::string told =
        "システムエラー|セーブデータ(gamesave.sav)が異常です\n読み込めないデータ: "
        "1ページの3番、1ページの4番、1ページの5番、1ページの6番"_sj;

    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1}));
    EXPECT_EQ(m_boxes, std::vector<std::string>{told});

    // The automatic save goes in behind the lost records, and the list shows it; the damage
    // already told is not told again however often the screen reads the list.
    m_boxes.clear();
    ASSERT_TRUE(Save(137));
    for (int visit = 0; visit < 3; ++visit) {
        EXPECT_FALSE(m_game->ReadSaveSlotInfo());
        EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 137}));
    }
    EXPECT_EQ(CommentOf(137), "slot 137");
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();

    // Saving into a damaged slot repairs it; a new damage is told again.
    for (int slot : {2, 3, 4, 5}) ASSERT_TRUE(Save(slot));
    EXPECT_TRUE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 2, 3, 4, 5, 137}));
    file = ReadBytes(SavePath("gamesave.sav"));
    file[332 + 4384] ^= 0x55;  // the size field of slot 1's record
    WriteBytes(SavePath("gamesave.sav"), file);
    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), (std::vector<int>{0, 2, 3, 4, 5, 137}));
    EXPECT_EQ(m_boxes,
              Strings("システムエラー|セーブデータ(gamesave.sav)が異常です\n読み込めないデータ: "
                      "1ページの2番"_sj));
}

// A directory entry naming no slot costs its own record only: the other records are listed,
// loaded, locked, copied and deleted, saves go on, and the record stays in the file as it was,
// also when a delete moves it into a gap.
TEST_F(SaveDataTest, ABadDirectoryEntryCostsItsOwnRecordOnly) {
    for (int slot : {0, 1, 2, 3}) ASSERT_TRUE(Save(slot));
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    file[12 + 2 * 3] = 0x34;  // record 3 names slot 0x1234
    file[12 + 2 * 3 + 1] = 0x12;
    WriteBytes(SavePath("gamesave.sav"), file);
    const std::vector<uint8_t> unslotted = Record(file, 3);

    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(m_boxes, Strings("システムエラー|セーブデータ(gamesave.sav)が異常です"_sj));
    m_boxes.clear();
    EXPECT_FALSE(m_game->ReadSaveSlotInfo());  // told once
    EXPECT_EQ(CommentOf(2), "slot 2");

    // The last record, the unslotted one, moves into the gap of slot 1 with its entry.
    ASSERT_TRUE(m_game->DeleteSaveSlot(1));
    file = ReadBytes(SavePath("gamesave.sav"));
    EXPECT_EQ(U32At(file, 4), 3u);
    EXPECT_EQ(DirAt(file, 1), 0x1234);
    EXPECT_EQ(Record(file, 1), unslotted);

    ASSERT_TRUE(Save(7));
    m_game->m_slotInfo[0].locked = 1;
    ASSERT_TRUE(m_game->WriteSaveSlotLock(0));
    ASSERT_TRUE(m_game->CopySaveSlot(2, 9));
    file = ReadBytes(SavePath("gamesave.sav"));
    EXPECT_EQ(U32At(file, 4), 5u);
    EXPECT_EQ(DirAt(file, 1), 0x1234);
    EXPECT_EQ(Record(file, 1), unslotted);
    EXPECT_EQ(CommentOf(7), "slot 7");
    EXPECT_EQ(CommentOf(9), "slot 2");
    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), (std::vector<int>{0, 2, 7, 9}));
    EXPECT_EQ(m_game->m_slotInfo[0].locked, 1);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front();
}

// A file whose header cannot be read would refuse every save for ever. The list and the loads
// report it as damaged; a save keeps it beside the new file under a name of its own, never over
// one kept before, starts a new file and says so once.
TEST_F(SaveDataTest, ASaveKeepsAFileWithAnUnreadableHeaderAsideAndStartsAnew) {
    ASSERT_TRUE(Save(0));
    ASSERT_TRUE(Save(1));
    const std::vector<uint8_t> good = ReadBytes(SavePath("gamesave.sav"));
    auto with = [&](size_t at, const std::vector<uint8_t>& bytes) {
        return Patched(good, at, bytes);
    };
    std::vector<uint8_t> oversized = good;
    oversized.resize(332 + 160 * 4384 + 1);
    const struct Case {
        const char* name;
        std::vector<uint8_t> file;
    } cases[] = {
        {"zeroed header", with(0, std::vector<uint8_t>(12))},
        {"wrong magic", with(0, {'X'})},
        {"record size", with(8, {0x21, 0x11, 0, 0})},
        {"count 161", with(4, {161, 0, 0, 0})},
        {"shorter than the directory", std::vector<uint8_t>(good.begin(), good.begin() + 331)},
        {"empty", {}},
        {"longer than 160 records", oversized},
    };
    constexpr auto& damaged = "システムエラー|セーブデータ(gamesave.sav)が異常です"_sj;
    auto keptBox = [&](const std::string& kept) {
        return std::string(damaged) + "\n異常なファイルはセーブフォルダに「"_sj + kept +
               "」として残し、新しいファイルにセーブしました"_sj;
    };
    int kept = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(SavePath("gamesave.sav"), c.file);
        m_boxes.clear();
        EXPECT_FALSE(m_game->ReadSaveSlotInfo());
        SaveRecord r;
        EXPECT_FALSE(m_game->ReadSaveRecord(0, nullptr, r));
        EXPECT_EQ(m_boxes, Strings(damaged, damaged));

        m_boxes.clear();
        m_game->m_slotInfo[0].present = 1;  // as an earlier list showed it
        m_game->m_sysData.quickSaveRing = 3;
        m_game->m_sysData.lastSaveSlot = 0;
        ASSERT_TRUE(Save(140));
        const std::string name = "gamesave.sav.damaged" + std::to_string(++kept);
        EXPECT_EQ(m_boxes, Strings(keptBox(name)));
        EXPECT_EQ(ReadBytes(SavePath(name)), c.file);
        std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
        EXPECT_EQ(file.size(), 332u + 4384u);
        EXPECT_EQ(U32At(file, 4), 1u);
        EXPECT_EQ(DirAt(file, 0), 140);
        // Nothing in memory points into the kept file.
        EXPECT_EQ(Listed(), std::vector<int>{140});
        EXPECT_EQ(m_game->m_sysData.quickSaveRing, -1);
        EXPECT_EQ(m_game->m_sysData.lastSaveSlot, -1);

        m_boxes.clear();
        ASSERT_TRUE(Save(2));
        EXPECT_TRUE(m_game->ReadSaveSlotInfo());
        EXPECT_EQ(Listed(), (std::vector<int>{2, 140}));
        EXPECT_TRUE(m_boxes.empty());
    }
    for (int n = 1; n <= kept; ++n) {
        EXPECT_EQ(ReadBytes(SavePath("gamesave.sav.damaged" + std::to_string(n))),
                  cases[n - 1].file)
            << n;
    }

    // A quick save the same way; the ring goes on from the slot it wrote.
    const std::vector<uint8_t> zeroed = cases[0].file;
    WriteBytes(SavePath("gamesave.sav"), zeroed);
    m_boxes.clear();
    m_game->m_sysData.quickSaveRing = 4;
    ASSERT_TRUE(m_game->WriteQuickSave());
    EXPECT_EQ(m_boxes, Strings(keptBox("gamesave.sav.damaged" + std::to_string(++kept))));
    EXPECT_EQ(m_game->m_sysData.quickSaveRing, 5);
    EXPECT_EQ(m_game->QuickLoadSlot(), 157);

    // A return-point file the same way, leaving gamesave.sav and the slot list alone.
    const std::vector<uint8_t> saveFile = ReadBytes(SavePath("gamesave.sav"));
    WriteBytes(SavePath("rs0000abcd.dat"), zeroed);
    m_boxes.clear();
    ASSERT_TRUE(Save(3, "rs0000abcd.dat"));
    EXPECT_EQ(m_boxes, Strings(keptBox("rs0000abcd.dat.damaged1")));
    EXPECT_EQ(ReadBytes(SavePath("rs0000abcd.dat.damaged1")), zeroed);
    SaveRecord r;
    ASSERT_TRUE(m_game->ReadSaveRecord(3, "rs0000abcd.dat", r));
    EXPECT_STREQ(r.comment, "slot 3");
    EXPECT_EQ(ReadBytes(SavePath("gamesave.sav")), saveFile);
    EXPECT_EQ(Listed(), std::vector<int>{157});
    EXPECT_TRUE(CwdIsInstallFolder());
}

// A damaged gamesave.sav on a file system without hard links (FAT, exFAT), with the save that
// replaces it killed at any step: gamesave.sav is the damaged file or the whole new one, the
// damaged file is there or under its kept name, and nothing half written stays.
TEST_F(SaveDataTest, AReplacementWithoutHardLinksLosesNothingAtAnyStep) {
    ASSERT_TRUE(Save(0));
    std::vector<uint8_t> cut = ReadBytes(SavePath("gamesave.sav"));
    cut.resize(200);
    const std::string folder = m_root + "/save";
    for (bool exchange : {true, false}) {
        SCOPED_TRACE(exchange ? "with the exchange of names" : "without the exchange of names");
        bool completed = false;
        for (int step = 1; step < 100 && !completed; ++step) {
            SCOPED_TRACE(step);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            WriteBytes(SavePath("gamesave.sav"), cut);
            completed = RunsToItsEnd(step, [&] {
                platform::SetFileSystemForTest(false, exchange);
                return Save(140);
            });

            platform::RemoveStaleStagedFiles(folder);
            EXPECT_TRUE(platform::FindFiles(folder, ".*").empty());
            const bool replaced = ReadBytes(SavePath("gamesave.sav")) != cut;
            if (replaced) {
                EXPECT_EQ(ReadBytes(SavePath("gamesave.sav.damaged1")), cut);
            }
            EXPECT_TRUE(replaced || !completed);
            m_boxes.clear();
            EXPECT_EQ(m_game->ReadSaveSlotInfo(), replaced);
            EXPECT_EQ(Listed(), replaced ? std::vector<int>{140} : std::vector<int>{});
            EXPECT_EQ(m_boxes.size(), replaced ? 0u : 1u);
        }
        EXPECT_TRUE(completed);
    }
}

// A file that cannot be written (a full disk, a read-only folder) is told as a file that cannot
// be opened, not as damaged data, and stays as it was; also when a damaged file was to be kept
// aside, which then is not.
TEST_F(SaveDataTest, AFileThatCannotBeWrittenIsNotCalledDamaged) {
    ASSERT_TRUE(Save(1));
    ASSERT_TRUE(Save(2));
    ASSERT_TRUE(m_game->ReadSaveSlotInfo());
    const std::vector<uint8_t> good = ReadBytes(SavePath("gamesave.sav"));
    const struct Case {
        const char* name;
        std::function<bool()> write;
    } cases[] = {
        {"save", [&] { return Save(3); }},
        {"save over", [&] { return Save(1); }},
        {"quick save", [&] { return m_game->WriteQuickSave(); }},
        {"copy", [&] { return m_game->CopySaveSlot(1, 4); }},
        {"delete", [&] { return m_game->DeleteSaveSlot(1); }},
        {"lock",
         [&] {
             m_game->m_slotInfo[2].locked = 1;
             return m_game->WriteSaveSlotLock(2);
         }},
        {"return point", [&] { return Save(3, "rs00000001.dat"); }},
    };
    constexpr auto& opened = "システムエラー|セーブデータ(gamesave.sav)が開けませんでした"_sj;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_boxes.clear();
        platform::SetWriteBudgetForTest(0);
        EXPECT_FALSE(c.write());
        platform::SetWriteBudgetForTest(-1);
        EXPECT_EQ(m_boxes, Strings(opened));
        EXPECT_EQ(ReadBytes(SavePath("gamesave.sav")), good);
    }
    EXPECT_FALSE(std::filesystem::exists(SavePath("rs00000001.dat")));

    std::vector<uint8_t> damaged = good;
    std::fill(damaged.begin(), damaged.begin() + 12, 0);
    WriteBytes(SavePath("gamesave.sav"), damaged);
    m_boxes.clear();
    platform::SetWriteBudgetForTest(0);
    EXPECT_FALSE(Save(3));
    platform::SetWriteBudgetForTest(-1);
    EXPECT_EQ(m_boxes, Strings(opened));
    EXPECT_EQ(ReadBytes(SavePath("gamesave.sav")), damaged);
    EXPECT_FALSE(std::filesystem::exists(SavePath("gamesave.sav.damaged1")));
    ASSERT_TRUE(Save(3));  // with room again
    EXPECT_EQ(ReadBytes(SavePath("gamesave.sav.damaged1")), damaged);
}

// The ring positions stored in system.dat count while the slot saved last that they name holds a
// record that reads back, whatever times the records hold: a clock can go back (summer time ends,
// the time is set right). They move on along the ring over records saved after that one by play
// time and by clock alike, which a kill can leave system.dat not knowing of; never over records
// of an earlier play, whose play time is more. The times count only where a position names no
// such slot.
TEST_F(SaveDataTest, RingsFollowTheStoredPositionsAndTheTimesOnlyWithout) {
    SystemDataHeader& h = m_game->m_sysData;
    struct Case {
        const char* name;
        // Slot and minute of each save, in the order written; the play time counts on (by a
        // second each, or not at all within one second of play).
        std::vector<std::pair<int, uint16_t>> saves;
        int32_t quickRing, nextAuto;          // as stored
        int32_t wantQuickRing, wantNextAuto;  // as followed
        int damaged = -1;                     // a slot whose record is spoilt
        bool oneSecond = false;
        size_t newPlay = 0;  // from this save on, the play time starts again (new system data)
    } cases[] = {
        {"the clock went back before the last quick save",
         {{152, 30}, {153, 31}, {154, 5}},
         2,
         0,
         2,
         0},
        {"the clock went back, round the ring", {{159, 30}, {152, 5}}, 0, 0, 0, 0},
        {"the clock went back within the last lap",
         {{152, 30},
          {153, 31},
          {154, 32},
          {155, 33},
          {156, 34},
          {157, 35},
          {158, 36},
          {159, 37},
          {152, 1},
          {153, 2}},
         1,
         0,
         1,
         0},
        {"the stored quick save lags", {{152, 1}, {153, 2}, {154, 3}}, 0, 0, 2, 0},
        {"the stored quick save lags, then the clock went back: up to where it went back",
         {{152, 30}, {153, 31}, {154, 5}},
         0,
         0,
         1,
         0},
        {"the stored quick save lags by a save of the same second",
         {{152, 1}, {153, 2}},
         0,
         0,
         1,
         0,
         -1,
         true},
        {"no quick save stored: the newest by time", {{152, 1}, {153, 2}, {154, 3}}, -1, 0, 2, 0},
        {"a quick save out of the ring", {{152, 1}, {153, 2}}, 9, 0, 1, 0},
        {"the stored quick save absent, round the ring",
         {{158, 1}, {159, 2}, {152, 3}},
         1,
         0,
         0,
         0},
        {"the stored quick save spoilt", {{152, 1}, {153, 2}, {154, 3}}, 2, 0, 1, 0, 154},
        {"no quick save at all", {{140, 1}}, -1, 141, -1, 141},
        {"the clock went back before the last automatic save",
         {{140, 30}, {141, 31}, {142, 5}},
         -1,
         143,
         -1,
         143},
        {"the last automatic slot, then the clock went back",
         {{150, 30}, {151, 5}},
         -1,
         152,
         -1,
         152},
        {"the stored automatic save lags, then the clock went back: up to where it went back",
         {{140, 30}, {141, 31}, {142, 5}},
         -1,
         141,
         -1,
         142},
        {"no automatic save stored", {{140, 5}, {141, 6}, {139, 4}}, -1, 0, -1, 142},
        {"136 names no automatic save", {{140, 5}, {141, 6}}, -1, 136, -1, 142},
        {"an automatic save out of the ring", {{151, 5}, {136, 4}}, -1, 40, -1, 152},
        {"the stored automatic save absent", {{140, 5}, {141, 6}}, -1, 146, -1, 142},
        {"no automatic save at all", {{152, 1}}, 0, 0, 0, 0},
        {"the play time started again before the last quick save",
         {{152, 1}, {153, 2}, {154, 3}, {155, 4}, {156, 5}, {157, 6}, {158, 7}, {159, 8}, {152, 9}},
         0,
         0,
         0,
         0,
         -1,
         false,
         8},
        {"the play time started again before the last automatic save",
         {{140, 1}, {141, 2}, {142, 3}, {140, 4}},
         -1,
         141,
         -1,
         141,
         -1,
         false,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(SavePath("gamesave.sav"));
        int32_t play = 100;
        for (size_t i = 0; i < c.saves.size(); ++i) {
            if (c.newPlay > 0 && i == c.newPlay) play = 0;
            const auto [slot, minute] = c.saves[i];
            SaveAt(slot, {2001, 3, 3, 14, 10, minute, 0, 0}, c.oneSecond ? play : ++play);
        }
        if (c.damaged >= 0) {
            std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
            for (size_t i = 0; i < c.saves.size(); ++i) {
                if (c.saves[i].first == c.damaged) file[332 + i * 4384] ^= 0x55;
            }
            WriteBytes(SavePath("gamesave.sav"), file);
        }
        h.quickSaveRing = c.quickRing;
        h.nextAutoSaveSlot = c.nextAuto;
        m_game->FollowSaveRings();
        EXPECT_EQ(h.quickSaveRing, c.wantQuickRing);
        EXPECT_EQ(h.nextAutoSaveSlot, c.wantNextAuto);
        EXPECT_TRUE(CwdIsInstallFolder());
    }
    // No save file: no quick save to load.
    std::filesystem::remove(SavePath("gamesave.sav"));
    h.quickSaveRing = 4;
    m_game->FollowSaveRings();
    EXPECT_EQ(h.quickSaveRing, -1);
    EXPECT_TRUE(m_boxes.empty());

    // After the clock went back the quick load takes the last quick save, and the next quick
    // save goes after it, over the oldest.
    int32_t play = 0;
    for (auto [slot, minute] : {std::pair<int, uint16_t>{152, 30}, {153, 31}, {154, 5}})
        SaveAt(slot, {2001, 3, 3, 14, 10, minute, 0, 0}, ++play);
    h.quickSaveRing = 2;
    m_game->FollowSaveRings();
    EXPECT_EQ(m_game->QuickLoadSlot(), 154);
    ASSERT_TRUE(m_game->WriteQuickSave());
    EXPECT_EQ(h.quickSaveRing, 3);
    EXPECT_EQ(CommentOf(153), "slot 153");
    EXPECT_EQ(CommentOf(154), "slot 154");
    EXPECT_EQ(CommentOf(155), "クイックセーブ"_sj);

    // Eight quick saves of a long play made in the year given, then new system data: the next
    // quick save is the one the quick load takes.
    auto eightOldQuickSavesThenANewOne = [&](uint16_t year) {
        std::filesystem::remove(SavePath("gamesave.sav"));
        for (int slot = 152; slot <= 159; ++slot) {
            SaveAt(slot, {year, 3, 3, 14, 10, static_cast<uint16_t>(slot - 150), 0, 0},
                   10000 + slot);
        }
        m_game->InitSystemData();
        m_game->FollowSaveRings();
        ASSERT_TRUE(m_game->WriteQuickSave());
        EXPECT_EQ(h.quickSaveRing, 0);
        EXPECT_EQ(m_game->QuickLoadSlot(), 152);
    };
    eightOldQuickSavesThenANewOne(2001);
    // And in the next run.
    m_game->FollowSaveRings();
    EXPECT_EQ(h.quickSaveRing, 0);
    EXPECT_EQ(m_game->QuickLoadSlot(), 152);
    // Also when their times are later than now (the clock was set back since), though they then
    // look saved after the new one by play time and by clock alike.
    eightOldQuickSavesThenANewOne(2099);
}

// A quick save that cannot be written leaves the ring where it was; a quick load takes the slot
// the ring names.
TEST_F(SaveDataTest, AFailedQuickSaveLeavesTheRing) {
    ASSERT_TRUE(m_game->WriteQuickSave());
    EXPECT_EQ(m_game->m_sysData.quickSaveRing, 0);
    platform::SetWriteBudgetForTest(0);  // a full disk
    EXPECT_FALSE(m_game->WriteQuickSave());
    platform::SetWriteBudgetForTest(-1);
    EXPECT_EQ(m_game->m_sysData.quickSaveRing, 0);
    EXPECT_EQ(m_boxes, Strings("システムエラー|セーブデータ(gamesave.sav)が開けませんでした"_sj));
    EXPECT_EQ(m_game->QuickLoadSlot(), 152);
    ASSERT_TRUE(m_game->WriteQuickSave());
    EXPECT_EQ(m_game->QuickLoadSlot(), 153);
    // The newest one spoilt: still that one, whose load then fails and says so, rather than an
    // older save taken without a word.
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    file[332 + 4384] ^= 0x55;
    WriteBytes(SavePath("gamesave.sav"), file);
    EXPECT_EQ(m_game->QuickLoadSlot(), 153);
}

TEST_F(SaveDataTest, ReturnPointFilesLeaveTheSaveFileAlone) {
    ASSERT_TRUE(Save(3, "rs0000abcd.dat"));
    EXPECT_FALSE(std::filesystem::exists(SavePath("gamesave.sav")));
    EXPECT_EQ(m_game->m_slotInfo[3].present, 0);
    EXPECT_EQ(m_game->m_sysData.lastSaveSlot, -1);
    SaveRecord r;
    ASSERT_TRUE(m_game->ReadSaveRecord(3, "rs0000abcd.dat", r));
    EXPECT_STREQ(r.comment, "slot 3");
    EXPECT_FALSE(m_game->ReadSaveRecord(2, "rs0000abcd.dat", r));
}

TEST_F(SaveDataTest, ThumbnailsAreJpegFilesPerSlot) {
    std::filesystem::current_path(m_root + "/save");
    std::vector<uint32_t> pixels(64 * 36);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i < pixels.size() / 2 ? 0xFF0000 : 0x0000FF;
    ASSERT_TRUE(WriteThumbnailFile(12, pixels.data(), 64, 36));
    std::vector<uint8_t> bytes = ReadBytes(SavePath("thumb012.thm"));
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xD8);
    std::vector<uint32_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadThumbnailFile(12, back, w, h));
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 36);
    EXPECT_GT(back[0] >> 16 & 0xFF, 0xE0u);  // red stays red
    EXPECT_GT(back.back() & 0xFF, 0xE0u);    // blue stays blue
    EXPECT_TRUE(CopyThumbnail(13, 12));
    EXPECT_FALSE(CopyThumbnail(12, 12));
    EXPECT_TRUE(DeleteThumbnail(12));
    EXPECT_FALSE(ReadThumbnailFile(12, back, w, h));
    std::ofstream("thumb014.thm") << "not a picture";
    EXPECT_FALSE(ReadThumbnailFile(14, back, w, h));
}

// A file larger than its kind can be is refused before it is read: a thumbnail (then there is no
// preview and no copy), and a slot file past 160 records (then it is damaged). The largest real
// ones are read.
TEST_F(SaveDataTest, FilesLargerThanTheirKindAreNotRead) {
    std::filesystem::current_path(m_root + "/save");
    // Noise is the largest picture a thumbnail can hold.
    std::vector<uint32_t> noise(1280 * 720);
    uint32_t seed = 1;
    for (uint32_t& p : noise) p = (seed = seed * 1664525u + 1013904223u) >> 8;
    ASSERT_TRUE(WriteThumbnailFile(12, noise.data(), 1280, 720));
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    EXPECT_TRUE(ReadThumbnailFile(12, pixels, w, h));
    EXPECT_TRUE(CopyThumbnail(13, 12));
    // The same picture with bytes after its end, as large as no thumbnail of ours gets.
    std::vector<uint8_t> huge = ReadBytes(SavePath("thumb012.thm"));
    huge.resize(8 << 20);
    WriteBytes(SavePath("thumb014.thm"), huge);
    EXPECT_FALSE(ReadThumbnailFile(14, pixels, w, h));
    EXPECT_FALSE(CopyThumbnail(15, 14));
    EXPECT_FALSE(std::filesystem::exists(SavePath("thumb015.thm")));
    std::filesystem::current_path(m_root + "/install");

    ASSERT_TRUE(Save(4));
    std::vector<uint8_t> file = ReadBytes(SavePath("gamesave.sav"));
    file.resize(332 + 160 * 4384);
    WriteBytes(SavePath("gamesave.sav"), file);
    EXPECT_TRUE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(Listed(), std::vector<int>{4});
    file.push_back(0);
    WriteBytes(SavePath("gamesave.sav"), file);
    EXPECT_FALSE(m_game->ReadSaveSlotInfo());
    EXPECT_EQ(m_boxes, Strings("システムエラー|セーブデータ(gamesave.sav)が異常です"_sj));
}

namespace {

// Cases that end their process as the program ends on its way out: each runs in a process started
// afresh, which finds the test's folders in the environment, over a game whose system data is
// kept for the last words, and a termination request that the main loop does not take.
class SaveSlotLastWordsTest : public ::testing::Test {
protected:
    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        if (const char* given = getenv("VX_TEST_SAVE_ROOT")) {
            m_root = given;
            return;
        }
        char name[] = "/tmp/vxslotXXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        setenv("VX_TEST_SAVE_ROOT", name, 1);
        std::filesystem::create_directories(m_root + "/save");
        std::filesystem::create_directories(m_root + "/install");
    }
    void TearDown() override {
        unsetenv("VX_TEST_SAVE_ROOT");
        std::filesystem::remove_all(m_root);
    }

    // In the process of the case: `play` runs while the request waits, and the process ends with
    // the last words (or the bound, after which the case has failed).
    [[noreturn]] void PlayUntilTheEnd(void (*play)(CTessera& game)) const {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        alarm(11);
        const ScopedEnv config("XDG_CONFIG_HOME", m_root + "/config");
        auto game = std::make_unique<CTessera>();
        game->m_settings.installFolder = (m_root + "/install").c_str();
        game->m_settings.saveFolder = (m_root + "/save").c_str();
        game->m_settings.ddfTitle = "VARENTIOEX";
        game->m_settings.ddfMode = "RETAIN";
        game->InitSystemData();
        game->ResetGameState();
        game->KeepSystemData();
        platform::SetLastWords(CTessera::WriteKeptSystemData);
        platform::CatchTerminationSignals();
        platform::StartEndWatch();
        raise(SIGTERM);
        play(*game);
        for (;;) pause();
    }

    std::string m_root;
};

#ifdef VX_SLOW_FILE_CALLS
// Last words that come while a slot is saved wait for the save to end: it is kept whole, and the
// system data is written after it. The rename of gamesave.sav takes longer than the main loop
// has to take the request.
TEST_F(SaveSlotLastWordsTest, LastWordsWaitForTheSaveOfASlot) {
    {
        const ScopedEnv preload("LD_PRELOAD", VX_SLOW_FILE_CALLS);
        const ScopedEnv call("VX_SLOW_CALL", "rename");
        const ScopedEnv target("VX_SLOW_TARGET", "gamesave.sav");
        const ScopedEnv hold("VX_SLOW_MS", "5000");
        EXPECT_EXIT(PlayUntilTheEnd([](CTessera& game) {
                        SaveRecord record{};
                        game.RecordPlayState(record);
                        game.WriteSaveRecord(3, record, nullptr);
                    }),
                    ::testing::ExitedWithCode(0), "");
    }
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(m_root + "/save");
    SaveSlotFile slots;
    EXPECT_EQ(slots.Load("gamesave.sav"), SaveSlotFile::Status::Ok);
    EXPECT_GE(slots.Find(3), 0);
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(std::filesystem::exists(m_root + "/save/system.dat"));
}
#endif

// A box that nobody answers (its display stopped) while a slot is read holds no write: the last
// words write at once.
TEST_F(SaveSlotLastWordsTest, ABoxOverASlotReadHoldsNoLastWords) {
    std::ofstream(m_root + "/save/gamesave.sav") << "damaged";
    EXPECT_EXIT(PlayUntilTheEnd([](CTessera& game) {
                    SetErrorBoxHandler([](const char*, const char*) {
                        for (;;) pause();
                    });
                    SaveRecord record{};
                    game.ReadSaveRecord(3, nullptr, record);
                }),
                ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::filesystem::exists(m_root + "/save/system.dat"));
}

}  // namespace
