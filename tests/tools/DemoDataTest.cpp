// Builds the demo game from the repository's demo/ folder into a temporary folder and reads it
// back the way the game does: every archive, table, text file, scenario record, picture and
// sound the program and its screens name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

#include "core/ButtonSets.h"
#include "core/FileTables.h"
#include "core/InputMask.h"
#include "engine/CFPK.h"
#include "engine/CHitTestMap.h"
#include "engine/CKG.h"
#include "engine/COGG.h"
#include "engine/CQnString.h"
#include "engine/CStringTable.h"
#include "platform/Cursor.h"
#include "platform/File.h"
#include "platform/Text.h"
#include "platform/image/ImageDecoder.h"
#include "screens/Logo.h"
#include "screens/SpecialScene.h"
#include "script/CScript.h"
#include "tools/lib/DemoBuilder.h"
#include "tools/lib/DemoPictures.h"
#include "tools/lib/DemoSounds.h"
#include "tools/lib/DemoText.h"

namespace {

namespace fs = std::filesystem;

fs::path DemoSources() {
    return fs::path(VX_SOURCE_DIR) / "demo";
}

class DemoDataTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string pattern = (fs::temp_directory_path() / "vx_demo_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        s_dir = pattern;
        std::string error;
        s_built = tools::BuildDemoData(DemoSources().string(), s_dir, s_written, error);
        ASSERT_TRUE(s_built) << error;
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    }
    void SetUp() override { ASSERT_TRUE(s_built); }

    static std::string Path(const std::string& name) { return s_dir + "/" + name; }

    // The whole entry; false when the archive or the entry cannot be opened or read.
    static bool ReadEntry(const std::string& archive, const std::string& name,
                          std::vector<uint8_t>& out) {
        CFPK fpk;
        if (!fpk.Create(Path(archive).c_str()) || !fpk.Open(name.c_str())) return false;
        out.assign(static_cast<size_t>(fpk.GetFileSize()), 0);
        return fpk.Read(out.data(), static_cast<int>(out.size())) == fpk.GetFileSize();
    }
    static bool HasEntry(const std::string& archive, const std::string& name) {
        CFPK fpk;
        return fpk.Create(Path(archive).c_str()) && fpk.Open(name.c_str());
    }
    static CQnString ReadText(const char* name) {
        CQnString text;
        EXPECT_TRUE(text.LoadFromArchive(name, Path("data.fpk").c_str())) << name;
        return text;
    }
    // The lines of a table text split the way its loader splits them.
    static std::vector<std::string> Lines(const char* name, char separator = '\n') {
        const std::string text = ReadText(name).GetString();
        std::vector<std::string> lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find(separator, pos);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(pos, end - pos);
            while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
            while (!line.empty() && (line.front() == '\r' || line.front() == '\n'))
                line.erase(line.begin());
            lines.push_back(line);
            pos = end + 1;
        }
        return lines;
    }
    static bool DecodesAsPicture(const std::string& archive, const std::string& name, int& width,
                                 int& height) {
        const bool kg = name.size() > 3 && (name.ends_with(".kg") || name.ends_with(".KG"));
        if (kg) {
            CKG picture;
            if (!picture.Load(name.c_str(), Path(archive).c_str())) return false;
            width = picture.GetWidth();
            height = picture.GetHeight();
            return true;
        }
        std::vector<uint8_t> bytes;
        if (!ReadEntry(archive, name, bytes)) return false;
        ImageInfo info;
        std::vector<uint8_t> rgba;
        if (!DecodeImage(bytes.data(), bytes.size(), std::numeric_limits<int>::max(), &info,
                         &rgba)) {
            return false;
        }
        width = info.width;
        height = info.height;
        return true;
    }
    // Decodes the whole Ogg entry; its sample count, 0 when it does not decode.
    static long DecodedSamples(const std::string& archive, const std::string& name) {
        auto fpk = std::make_unique<CFPK>();
        if (!fpk->Create(Path(archive).c_str()) || !fpk->Open(name.c_str())) return 0;
        OggVorbis_File vf{};
        if (ov_open_callbacks(fpk.get(), &vf, nullptr, 0, COGG::kUnlockedCallbacks) != 0) return 0;
        const vorbis_info* info = ov_info(&vf, -1);
        long samples = 0;
        if (info && info->channels == 1 && info->rate == tools::kDemoSampleRate) {
            char buffer[4096];
            int section = 0;
            for (long n; (n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section)) > 0;)
                samples += n / 2;
        }
        ov_clear(&vf);
        return samples;
    }
    static std::string VoiceArchive(int character) {
        char name[16];
        std::snprintf(name, sizeof name, "CV%02d.FPK", character);
        return name;
    }
    static std::string VoiceEntry(int number) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d.ogg", number);
        return name;
    }

    // One picture of pictures.txt, drawn as the builder draws it.
    static tools::DemoPicture DrawPicture(const std::string& name) {
        std::ifstream file(DemoSources() / "pictures.txt", std::ios::binary);
        std::string line, part;
        bool inside = false;
        while (std::getline(file, line)) {
            if (line.starts_with("picture ")) {
                std::istringstream words(line);
                std::string command, archive, picture;
                words >> command >> archive >> picture;
                inside = picture == name;
            }
            if (inside) part += line + "\n";
        }
        std::vector<tools::DemoPicture> pictures;
        std::string error;
        EXPECT_TRUE(tools::MakeDemoPictures(part, pictures, error)) << name << ": " << error;
        EXPECT_EQ(pictures.size(), 1u) << name;
        return pictures.empty() ? tools::DemoPicture{} : pictures[0];
    }

    static inline std::string s_dir;
    static inline bool s_built = false;
    static inline std::vector<std::string> s_written;
};

