// The game object for the targets that run the game's own stages on fuzzed data. Making a game
// object costs tens of milliseconds under the sanitizers (tens of thousands of strings and
// masked integers), so these targets use the program's one static game object and bring it back
// after every input to the state of a game object made afresh: every member a run can change is
// made again in place, the process-wide state of the game is reset, and the install and save
// folders (a scratch folder of this process) are emptied. Resetting after the run rather than
// before it also frees what the run allocated within the run, so that libFuzzer's leak check of
// each input sees the game's own leaks only.
//
// With VX_FUZZ_CHECK_RESET=1 in the environment every input also runs on a game object made
// afresh, and the target stops (a trap) when the two runs end in different states: the reset
// would then let an earlier input change what a later one does, hiding faults or making findings
// irreproducible. Running the corpus that way checks the reset. VX_FUZZ_PRINT=1 prints what each
// run left (the state compared, with the error boxes' texts).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AddonArchives.h"
#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/GameGlobals.h"
#include "core/GameStage.h"
#include "core/InputMask.h"
#include "core/KGManager.h"
#include "core/ReplaceMap.h"
#include "core/SaveData.h"
#include "engine/Random.h"
#include "screens/ConfigState.h"
#include "script/Calendar.h"
#include "script/CutIn.h"
#include "script/PictureInsert.h"
#include "script/SysFlag.h"

