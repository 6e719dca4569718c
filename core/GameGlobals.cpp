/*
 * Defines every process-wide variable declared in GameGlobals.h and ResetGameGlobals, which
 * assigns each one the same value it is defined with. The two lists must agree value by value:
 * g_queryAnswer, the config cursors and the font indexes start at -1, g_configPage at 1 and the
 * gallery page counts at 1, so a variable given one value here and another in the reset would
 * start differently in a test than at start-up. The reset also empties the logo entries and the KG
 * view tables read from the data, and calls SST::Reset.
 */
#include "core/GameGlobals.h"

#include <algorithm>
#include <iterator>

#include "screens/KGViewConf.h"
#include "screens/Logo.h"
#include "screens/SpecialScene.h"

// constinit: every one of these is ready before main without running any code.
constinit bool g_quitRequested = false;
CQnString g_fontFace;
constinit bool g_fontChangePending = false;
constinit std::vector<int> g_commandQueue;
constinit std::vector<CQnString> g_kgFailedNames;
// Atomic so that one thread storing the map and another loading it do not race.
constinit std::atomic<const ReplaceMap*> g_activeReplaceMap{nullptr};

constinit char g_addonArchivePaths[kAddonItemCount][kAddonPathSize] = {};
constinit char g_dlcNames[kAddonItemCount][kDlcNameSize] = {};
constinit char g_patchArchivePath[kAddonPathSize] = {};
constinit int g_patchVersion = 0;

constinit bool g_tweetAvailable = false;
constinit char16_t g_tweetImagePath[260] = {};

constinit BgmFade g_bgmFade;
constinit MapData g_mapData;
constinit PendingShowCg g_pendingShowCg;

constinit int32_t g_queryAnswer = -1;
constinit int32_t g_queryQuestion = 0;
constinit int32_t g_queryFlagIndex = 0;
constinit uint8_t g_saveLoadMode[2] = {};
constinit int32_t g_seTestIndex = 0;
constinit std::unique_ptr<CStringTable> g_sceneSelectHints;

constinit int g_configPage = 1;
constinit int g_configCursor = -1;
// One saved cursor for each of the kConfigPageCount (4) pages; -1 is the value both here and in
// the reset.
constinit int g_configPageCursor[kConfigPageCount] = {-1, -1, -1, -1};
constinit SystemDataHeader g_configSavedHeader;
constinit int32_t g_configSavedBgVoice = -1;
constinit int g_configNextStage = 0;
constinit int g_configHoverId = -1;
constinit int g_configDragSlider = -1;
constinit int g_configLastVoiceTest = -1;
constinit std::vector<CQnString> g_configFonts;
constinit int g_configFontIndex = -1;
constinit int g_configDefaultFontIndex = -1;
constinit std::unique_ptr<CStringTable> g_configHints;
constinit int g_configSampleIndex = 0;
constinit uint32_t g_configSampleStart = 0;

constinit CGTableEntry g_cgTable[kCgSections][kCgPagesPerSection][kCgEntriesPerPage];
// ResetGameGlobals fills every entry of g_cgPages with 1 again, so a reset gallery starts with one
// page per section.
constinit int32_t g_cgPages[kCgSections] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
constinit int32_t g_cgSectionCount = 0;
constinit bool g_cgUnlocked[kCgSections] = {};
constinit int g_cgViewEntry = 0;
constinit int32_t g_cgViewBase = 0;
constinit int32_t g_cgViewCount = 0;
constinit int32_t g_cgViewVariation = 0;
constinit bool g_cgViewScroll = false;
constinit int32_t g_cgViewSize[2] = {};
constinit int32_t g_cgScrollPos[2] = {};

// Works in the order of the definitions above; arrays are reset with std::fill over std::begin and
// std::end, so their sizes come from the declarations and not from numbers repeated here.
void ResetGameGlobals() {
    g_quitRequested = false;
    g_fontFace = CQnString();
    g_fontChangePending = false;
    g_commandQueue.clear();
    g_kgFailedNames.clear();
    g_activeReplaceMap.store(nullptr);

    // The two-dimensional buffers are cleared one row at a time, because std::fill over the outer
    // array would take whole rows as its elements.
    for (auto& path : g_addonArchivePaths) std::fill(std::begin(path), std::end(path), '\0');
    for (auto& name : g_dlcNames) std::fill(std::begin(name), std::end(name), '\0');
    std::fill(std::begin(g_patchArchivePath), std::end(g_patchArchivePath), '\0');
    g_patchVersion = 0;

    g_tweetAvailable = false;
    std::fill(std::begin(g_tweetImagePath), std::end(g_tweetImagePath), u'\0');

    // Assigning default-constructed objects brings back the member defaults, e.g. BgmFade::from
    // and pending at -1 and pendingLoop true.
    g_bgmFade = BgmFade();
    g_mapData = MapData();
    g_pendingShowCg = PendingShowCg();

    g_queryAnswer = -1;
    g_queryQuestion = 0;
    g_queryFlagIndex = 0;
    std::fill(std::begin(g_saveLoadMode), std::end(g_saveLoadMode), uint8_t{0});
    g_seTestIndex = 0;
    // reset() destroys the hint table, so a screen that uses it has to build it again.
    g_sceneSelectHints.reset();

    g_configPage = 1;
    g_configCursor = -1;
    std::fill(std::begin(g_configPageCursor), std::end(g_configPageCursor), -1);
    g_configSavedHeader = SystemDataHeader();
    g_configSavedBgVoice = -1;
    g_configNextStage = 0;
    g_configHoverId = -1;
    g_configDragSlider = -1;
    g_configLastVoiceTest = -1;
    g_configFonts.clear();
    g_configFontIndex = -1;
    g_configDefaultFontIndex = -1;
    g_configHints.reset();
    g_configSampleIndex = 0;
    g_configSampleStart = 0;

    // The gallery table has three levels: each page of each section is filled with default
    // entries.
    for (auto& section : g_cgTable)
        for (auto& page : section) std::fill(std::begin(page), std::end(page), CGTableEntry());
    std::fill(std::begin(g_cgPages), std::end(g_cgPages), 1);
    g_cgSectionCount = 0;
    std::fill(std::begin(g_cgUnlocked), std::end(g_cgUnlocked), false);
    g_cgViewEntry = 0;
    g_cgViewBase = 0;
    g_cgViewCount = 0;
    g_cgViewVariation = 0;
    g_cgViewScroll = false;
    std::fill(std::begin(g_cgViewSize), std::end(g_cgViewSize), 0);
    std::fill(std::begin(g_cgScrollPos), std::end(g_cgScrollPos), 0);

    // The tables read from the data at start-up.
    LogoEntries().clear();
    SST::Reset();
    KGViewTables().Clear();
}