TEST_F(DemoDataTest, EveryArchiveOpensAndEveryEntryReadsWhole) {
    std::set<std::string> expected = {
        "data.fpk", "cg.fpk",      "chip.fpk",   "kg.fpk",  "bgm.fpk",   "se.fpk",   "CV01.FPK",
        "CV02.FPK", "Tessera.ini", "normal.cur", "fcg.fpk", "cutin.fpk", "CV21.FPK", "bgcv.fpk"};
    // Every character of the voice messages has an archive of its own.
    for (int c = 3; c <= 11; ++c) expected.insert(VoiceArchive(c));
    EXPECT_EQ(std::set<std::string>(s_written.begin(), s_written.end()), expected);
    for (const std::string& name : s_written) {
        EXPECT_TRUE(fs::exists(Path(name))) << name;
        if (!name.ends_with(".fpk") && !name.ends_with(".FPK")) continue;
        CFPK fpk;
        ASSERT_TRUE(fpk.Create(Path(name).c_str())) << name;
        ASSERT_GT(fpk.GetEntryCount(), 0) << name;
        for (int i = 0; i < fpk.GetEntryCount(); ++i) {
            const std::string entry = fpk.GetEntryInfo(i)->name;
            std::vector<uint8_t> bytes;
            EXPECT_TRUE(ReadEntry(name, entry, bytes)) << name << ": " << entry;
            EXPECT_FALSE(bytes.empty()) << name << ": " << entry;
        }
    }
}

TEST_F(DemoDataTest, IdentityIniAndTextFiles) {
    std::map<std::string, std::string> ddf;
    for (const std::string& line : Lines("id.ddf")) {
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        ASSERT_NE(eq, std::string::npos) << line;
        ddf[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(ddf["TITLE"], "VARENTIOEX");
    EXPECT_EQ(ddf["MODE"], "RETAIN");
    for (const char* key : {"VER", "REGISTRY", "SAVEDIR", "DISPLAY"})
        EXPECT_FALSE(ddf[key].empty()) << key;

    std::vector<uint8_t> ini;
    ASSERT_TRUE(platform::ReadWholeFile(Path("Tessera.ini"), ini));
    EXPECT_NE(std::string(ini.begin(), ini.end()).find("[general]"), std::string::npos);

    std::vector<uint8_t> cursorFile;
    ASSERT_TRUE(platform::ReadWholeFile(Path("normal.cur"), cursorFile));
    platform::CursorImage cursor;
    ASSERT_TRUE(platform::ParseCursorFile(cursorFile.data(), cursorFile.size(), &cursor));
    EXPECT_EQ(cursor.width, 32);
    EXPECT_EQ(cursor.height, 32);
    EXPECT_EQ(cursor.rgba[3], 255);  // the tip at the hot spot is drawn

    // Every text of data.fpk is Shift-JIS with CR LF after every line (hint.txt drops a last
    // line without one).
    for (const char* name :
         {"id.ddf", "charaid.tbl", "bmp.tbl", "bmp2.tbl", "bgm.tbl", "se.tbl", "movie.tbl",
          "hint.txt", "bfx.txt", "logo.conf", "specialscene.txt", "cvdiv.txt"}) {
        const std::string text = ReadText(name).GetString();
        ASSERT_GE(text.size(), 2u) << name;
        EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
        for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1))
            EXPECT_TRUE(at > 0 && text[at - 1] == '\r') << name << " at " << at;
    }

    CStringTable hints;
    hints.Load(ReadText("hint.txt"));
    for (const char* key : {"slExit", "slGameEnd", "slTitle", "slCopy", "slMove", "slDelete",
                            "slPage", "slSaveSlot", "slProtect"})
        EXPECT_STRNE(hints.Get(CQnString(key)), "") << key;

    for (const std::string& line : Lines("bfx.txt")) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int value = 0, count = 0;
        while (fields >> value) ++count;
        EXPECT_EQ(count, 7) << line;
    }
}