namespace fuzzgame {

template <typename T>
void Renew(T& object) {
    std::destroy_at(&object);
    std::construct_at(&object);
}

template <typename T, size_t N>
void Renew(T (&objects)[N]) {
    for (T& object : objects) Renew(object);
}

// The scratch folder with "install" and "save" in it, made once; it goes at exit.
class Folders {
public:
    Folders() {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
        m_root = std::string(base) + "vxgamefuzzXXXXXX";
        if (!mkdtemp(m_root.data())) std::abort();
        std::filesystem::create_directories(Install());
        std::filesystem::create_directories(Save());
    }
    ~Folders() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    std::string Install() const { return m_root + "/install"; }
    std::string Save() const { return m_root + "/save"; }

private:
    std::string m_root;
};

inline const Folders& Scratch() {
    static const Folders folders;
    return folders;
}

// The error boxes of the run: how many, and (when the reset is checked) their texts in order,
// part of what a run did.
struct BoxLog {
    size_t count = 0;
    bool keepTexts = false;
    std::string texts;
};
inline BoxLog& Boxes() {
    static BoxLog boxes;
    return boxes;
}

// Empties a folder, keeping the folder itself.
inline void Empty(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// Makes every row of a definition table that is not empty again. The tables are filled by
// start-up and by the configuration screen's choice of CG table; most runs leave them alone, and
// making all 21,140 rows again would cost more than the run.
template <size_t N>
void RenewUsedRows(TableEntry (&rows)[N]) {
    for (TableEntry& row : rows)
        if (row.kind != 0 || row.source != 0 || !row.name.IsEmpty()) Renew(row);
}

// Makes every member a run can change again, as the constructor made it. The window, the device,
// the sound device, the movie players, the input devices and the render thread are never made by
// these targets.
inline void ResetMembers(CTessera& g) {
    Renew(g.m_surfaces);
    Renew(g.m_textures);
    Renew(g.m_bgm);
    Renew(g.m_se);
    Renew(g.m_voice2);
    Renew(g.m_voice);
    Renew(g.m_bgVoice);
    g.m_videoPlayingSnap = false;
    g.m_fullScreenMovie = false;
    g.m_cursorIndex = 0;
    g.m_inputNow = g.m_inputPrev = 0;
    g.m_mouseX = g.m_mouseY = 0;
    Renew(g.m_touch);
    Renew(g.m_gestures);
    g.m_frameCount = 0;
    g.m_cursorLastPos = {-1, -1};
    g.m_cursorMoveTick = 0;
    g.m_cursorHidden = false;
    Renew(g.m_buttons);
    Renew(g.m_kgCache);
    g.m_viewport = {0, 0, 1280, 720};
    g.m_viewportAnimating = g.m_viewportSet = g.m_movieCgPlaying = false;
    g.m_renderViewport = {0, 0, 1280, 720};
    g.m_renderViewportSet = false;
    Renew(g.m_effect);
    Renew(g.m_bulletDefs);
    g.m_bulletDefs.resize(30);
    Renew(g.m_viewportAnim);
    g.m_petalEffectOn = g.m_petalsSetUp = false;
    Renew(g.m_petals);
    g.m_starEffectOn = false;
    Renew(g.m_stars);
    g.m_starBand = {};
    Renew(g.m_fonts);
    Renew(g.m_spChara);
    Renew(g.m_standing);
    Renew(g.m_renderStanding);
    Renew(g.m_decorations);
    g.m_renderFrame = 0;
    Renew(g.m_renderState);
    // Assigned from a new slot rather than made again: the copy shares the new slot's empty
    // text instead of allocating 800 of them.
    static const SpriteSlot kNewSprite;
    for (SpriteSlot& sprite : g.m_layer0) sprite = kNewSprite;
    for (SpriteSlot& sprite : g.m_layer1) sprite = kNewSprite;
    Renew(g.m_spriteTop);
    Renew(g.m_drawList0);
    Renew(g.m_drawList1);
    g.m_builtFrame = 0;
    g.m_buttonFadeOn = false;
    g.m_markupErrorSeen = g.m_markupReported = false;
    g.m_markupErrorPage = g.m_markupReportedPage = 0;
    Renew(g.m_state);
    Renew(g.m_cgSeen);
    Renew(g.m_sceneSeen);
    Renew(g.m_textRead);
    Renew(g.m_bankD);
    Renew(g.m_persistentFlags);
    Renew(g.m_slotInfo);
    RenewUsedRows(g.m_charaTable);
    RenewUsedRows(g.m_cgTable);
    RenewUsedRows(g.m_bgmTable);
    RenewUsedRows(g.m_seTable);
    RenewUsedRows(g.m_movieTable);
    Renew(g.m_voiceDivision);
    Renew(g.m_replaceMap);
    Renew(g.m_settings);
    Renew(g.m_sysData);
    g.m_sysDataReplacesDamaged = false;
    g.m_secondCgTableMissingTold = false;
    g.m_sessionStart = 0;
    Renew(g.m_script);
    Renew(g.m_run);
    Renew(g.m_message);
    Renew(g.m_renderMessage);
    Renew(g.m_backlog);
    Renew(g.m_choiceTexts);
    g.m_choiceTimeLimit = g.m_choiceOptionCount = g.m_choiceLayout = 0;
    for (uint32_t& t : g.m_choiceTimer) t = 0;
    g.m_autoBeforeChoice = g.m_skipBeforeChoice = g.m_choiceSaveLoadMode = false;
    g.m_autoSaveRequest = 0;
    Renew(g.m_displayDelta);
    g.m_indicatorEnd = 0;
    Renew(g.m_advLocal);
    g.m_mapPoint = -1;
    g.m_mapChoice = 0;
    g.m_mapEndFrame = 0;
    g.m_renderBusy = false;
    for (bool& f : g.m_displayFlags) f = false;
    g.m_renderSuspended = false;
    g.m_dwmComposition = false;
    Renew(g.m_cutIn);
    Renew(g.m_pictureInsert);
    Renew(g.m_calendarHud);
    Renew(g.m_stageSnapshot);
    g.m_noticeDeadline = 0;
    Renew(g.m_dateChange);
    Renew(g.m_configSprites);
    Renew(g.m_cgMode);
    Renew(g.m_saveLoad);
    Renew(g.m_kgView);
    g.m_appendContextsBelow = 1;
    Renew(g.m_remi);
    Renew(g.m_logo);
    Renew(g.m_backlogScreen);
    Renew(g.m_storySelect);
    Renew(g.m_statusScreen);
    Renew(g.m_popup);
    Renew(g.m_title);
    Renew(g.m_tutorial);
    Renew(g.m_song);
    Renew(g.m_voiceMessage);
    Renew(g.m_queryScreen);
    Renew(g.m_choiceScreen);
    Renew(g.m_endList);
    g.m_damagedSlotsReported.reset();
    g.m_unslottedRecordsReported = 0;
    g.m_enterIsModeKey = false;
}

// The game's process-wide state, as at the start of the program.
inline void ResetProcessState() {
    ResetGameGlobals();
    SeedRandom(1);
    std::srand(1);
}

// The fuzzing process's one game object, made when first needed, as the program makes its own.
inline CTessera& HarnessGame() {
    static CTessera game;
    return game;
}

// A new game over the scratch folders: install folder current, error boxes recorded.
inline void Prepare(CTessera& g) {
    g.m_settings.installFolder = Scratch().Install().c_str();
    g.m_settings.saveFolder = Scratch().Save().c_str();
    g.m_settings.ddfTitle = "VARENTIOEX";
    g.m_settings.ddfMode = "RETAIN";
    if (chdir(Scratch().Install().c_str()) != 0) std::abort();
    Boxes().count = 0;
    std::string().swap(Boxes().texts);
}

// One tick of the stage dispatch with these game keys held, as the game tick runs it.
inline void Tick(CTessera& g, uint32_t input = 0) {
    g.m_inputPrev = g.m_inputNow;
    g.m_inputNow = input;
    g.DispatchStage();
    ++g.m_frameCount;
}

// A click on button `id` of the top context: pressed in one tick, released in the next. False
// when the context has no such button.
inline bool Click(CTessera& g, int id) {
    ButtonItem* b = g.m_buttons.Find(id);
    if (b->id != id) return false;
    g.m_mouseX = b->screen.left + 1;
    g.m_mouseY = b->screen.top + 1;
    Tick(g, kInputLeftButton);
    Tick(g, 0);
    return true;
}

// What a run left: the state of play, the page, the backlog, the sprites, the script's place,
// the system data, the files it wrote and the error boxes it showed. Times of day, the seeds
// drawn from the clock and what follows the clock's high word (the play counter, flag 0, and the
// return-point file's number, flag 33, and the file's name) are left out.
inline std::string Digest(CTessera& g) {
    std::string d;
    auto put = [&d](long long v) { d += std::to_string(v) + ' '; };
    const GameState& s = g.m_state;
    d += "state ";
    for (int32_t v : s.stageStack) put(v);
    put(s.stage);
    for (int32_t v : s.step) put(v);
    const GameState::DisplayRegisters& r = s.display;
    for (int32_t v :
         {r.bgCg, r.kgSlot14, r.bgm, r.movie, r.loopSe, r.bgVoice, r.fcg, r.fcgParam, s.result})
        put(v);
    for (int p = 0; p < GameState::kPositions; ++p)
        for (int32_t v : {r.kgNo[p], r.charaId[p], r.drawOrder[p], r.kgFlags[p]}) put(v);
    for (int i = 0; i < GameState::kFlagCount; ++i)
        put(i == SysFlag::PlayCounter || i == SysFlag::ReturnFile ? 0 : s.flags[i]);
    d += "\npage ";
    for (const CQnString& line : g.m_message.lines) d += std::string(line.GetString()) + '|';
    d += g.m_message.speaker.GetString();
    put(g.m_message.shown);
    put(g.m_message.totalChars);
    d += "\nbacklog ";
    for (const BacklogEntry& e : g.m_backlog.entries) {
        for (const CQnString& line : e.lines) d += std::string(line.GetString()) + '|';
        put(e.voice);
    }
    d += "\nrun ";
    for (int32_t v : {int32_t{g.m_run.autoMode}, int32_t{g.m_run.skipMode},
                      int32_t{g.m_run.replaying}, g.m_script.GetProgramCounter(),
                      g.m_script.GetCurrentIndex(), static_cast<int32_t>(g.m_frameCount)})
        put(v);
    d += "\nsprites ";
    for (const SpriteSlot* layer : {g.m_layer0, g.m_layer1}) {
        for (int i = 0; i < kSpriteSlotCount; ++i) {
            const SpriteSlot& sp = layer[i];
            if (!sp.used) continue;
            for (long long v :
                 {i, sp.texture, sp.texture2, sp.xFrom, sp.xTo, sp.yFrom, sp.yTo, sp.widthFrom,
                  sp.heightFrom, sp.alphaFrom, sp.alphaTo, static_cast<int32_t>(sp.startFrame),
                  static_cast<int32_t>(sp.endFrame), sp.kind})
                put(v);
            d += std::string(sp.text.GetString()) + '|';
        }
    }
    d += "\nsystem ";
    uint8_t header[SystemDataHeader::kSize];
    g.m_sysData.Encode(header);
    for (uint8_t b : header) put(b);
    uint64_t banks = 0;
    for (CMaskedInt& v : g.m_cgSeen) banks = banks * 31 + static_cast<uint32_t>(v.Get());
    for (CMaskedInt& v : g.m_sceneSeen) banks = banks * 31 + static_cast<uint32_t>(v.Get());
    for (CMaskedInt& v : g.m_textRead) banks = banks * 31 + static_cast<uint32_t>(v.Get());
    for (int i = 1; i < kPersistentFlagCount; ++i)
        banks = banks * 31 + static_cast<uint32_t>(g.m_persistentFlags[i].Get());
    d += std::to_string(banks);
    d += "\nfiles ";
    std::error_code ignored;
    std::vector<std::string> files;
    for (const std::string& folder : {Scratch().Install(), Scratch().Save()})
        for (const auto& e : std::filesystem::directory_iterator(folder, ignored)) {
            std::string name = e.path().filename().string();
            if (IsReturnPointFileName(name)) name = "rs.dat";
            files.push_back(name + ":" + std::to_string(e.is_regular_file() ? e.file_size() : 0));
        }
    std::sort(files.begin(), files.end());
    for (const std::string& f : files) d += f + ' ';
    d += "\nboxes " + std::to_string(Boxes().count) + ' ' + Boxes().texts;
    return d;
}

inline bool Set(const char* variable) {
    const char* v = std::getenv(variable);
    return v != nullptr && *v != '\0' && *v != '0';
}

// The high 32 bits of the time as the game counts it for its return-point files (100 ns units
// since 1601): it moves every 429.5 s.
inline uint32_t ClockHighWord() {
    constexpr int64_t kSecondsFrom1601To1970 = 11644473600LL;
    const int64_t us = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    return static_cast<uint32_t>(
        static_cast<uint64_t>(us * 10 + kSecondsFrom1601To1970 * 10000000LL) >> 32);
}

// Runs `body` (game, data, size) on the static game object after the reset; with
// VX_FUZZ_CHECK_RESET set, also on a game object made afresh, and traps when they end apart.
template <typename Body>
void Run(const uint8_t* data, size_t size, Body body) {
    static const bool check = [] {
        SetErrorBoxHandler([](const char* text, const char* caption) {
            BoxLog& log = Boxes();
            ++log.count;
            if (log.keepTexts) log.texts.append(caption).append(":").append(text).append("|");
        });
        Boxes().keepTexts = Set("VX_FUZZ_CHECK_RESET") || Set("VX_FUZZ_PRINT");
        return Set("VX_FUZZ_CHECK_RESET");
    }();
    static const bool print = Set("VX_FUZZ_PRINT");
    auto reset = [](CTessera& g) {
        Empty(Scratch().Install());
        Empty(Scratch().Save());
        ResetProcessState();
        ResetMembers(g);
        Boxes().count = 0;
        std::string().swap(Boxes().texts);
    };
    // The game object as the program made it may differ from one reset after a run.
    CTessera& game = HarnessGame();
    static const bool first = (reset(game), true);
    (void)first;
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) std::abort();

    // Checked twice at most: a pair of runs the clock's high word moved under may end apart
    // through it alone (a script may read the return-point file's number), so it runs again.
    for (int pair = 1;; ++pair) {
        const uint32_t clockBefore = ClockHighWord();
        Prepare(game);
        body(game, data, size);
        if (print) std::fprintf(stderr, "%s\n", Digest(game).c_str());
        if (!check) break;
        const std::string reused = Digest(game);
        reset(game);
        auto fresh = std::make_unique<CTessera>();
        Prepare(*fresh);
        body(*fresh, data, size);
        const std::string made = Digest(*fresh);
        if (reused == made) break;
        if (pair == 1 && ClockHighWord() != clockBefore) {
            fresh.reset();
            reset(game);
            continue;
        }
        std::fprintf(stderr, "the reset game ended apart from a new one:\n%s\n---\n%s\n",
                     reused.c_str(), made.c_str());
        __builtin_trap();
    }
    reset(game);
    if (chdir(cwd) != 0) std::abort();
}

}  // namespace fuzzgame
