// The game's process-wide variables, all in one place: the few values that outlive a game object
// or are shared by screens with no owner between them. ResetGameGlobals gives every one its
// starting value, and empties the tables read from the data at start-up; start-up runs it
// first, and the tests before every test.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/AddonArchives.h"
#include "core/SystemData.h"
#include "engine/CQnString.h"
#include "engine/CStringTable.h"
#include "screens/CGTable.h"
#include "script/MapData.h"

inline constexpr int kConfigPageCount = 4;

// The BGM change in progress: the old BGM fades out over `frames` ticks, then `pending` starts.
struct BgmFade {
    bool fading = false;
    int32_t from = -1;
    int32_t pending = -1;
    bool pendingLoop = true;
    uint32_t startFrame = 0;
    uint32_t endFrame = 0;
    uint32_t frames = 0;
};

// The movie CG played by CTessera::PlayMovieCG and the CG shown after it (stage 29).
struct PendingShowCg {
    int32_t movieCg = -1;
    int32_t nextCg = -1;
};

class ReplaceMap;

void ResetGameGlobals();

// ---- Program ---------------------------------------------------------------------------------
// Set by a quit request; the main loop ends at the next tick.
extern bool g_quitRequested;
// The face of the message fonts in use, and whether they are to be made again at the next frame.
extern CQnString g_fontFace;
extern bool g_fontChangePending;
// Taskbar button commands, first in first out.
extern std::vector<int> g_commandQueue;
// Picture names the KG cache could not open; it answers them with the dummy from then on.
extern std::vector<CQnString> g_kgFailedNames;
// The replace map that file opening consults, set by start-up.
extern std::atomic<const ReplaceMap*> g_activeReplaceMap;

// ---- Add-on archives -------------------------------------------------------------------------
extern char g_addonArchivePaths[kAddonItemCount][kAddonPathSize];
extern char g_dlcNames[kAddonItemCount][kDlcNameSize];
extern char g_patchArchivePath[kAddonPathSize];
extern int g_patchVersion;

// ---- Posting ---------------------------------------------------------------------------------
// Posting may be offered: the library is loaded and has its settings.
extern bool g_tweetAvailable;
// The picture handed to the library (UTF-16).
extern char16_t g_tweetImagePath[260];

// ---- Sound and the map -----------------------------------------------------------------------
extern BgmFade g_bgmFade;
// The map handed from the ADV stage to the map stage.
extern MapData g_mapData;
extern PendingShowCg g_pendingShowCg;

// ---- Screens ---------------------------------------------------------------------------------
// The answer of the last query (1 yes, 0 no, -1 while asking), its question and kind.
extern int32_t g_queryAnswer;
extern int32_t g_queryQuestion;
extern int32_t g_queryFlagIndex;
// The save and load screen's mode (1 save, 0 load) and mode lock.
extern uint8_t g_saveLoadMode[2];
// The SE last played by the title's SE test.
extern int32_t g_seTestIndex;
extern std::unique_ptr<CStringTable> g_sceneSelectHints;

// The configuration screen, kept between ticks.
extern int g_configPage;  // 0 general, 1 text, 2 sound, 3 key list
extern int g_configCursor;
extern int g_configPageCursor[kConfigPageCount];
extern SystemDataHeader g_configSavedHeader;
extern int32_t g_configSavedBgVoice;
extern int g_configNextStage;  // 0 pop back, 17 the save and load screen
extern int g_configHoverId;
extern int g_configDragSlider;     // -1 none
extern int g_configLastVoiceTest;  // voice-test entry 0-3, -1 none
extern std::vector<CQnString> g_configFonts;
extern int g_configFontIndex;
extern int g_configDefaultFontIndex;
extern std::unique_ptr<CStringTable> g_configHints;
extern int g_configSampleIndex;
extern uint32_t g_configSampleStart;

// The CG gallery table, read once at start-up, and the gallery's view.
extern CGTableEntry g_cgTable[kCgSections][kCgPagesPerSection][kCgEntriesPerPage];
extern int32_t g_cgPages[kCgSections];  // pages used per section
extern int32_t g_cgSectionCount;        // sections in use, at most kCgSections
extern bool g_cgUnlocked[kCgSections];
extern int g_cgViewEntry;
extern int32_t g_cgViewBase;
extern int32_t g_cgViewCount;
extern int32_t g_cgViewVariation;
extern bool g_cgViewScroll;
extern int32_t g_cgViewSize[2];
extern int32_t g_cgScrollPos[2];