TEST_F(DemoDataTest, LogoConfAndSpecialScenesParse) {
    ASSERT_TRUE(ParseLogoConf(ReadText("logo.conf").GetString()));
    ASSERT_FALSE(LogoEntries().empty());
    for (const LogoEntry& entry : LogoEntries()) {
        ASSERT_FALSE(entry.images.empty());
        for (const std::string& image : entry.images) {
            int w = 0, h = 0;
            EXPECT_TRUE(DecodesAsPicture("chip.fpk", image, w, h)) << image;
            EXPECT_EQ(w, 1280);
            EXPECT_EQ(h, 720);
        }
        // With the default navigator (none) every undated voice is a candidate.
        ASSERT_FALSE(entry.voices.empty());
        for (const LogoVoice& v : entry.voices) {
            EXPECT_EQ(v.month, 0);
            EXPECT_GT(DecodedSamples(VoiceArchive(v.character), VoiceEntry(v.number)), 0)
                << v.character << "/" << v.number;
        }
    }

    // A new game starts at act A, scene 0, jump 0: the first record of the scenario.
    SST::Reset();
    SST::Parse(ReadText("specialscene.txt").GetString());
    EXPECT_EQ(SST::GetValue(0), 'A');
    EXPECT_EQ(SST::GetValue(1), 0);
    EXPECT_EQ(SST::GetValue(2), 0);
    EXPECT_EQ(SST::GetValue(15), 0);    // moviecount
    EXPECT_EQ(SST::GetValue(23), 'A');  // endingact
    EXPECT_EQ(SST::GetValue(24), 3);    // endingscenebase
}

TEST_F(DemoDataTest, TablesParseAndNameFilesThatDecode) {
    std::vector<TableEntry> charas(kCharaTableSize);
    int32_t narrator = -1;
    EXPECT_GE(ParseCharaTable(ReadText("charaid.tbl"), charas.data(), kCharaTableSize, &narrator),
              3);
    EXPECT_EQ(narrator, 0);
    EXPECT_EQ(charas[1].kind, kTableChara);
    EXPECT_EQ(charas[2].kind, kTableChara);

    // Rows 0-3 are backgrounds (cg.fpk, full screen), 4 and 5 standing characters (kg.fpk).
    // Rows 6-9 are the event CGs of the gallery, 9 wider than the screen; row 10 is the picture
    // insert's KG (cg.fpk); rows 11 and 12 the tutorial's backgrounds. The second table, which
    // the configuration can switch on, has the same rows.
    for (const char* table : {"bmp.tbl", "bmp2.tbl"}) {
        SCOPED_TRACE(table);
        std::vector<TableEntry> cgs(kCgTableSize);
        ASSERT_EQ(ParseCgTable(ReadText(table), cgs.data(), kCgTableSize), 13);
        for (int row = 0; row < 13; ++row) {
            const std::string name = cgs[row].name.GetString();
            const bool standing = row == 4 || row == 5;
            const bool insert = row == 10;
            EXPECT_EQ(cgs[row].kind, standing || insert ? kTableKG : kTableStill) << name;
            EXPECT_EQ(cgs[row].source, 0) << name;
            int w = 0, h = 0;
            EXPECT_TRUE(DecodesAsPicture(standing ? "kg.fpk" : "cg.fpk", name, w, h)) << name;
            if (!standing && !insert) {
                EXPECT_EQ(w, row == 9 ? 1920 : 1280) << name;
                EXPECT_EQ(h, 720) << name;
            }
        }
    }

    for (const auto& [table, archive, size] :
         {std::tuple{"bgm.tbl", "bgm.fpk", kBgmTableSize}, {"se.tbl", "se.fpk", kSeTableSize}}) {
        std::vector<TableEntry> rows(size);
        ParseSoundTable(ReadText(table), rows.data(), size);
        int named = 0;
        for (const TableEntry& row : rows) {
            if (row.kind == kTableEmpty) continue;
            // Ogg rows come from the first archive: bgm.fpk and se.fpk.
            EXPECT_EQ(row.kind, kTableOgg) << row.name.GetString();
            EXPECT_EQ(row.source, 0) << row.name.GetString();
            EXPECT_GT(DecodedSamples(archive, row.name.GetString()), 0)
                << table << ": " << row.name.GetString();
            ++named;
        }
        EXPECT_GT(named, 0) << table;
        // The interface sounds of the screens: system SE 0-3 are SE rows 130, 133, 131, 133,
        // and the configuration's SE test plays row 211.
        if (size == kSeTableSize) {
            for (int row : {130, 131, 133, 211}) EXPECT_EQ(rows[row].kind, kTableOgg) << row;
        }
    }

    std::vector<TableEntry> movies(kMovieTableSize);
    ParseMovieTable(ReadText("movie.tbl"), movies.data(), kMovieTableSize);
    // The demo has no movies: its one empty line names none.
    for (const TableEntry& row : movies) EXPECT_TRUE(row.name.IsEmpty());
}

TEST_F(DemoDataTest, ScenarioLoadsAndNamesOnlyWhatExists) {
    const std::string previous = platform::GetCurrentDirectory();
    ASSERT_TRUE(platform::SetCurrentDirectory(s_dir));
    CScript script;
    script.SetArchive();
    ASSERT_TRUE(script.LoadAct(0, 0, 0));
    ASSERT_NE(script.CurrentScene(), nullptr);
    ASSERT_GT(script.GetCommandCount(), 0);

    const size_t cgRows = Lines("bmp.tbl", '\r').size();
    const std::vector<std::string> bgm = Lines("bgm.tbl");
    const std::vector<std::string> se = Lines("se.tbl");
    std::vector<SceneRecord> records;
    std::vector<uint8_t> table;
    ASSERT_TRUE(ReadEntry("data.fpk", "ACT_A.DAT", table));
    ASSERT_TRUE(CScript::ParseSceneTable(table, records));
    ASSERT_GE(records.size(), 4u);

    int choices = 0, voiced = 0, ends = 0, pictures = 0;
    for (const SceneRecord& record : records) {
        ASSERT_TRUE(script.LoadAct(record.act, record.scene, record.jump))
            << record.scene << "_" << record.jump;
        if (record.nextAct == 25 && record.nextScene == 9999) {
            ++ends;
        } else if (record.type == kSceneChoice) {
            ++choices;
            int targets = 0;
            for (int32_t jump : record.jumps) {
                if (jump < 0) break;
                EXPECT_TRUE(script.LoadAct(record.nextAct, record.nextScene, jump));
                ++targets;
            }
            EXPECT_EQ(targets, 2);
            ASSERT_TRUE(script.LoadAct(record.act, record.scene, record.jump));
        } else {
            EXPECT_TRUE(script.LoadAct(record.nextAct, record.nextScene, record.jumps[0]));
            ASSERT_TRUE(script.LoadAct(record.act, record.scene, record.jump));
        }
        while (const ScriptCommand* c = script.NextCommand()) {
            switch (c->kind) {
                case SC_MESSAGE:
                    EXPECT_GE(c->aValue, 0);
                    EXPECT_LE(c->aValue + c->bValue, script.GetLineCount());
                    if (c->aType != 0) {
                        EXPECT_GT(DecodedSamples(VoiceArchive(c->speaker), VoiceEntry(c->aType)), 0)
                            << "voice " << c->speaker << "/" << c->aType;
                        ++voiced;
                    }
                    break;
                case SC_CG:
                case SC_CGOFF:
                case SC_CGFADE:
                    EXPECT_LT(static_cast<size_t>(c->n), cgRows);
                    ++pictures;
                    break;
                case SC_PICINSERT:
                    if (c->n != -1) {
                        EXPECT_LT(static_cast<size_t>(c->n), cgRows);
                    }
                    break;
                case SC_BGM:
                case SC_BGMCHANGE:
                    ASSERT_LT(static_cast<size_t>(c->n), bgm.size());
                    EXPECT_FALSE(bgm[c->n].empty());
                    break;
                case SC_SE:
                    ASSERT_LT(static_cast<size_t>(c->n), se.size());
                    EXPECT_FALSE(se[c->n].empty());
                    break;
                default:
                    break;
            }
        }
    }
    EXPECT_EQ(choices, 1);
    EXPECT_GT(voiced, 0);
    EXPECT_EQ(ends, 5);  // the story and the tutorial's chapters and map destinations
    EXPECT_GT(pictures, 0);
    ASSERT_TRUE(platform::SetCurrentDirectory(previous));
}

// The pictures the program and the screens load by name, each large enough for the places
// they are read at.
TEST_F(DemoDataTest, ScreenPicturesExistAtTheirSizes) {
    struct Expect {
        const char* name;
        int minWidth, minHeight;
    };
    const Expect pictures[] = {
        {"MesChip.kg", 1262, 1148},  // the right-click menu's column, three-row choice looks
        {"title.bmp", 1280, 720},    {"titlechip.kg", 1500, 416}, {"titlechip3.kg", 512, 71},
        {"beta.kg", 1, 1},           {"querychip.kg", 267, 352},  {"querybase.kg", 1280, 720},
        {"SLBase.kg", 1280, 720},    {"SLChip.kg", 932, 528},     {"status_m.bmp", 1280, 720},
        {"status_f.bmp", 1280, 720}, {"stchip.kg", 1024, 998},    {"stchip2.kg", 988, 1022},
        {"TutBase.bmp", 1280, 720},  {"TutChip.kg", 1083, 372},   {"map.bmp", 1280, 720},
        {"map.kg", 192, 128},
    };
    // The music room, the voice messages and the posting watermark.
    const Expect extras[] = {
        {"song.kg", 1280, 720},      {"songchip.kg", 960, 864},   {"songchip2.kg", 500, 792},
        {"songchip3.kg", 1280, 720}, {"songchip4.kg", 1280, 720}, {"VMBase.bmp", 1280, 720},
        {"VMChip.kg", 956, 886},     {"VMChip2.kg", 838, 991},    {"VMChip3.kg", 1024, 1023},
        {"VMChip4.kg", 832, 987},    {"twitwm.kg", 1280, 720},
    };
    for (std::span<const Expect> set :
         {std::span<const Expect>(pictures), std::span<const Expect>(extras)})
        for (const Expect& e : set) {
            int w = 0, h = 0;
            EXPECT_TRUE(DecodesAsPicture("chip.fpk", e.name, w, h)) << e.name;
            EXPECT_GE(w, e.minWidth) << e.name;
            EXPECT_GE(h, e.minHeight) << e.name;
        }
    // The date change screen of September (flag 50 = 1 takes the decoration of DCChip1.kg) and
    // the cut-in's banners and pictures.
    const std::tuple<const char*, const char*, int, int> sheets[] = {
        {"chip.fpk", "DCBase9.bmp", 1280, 720},
        {"chip.fpk", "DCChip1.kg", 977, 1007},
        {"cutin.fpk", "cutinbase.kg", 1018, 612},
        {"cutin.fpk", "CUTIN0001.KG", 1, 1},
        {"cutin.fpk", "CUTIN0002.KG", 1, 1}};
    for (const auto& [archive, name, minWidth, minHeight] : sheets) {
        int w = 0, h = 0;
        EXPECT_TRUE(DecodesAsPicture(archive, name, w, h)) << name;
        EXPECT_GE(w, minWidth) << name;
        EXPECT_GE(h, minHeight) << name;
    }
    // And every picture of the picture archives decodes.
    for (const char* archive : {"chip.fpk", "cg.fpk", "kg.fpk", "cutin.fpk"}) {
        CFPK fpk;
        ASSERT_TRUE(fpk.Create(Path(archive).c_str()));
        for (int i = 0; i < fpk.GetEntryCount(); ++i) {
            const std::string name = fpk.GetEntryInfo(i)->name;
            int w = 0, h = 0;
            EXPECT_TRUE(DecodesAsPicture(archive, name, w, h)) << archive << ": " << name;
        }
    }
}

// The backlog's base hides the scene and the message window behind it: every pixel is opaque.
TEST_F(DemoDataTest, BacklogBaseIsOpaque) {
    const tools::DemoPicture base = DrawPicture("histback.kg");
    ASSERT_EQ(base.rgba.size(), 1280u * 720u * 4u);
    size_t seeThrough = 0;
    for (size_t i = 3; i < base.rgba.size(); i += 4) seeThrough += base.rgba[i] != 255;
    EXPECT_EQ(seeThrough, 0u);
}

// The title's menus: every look of every button (normal, hover, pressed) is a plate over the
// button's whole rectangle, so that the player sees exactly where the button answers.
TEST_F(DemoDataTest, TitleMenuPlatesCoverTheirButtons) {
    const tools::DemoPicture sheet = DrawPicture("titlechip.kg");
    ASSERT_EQ(sheet.rgba.size(), static_cast<size_t>(sheet.width) * sheet.height * 4);
    const struct {
        const char* name;
        std::span<const ButtonDef> buttons;
    } menus[] = {
        {"main menu", buttonsets::Title()},
        {"extras", buttonsets::Omake()},
        {"initialise", buttonsets::Init()},
    };
    for (const auto& menu : menus) {
        SCOPED_TRACE(menu.name);
        for (const ButtonDef& def : menu.buttons) {
            for (int look : {kLookNormal, kLookHover, kLookPressed}) {
                SCOPED_TRACE(testing::Message() << "button " << def.id << ", look " << look);
                const ButtonRect& from = def.source[look];
                const ButtonRect& to = def.screen;
                EXPECT_EQ(def.texture[look], kScreenChipSlot);
                ASSERT_EQ(from.right - from.left, to.right - to.left);
                ASSERT_EQ(from.bottom - from.top, to.bottom - to.top);
                ASSERT_TRUE(from.left >= 0 && from.top >= 0 && from.right <= sheet.width &&
                            from.bottom <= sheet.height);
                // The screen pixels of the rectangle the look leaves uncovered.
                int bare = 0, leftmost = INT32_MAX, rightmost = INT32_MIN;
                for (int y = from.top; y < from.bottom; ++y)
                    for (int x = from.left; x < from.right; ++x) {
                        if (sheet.rgba[(static_cast<size_t>(y) * sheet.width + x) * 4 + 3] == 255)
                            continue;
                        ++bare;
                        leftmost = std::min(leftmost, to.left + x - from.left);
                        rightmost = std::max(rightmost, to.left + x - from.left);
                    }
                EXPECT_EQ(bare, 0) << "uncovered between screen x " << leftmost << " and "
                                   << rightmost << " of " << to.left << " to " << to.right;
            }
        }
    }
}

// Every plate of the title's menus is lighter at rest than under the pointer, so that none looks
// chosen before it is pointed at.
TEST_F(DemoDataTest, TitleMenuPlatesDarkenUnderThePointer) {
    const tools::DemoPicture sheet = DrawPicture("titlechip.kg");
    ASSERT_EQ(sheet.rgba.size(), static_cast<size_t>(sheet.width) * sheet.height * 4);
    // The mean brightness of a look: red, green and blue summed over its pixels.
    auto brightness = [&](const ButtonRect& r) {
        double sum = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const size_t at = (static_cast<size_t>(y) * sheet.width + x) * 4;
                sum += sheet.rgba[at] + sheet.rgba[at + 1] + sheet.rgba[at + 2];
            }
        return sum / ((r.right - r.left) * (r.bottom - r.top));
    };
    for (std::span<const ButtonDef> menu :
         {buttonsets::Title(), buttonsets::Omake(), buttonsets::Init()})
        for (const ButtonDef& def : menu) {
            const ButtonRect& normal = def.source[kLookNormal];
            const ButtonRect& hover = def.source[kLookHover];
            ASSERT_TRUE(normal.right <= sheet.width && hover.bottom <= sheet.height) << def.id;
            EXPECT_GT(brightness(normal), brightness(hover))
                << "button " << def.id << " at " << def.screen.left << ", " << def.screen.top;
        }
}

// The status screen's hit map: the back button and each tab where the screen draws it.
TEST_F(DemoDataTest, StatusHitMapHitsTheBackButtonAndEachTab) {
    CHitTestMap map;
    ASSERT_TRUE(map.Load("status.hmp", Path("data.fpk").c_str()));
    EXPECT_EQ(map.HitTest(1210, 660), 1);
    const int tabX[11] = {301, 347, 395, 449, 496, 535, 575, 615, 655, 695, 742};
    for (int c = 0; c < 11; ++c) EXPECT_EQ(map.HitTest(tabX[c] + 2, 60), c + 2) << c;
    EXPECT_EQ(map.HitTest(640, 360), 0);
}

// Every voice the navigator of the screens can ask for, for both heroines; every sound decodes.
TEST_F(DemoDataTest, VoicesAndSoundsDecode) {
    for (int number : {9001, 9003, 9024, 9025, 9026, 9027, 9030, 9031, 9032, 9033, 9034, 9035,
                       9040, 9041, 9042, 9043, 9044, 9045, 9049, 9050, 9051, 9052, 9053}) {
        for (int character : {1, 2})
            EXPECT_TRUE(HasEntry(VoiceArchive(character), VoiceEntry(number)))
                << character << "/" << number;
    }
    EXPECT_TRUE(HasEntry("CV01.FPK", "9000.ogg"));
    // What the configuration's sound page tests besides SE 211: voice 9010 of the characters of
    // the four voice slots and background voice 6101.
    for (int character : {1, 2, 4, 21})
        EXPECT_TRUE(HasEntry(VoiceArchive(character), VoiceEntry(9010))) << character;
    EXPECT_TRUE(HasEntry("bgcv.fpk", VoiceEntry(6101)));
    for (const char* archive : {"bgm.fpk", "se.fpk", "CV01.FPK", "CV02.FPK", "bgcv.fpk"}) {
        CFPK fpk;
        ASSERT_TRUE(fpk.Create(Path(archive).c_str()));
        for (int i = 0; i < fpk.GetEntryCount(); ++i) {
            const std::string name = fpk.GetEntryInfo(i)->name;
            EXPECT_GT(DecodedSamples(archive, name), 0) << archive << ": " << name;
        }
    }
}

// A malformed description names its line instead of building half a picture or sound.
TEST(DemoDescriptionTest, ErrorsNameTheLine) {
    const struct {
        const char* text;
        const char* expected;
    } pictureCases[] = {
        {"fill 0 0 1 1 #FFFFFF\n", "line 1: drawing before the first picture"},
        {"picture chip.fpk a.kg 4 4\n\nfill 0 0 1 1 #GGGGGG\n", "line 3:"},
        {"picture chip.fpk a.kg 0 4\n", "line 1: picture"},
        {"picture chip.fpk a.kg 4 4\ntext 0 0 12 #FFFFFF \"open\n", "line 2: unclosed quote"},
        {"picture chip.fpk a.kg 4 4\nrepeat 2 1\n", "line 2: repeat"},
    };
    for (const auto& c : pictureCases) {
        std::vector<tools::DemoPicture> pictures;
        std::string error;
        EXPECT_FALSE(tools::MakeDemoPictures(c.text, pictures, error)) << c.text;
        EXPECT_EQ(error.find(c.expected), 0u) << error;
    }
    const char* soundCases[] = {
        "sound se.fpk a.ogg tone 440\n",
        "sound se.fpk a.ogg melody 120 H4\n",
        "sound se.fpk a.ogg hum 440 1\n",
    };
    for (const char* text : soundCases) {
        std::vector<tools::DemoSound> sounds;
        std::string error;
        EXPECT_FALSE(tools::MakeDemoSounds(text, sounds, error)) << text;
        EXPECT_EQ(error.find("line 1:"), 0u) << error;
    }
}

// The texts of a repeated command, and a small bitmap drawn pixel by pixel.
TEST(DemoDescriptionTest, RepeatedTextsAndPixels) {
    const struct {
        const char* text;
        int index;
        const char* expected;
    } texts[] = {
        {"{i}", 2, "2"},     {"No.{n}", 2, "No.3"},   {"{a|b|c}", 1, "b"},       {"{a|b|c}", 3, ""},
        {"x{|y}z", 0, "xz"}, {"{a|b} {n}", 1, "b 2"}, {"{plain}", 0, "{plain}"},
    };
    for (const auto& c : texts)
        EXPECT_EQ(tools::ExpandDemoText(c.text, c.index), c.expected) << c.text << " " << c.index;

    std::vector<tools::DemoPicture> pictures;
    std::string error;
    ASSERT_TRUE(tools::MakeDemoPictures(
        "picture chip.fpk a.kg 3 2\npixels 0 0 #FF0000 \"#.#\" \".#\"\n", pictures, error))
        << error;
    ASSERT_EQ(pictures.size(), 1u);
    const std::vector<uint8_t>& rgba = pictures[0].rgba;
    ASSERT_EQ(rgba.size(), 3u * 2u * 4u);
    const int painted[6] = {1, 0, 1, 0, 1, 0};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rgba[4 * i], painted[i] ? 255 : 0) << i;
        EXPECT_EQ(rgba[4 * i + 3], painted[i] ? 255 : 0) << i;
    }
}

// The key list of the configuration screen (the picture CFGSht.kg) names, row by row, the keys
// of a function: each key it names must be bound to that function by default, and every
// default key of the function must be named.
TEST(DemoDescriptionTest, KeyListTellsTheDefaultBindings) {
    // The functions as the list words them, and the game keys (their Tessera.ini names) that
    // do them.
    const std::map<std::string, std::set<std::string>> functions = {
        {"ページを進める", {"mespg", "down"}},
        {"スキップ", {"skip"}},
        {"オート", {"auto"}},
        {"ウィンドウを消す", {"meshide"}},
        {"バックログ", {"bklog", "up"}},
        {"ボイスをもう一度聞く", {"right"}},
        {"クイックセーブ", {"qsave"}},
        {"クイックロード", {"qload"}},
        {"設定画面", {"config"}},
        {"ウィンドウと拡大ウィンドウの切り替え", {"mode"}},
        {"ゲームを最小化", {"boss"}},
        {"画面を閉じる（地図ではメニュー）", {"cancel", "menu"}},
    };
    // The keys as the list writes them, with their DirectInput scan codes; mouse actions are
    // named too but are no key.
    const std::map<std::string, int> keys = {
        {"Enter", 28}, {"Esc", 1}, {"Space", 57}, {"Ctrl", 29}, {"Backspace", 14},
        {"Tab", 15},   {"F1", 59}, {"F3", 61},    {"F4", 62},   {"F5", 63},
        {"F9", 67},    {"↑", 200}, {"↓", 208},    {"→", 205},
    };
    const std::set<std::string> mouse = {"左クリック", "右クリック", "ホイール上", "ホイール下"};

    std::ifstream file(DemoSources() / "pictures.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    ASSERT_FALSE(text.str().empty());
    std::vector<tools::DemoLine> lines;
    std::string error;
    ASSERT_TRUE(tools::SplitDemoLines(text.str(), lines, error)) << error;
    // The texts of the key list's picture by row (y) and column (x), repeats unrolled.
    std::map<long, std::map<long, std::string>> rows;
    bool inKeyList = false;
    for (const tools::DemoLine& line : lines) {
        const std::vector<std::string>& w = line.words;
        if (w[0] == "picture") {
            inKeyList = w.size() > 2 && w[2] == "CFGSht.kg";
            continue;
        }
        long n = 1, dx = 0, dy = 0, x = 0, y = 0;
        size_t first = 0;
        if (w[0] == "repeat") {
            ASSERT_TRUE(w.size() > 4 && tools::ParseDemoInt(w[1], n) &&
                        tools::ParseDemoInt(w[2], dx) && tools::ParseDemoInt(w[3], dy));
            first = 4;
        }
        if (!inKeyList || w[first] != "text") continue;
        ASSERT_EQ(w.size(), first + 6) << "line " << line.number;
        ASSERT_TRUE(tools::ParseDemoInt(w[first + 1], x) && tools::ParseDemoInt(w[first + 2], y));
        for (long i = 0; i < n; ++i)
            rows[y + i * dy][x + i * dx] = tools::ExpandDemoText(w[first + 5], static_cast<int>(i));
    }

    std::set<std::string> listed;
    for (const auto& [y, columns] : rows) {
        if (columns.size() != 2) continue;  // the page title
        const std::string& keyText = columns.begin()->second;
        const std::string& function = columns.rbegin()->second;
        const auto wanted = functions.find(function);
        ASSERT_NE(wanted, functions.end()) << "the key list offers '" << function << "'";
        listed.insert(function);
        std::set<std::string> named;
        for (size_t start = 0; start <= keyText.size();) {
            size_t end = keyText.find(" / ", start);
            if (end == std::string::npos) end = keyText.size();
            std::string key = keyText.substr(start, end - start);
            key = key.substr(0, key.find("（"));  // "Ctrl（押している間）"
            start = end + 3;
            if (mouse.contains(key)) continue;
            const auto code = keys.find(key);
            ASSERT_NE(code, keys.end()) << "'" << key << "' for " << function;
            bool bound = false;
            for (const GameKeyBinding& binding : kGameKeys) {
                if (binding.defaultCode != code->second) continue;
                if (!wanted->second.contains(binding.iniKey)) continue;
                bound = true;
                named.insert(binding.iniKey);
            }
            EXPECT_TRUE(bound) << key << " does not " << function;
        }
        EXPECT_EQ(named, wanted->second) << "the keys of " << function;
    }
    EXPECT_EQ(listed.size(), functions.size()) << "functions missing from the key list";
}

}  // namespace

// The extras screens: their pictures at the sizes they are read at, and a gallery table that
// names only pictures of bmp.tbl.
TEST_F(DemoDataTest, ExtrasPicturesAndTheGalleryTable) {
    const struct {
        const char* name;
        int minWidth, minHeight;
    } pictures[] = {
        {"cgbase.bmp", 1280, 720}, {"remibase.bmp", 1280, 720}, {"cgchip.kg", 1096, 1004},
        {"cgchip2.kg", 954, 651},  {"remichip2.kg", 437, 651},  {"cgchip3.kg", 1, 1},
        {"remichip3.kg", 1, 1},    {"CGTM0100.KG", 765, 429},   {"CGTM0200.KG", 765, 429},
        {"RMTM0100.KG", 765, 429}, {"RMTM0200.KG", 765, 429},   {"EDBase.bmp", 1280, 720},
        {"EDChip.kg", 1273, 648},
    };
    for (const auto& e : pictures) {
        int w = 0, h = 0;
        EXPECT_TRUE(DecodesAsPicture("chip.fpk", e.name, w, h)) << e.name;
        EXPECT_GE(w, e.minWidth) << e.name;
        EXPECT_GE(h, e.minHeight) << e.name;
    }
    const std::vector<std::string> rows = Lines("bmp.tbl", '\r');
    for (const std::string& line : Lines("CG.DEF")) {
        if (line.empty() || line[0] == ';' || line[0] == '*') continue;
        const std::string name = line.substr(0, line.find(','));
        EXPECT_NE(std::find(rows.begin(), rows.end(), name), rows.end()) << name;
    }
}
