// The configuration screen, stage 8: four pages (general, text, sound, key list) that edit the
// configuration of the system data live; the system data is written when the screen closes.
#include <cstring>
#include <iterator>
#include <span>

#include "core/CTessera.h"
#include "core/HintText.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "screens/ConfigButtons.h"
#include "screens/ConfigState.h"
#include "screens/ScreenPattern.h"

namespace {

// Steps of the stage, kept in m_state.step[kStageConfig]. Page-specific steps add 100 x page, so
// page 2's input step is 350 and its drag step is 360. The drag step exists only for pages 1 and 2
// (260 and 360). The highest page step is 450, which stays below kCfgDefaultAsk.
enum ConfigStep : int32_t {
    kCfgEnter = 0,
    kCfgEnterGeneral = 10,
    kCfgSetup = 50,
    kCfgPageSetup = 100,  // + 100 x page
    kCfgPageInput = 150,  // + 100 x page
    kCfgDrag = 160,       // + 100 x page (text and sound pages)
    kCfgDefaultAsk = 800,
    kCfgDefaultAnswer = 810,
    kCfgDefault = 820,
    kCfgClose = 900,
    kCfgTitleAnswer = 950,
    kCfgTitle = 960,
};

// Gives 100 for the general page and 400 for the key list. The setup step rebuilds the whole page,
// so the defaults, query and tab paths all return through it.
constexpr int32_t PageSetupStep(int page) {
    return kCfgPageSetup + 100 * page;
}

// Indexed by page and loaded into kScreenSheet2Slot when a page is set up.
constexpr const char* kPagePictures[kConfigPageCount] = {"CFGGen.kg", "CFGTxt.kg", "CFGSnd.kg",
                                                         "CFGSht.kg"};

// Keyboard points of each page: the top row (Save, Load, the four tabs), the page's own points,
// the bottom row (Default, End game, Title, Back).
constexpr GamePoint kPoints0[] = {
    {290, 50},  {426, 50},   {770, 50},   {906, 50},   {1042, 50},  {1178, 50},  {478, 115},
    {596, 115}, {478, 185},  {596, 185},  {478, 256},  {596, 256},  {478, 327},  {596, 327},
    {478, 397}, {596, 397},  {478, 467},  {596, 467},  {478, 538},  {596, 538},  {478, 609},
    {596, 609}, {704, 139},  {704, 174},  {704, 209},  {704, 244},  {704, 279},  {704, 314},
    {704, 349}, {1003, 139}, {1003, 174}, {1003, 209}, {1003, 244}, {1003, 279}, {1003, 314},
    {704, 476}, {704, 536},  {704, 596},  {1003, 416}, {1003, 476}, {1003, 536}, {1003, 596},
    {55, 687},  {1117, 688}, {1177, 688}, {1237, 688}};
// Each list keeps the same top row (indices 0-5) and bottom row (its last four entries), so cursor
// index 0 is Save and 1 is Load on every page.
constexpr GamePoint kPoints1[] = {{290, 50},   {426, 50},  {770, 50},  {906, 50},  {1042, 50},
                                  {1178, 50},  {478, 128}, {594, 128}, {478, 188}, {594, 188},
                                  {478, 268},  {594, 268}, {478, 332}, {594, 332}, {478, 396},
                                  {594, 396},  {330, 458}, {604, 458}, {55, 687},  {1117, 688},
                                  {1177, 688}, {1237, 688}};
constexpr GamePoint kPoints2[] = {
    {290, 50},   {426, 50},   {770, 50},   {906, 50},   {1042, 50},  {1178, 50},  {478, 129},
    {596, 129},  {478, 178},  {596, 178},  {78, 253},   {380, 253},  {423, 252},  {78, 363},
    {120, 362},  {380, 363},  {78, 463},   {380, 463},  {423, 462},  {60, 600},   {111, 600},
    {162, 600},  {213, 600},  {264, 600},  {315, 600},  {366, 600},  {417, 600},  {468, 600},
    {519, 600},  {570, 600},  {860, 126},  {860, 213},  {860, 300},  {860, 387},  {860, 474},
    {860, 561},  {910, 126},  {910, 213},  {910, 300},  {910, 387},  {910, 474},  {910, 561},
    {1180, 126}, {1180, 213}, {1180, 300}, {1180, 387}, {1180, 474}, {1180, 561}, {1230, 126},
    {1230, 213}, {1230, 300}, {1230, 387}, {1230, 474}, {1230, 561}, {55, 687},   {1117, 688},
    {1177, 688}, {1237, 688}};
constexpr GamePoint kPoints3[] = {{290, 50},  {426, 50}, {770, 50},   {906, 50},   {1042, 50},
                                  {1178, 50}, {55, 687}, {1117, 688}, {1177, 688}, {1237, 688}};
// Pins the list sizes. ConfigInput uses size - 1 as the highest cursor index.
static_assert(std::size(kPoints0) == 46 && std::size(kPoints1) == 22 && std::size(kPoints2) == 58 &&
              std::size(kPoints3) == 10);

// Any page other than 0-2 gets the key-list points.
std::span<const GamePoint> PagePoints(int page) {
    switch (page) {
        case 0:
            return kPoints0;
        case 1:
            return kPoints1;
        case 2:
            return kPoints2;
        default:
            return kPoints3;
    }
}

// Slider hit-test order of the text page, and the sound page's sliders.
constexpr int kTextSliders[] = {0, 2, 1, 3, 4};
// ConfigInput passes each id to HitConfigSlider in this order when no button was hit.
constexpr int kSoundSliders[] = {5, 6, 7, 8, 9, 10, 11, 12, 13, 14};

// The setting of each pair of switches: its page, the lower id, whether the lower id sets 1,
// and the field (a byte or an int).
struct PairField {
    // Matched together with lower and lower + 1, so the same ids can mean different fields on
    // different pages.
    int page;
    int lower;
    // With false, the lower id writes 0 and the upper id writes 1; with true it is the other way
    // round.
    bool lowerSetsOne;
    // Each table entry sets exactly one of byte and word; the other is nullptr.
    uint8_t SystemDataHeader::*byte;
    int32_t SystemDataHeader::*word;
};
using H = SystemDataHeader;
// The general page's ids 11 and 13 are absent because ConfigPageClicked handles the screen mode
// before any pair lookup.
constexpr PairField kPairFields[] = {
    {0, 16, false, &H::fastEffects, nullptr},
    {0, 18, false, &H::fastEffectsInSkip, nullptr},
    {0, 20, true, &H::keepAutoAfterChoice, nullptr},
    {0, 22, true, &H::keepSkipAfterChoice, nullptr},
    {0, 24, true, &H::autoSaveAtChoice, nullptr},
    {0, 26, true, &H::autoCancel, nullptr},
    {0, 28, true, nullptr, &H::useBmp2},
    {0, 30, true, &H::showCount, nullptr},
    {1, 11, false, &H::skipUnread, nullptr},
    {1, 13, true, &H::readColour, nullptr},
    {1, 15, true, &H::fontAntialias, nullptr},
    {1, 17, false, nullptr, &H::fontEdge},
    {1, 19, true, &H::fontShadow, nullptr},
    {2, 21, true, &H::voiceCancel, nullptr},
    {2, 23, true, &H::voiceLoop, nullptr},
};

// Writes the setting of a pair switch; false for an id that is not one.
bool SetPairSwitch(SystemDataHeader& h, int page, int id) {
    // The first entry whose page matches and whose id is lower or lower + 1 wins. For example,
    // page 0 id 17 matches fastEffects (lower 16, lowerSetsOne false): (17 == 16) == false is
    // true, so 1 is written.
    for (const PairField& f : kPairFields) {
        if (f.page != page || (id != f.lower && id != f.lower + 1)) continue;
        const int value = (id == f.lower) == f.lowerSetsOne ? 1 : 0;
        if (f.byte) h.*f.byte = static_cast<uint8_t>(value);
        if (f.word) h.*f.word = value;
        return true;
    }
    // No entry matched, and the header is left untouched.
    return false;
}

// Flips the byte a check box shows.
void FlipBox(SystemDataHeader& h, int page, int id) {
    // Ids map to fields by offset: page 0 id 35 flips noConfirm[1], and page 2 id 38 flips
    // charaVoiceMute[1]. Other page 2 ids, and any id on page 1, leave field null.
    uint8_t* field = nullptr;
    if (page == 0) field = &h.noConfirm[id - 34];
    if (page == 2 && id >= 37) field = &h.charaVoiceMute[id - 37];
    if (page == 2 && id <= 16) {
        static constexpr int kMuteOf[6] = {kSoundBgm,   kSoundSe,    kSoundSysSe,
                                           kSoundMovie, kSoundVoice, kSoundBgVoice};
        // Sound page box ids 11-16 map, in order, to the BGM, SE, system SE, movie, voice and
        // background voice mute entries.
        field = &h.mute[kMuteOf[id - 11]];
    }
    // Any nonzero byte becomes 0, and 0 becomes 1.
    if (field) *field = *field ? 0 : 1;
}

// The lowest keyboard index: Save and Load are skipped where they are left out.
int LowestPoint(const RuntimeFlags& run) {
    // In extra play, Save and Load (indices 0 and 1) are both left off the cursor. When
    // g_saveLoadMode[1] is set, only Save is left off. This matches the buttons SetupConfigButtons
    // omits.
    if (run.extraPlay) return 2;
    return g_saveLoadMode[1] ? 1 : 0;
}

// The whole buffer is cleared first and at most size - 1 bytes are copied, so the face always ends
// in a zero byte even when it is truncated.
void CopyFace(SystemDataHeader& h, const char* face) {
    memset(h.fontFace, 0, sizeof h.fontFace);
    strncpy(h.fontFace, face, sizeof h.fontFace - 1);
}

}  // namespace

// Runs one step per tick. Steps that need input or a query answer return here on later ticks.
void CTessera::ConfigStage() {
    int32_t& step = m_state.step[kStageConfig];
    switch (step) {
        case kCfgEnter:
        case kCfgEnterGeneral:
            WaitRenderIdle();
            m_renderSuspended = true;
            m_voice.Stop();
            StopSE();
            // kCfgEnter opens on the text page and kCfgEnterGeneral on the general page. Rendering
            // stays suspended until a page setup clears it.
            g_configPage = step == kCfgEnter ? 1 : 0;
            step = kCfgSetup;
            break;

        case kCfgSetup: {
            m_displayFlags[1] = true;
            EndEffect();
            UpdateTaskbarButtons();
            m_configSprites = ConfigSprites();
            FreeConfigSprites();
            g_configLastVoiceTest = -1;
            g_configDragSlider = -1;
            g_configHoverId = -1;
            g_configNextStage = 0;
            BuildConfigFontList(m_sysData.fontFace);
            g_configHints = std::make_unique<CStringTable>();
            // The hint table is created either way but filled only when hint text was read.
            if (CQnString hints = ReadHintText(); !hints.IsEmpty()) g_configHints->Load(hints);
            g_configSampleIndex = 0;
            // The snapshot is compared in CloseConfig to detect font and useBmp2 changes, and the
            // background voice is restored from its copy there.
            g_configSavedHeader = m_sysData;
            g_configSavedBgVoice = m_state.display.bgVoice;
            StopBackgroundVoice();
            LoadChip("CfgChip.kg", kScreenChipSlot, nullptr);
            m_buttons.SetEnabled(false);
            // Every page's remembered cursor starts at the same value. At -1 no point is chosen,
            // and the first Up press wraps to the page's last point.
            const int index = m_run.extraPlay ? 1 : g_saveLoadMode[1] ? 0 : -1;
            g_configCursor = index;
            for (int& remembered : g_configPageCursor) remembered = index;
            if (g_configFonts.empty()) {
                ShowSystemError("使用できるフォントがありません"_sj);
                g_configPage = -1;  // no context of the screen to pop
                // The break skips the Push below, which is why CloseConfig must not Pop.
                step = kCfgClose;
                break;
            }
            // Gives the first page setup's Pop a context to remove; after that, each setup pops
            // the previous page's context before SetupConfigButtons pushes a new one.
            m_buttons.Push(nullptr);
            step = PageSetupStep(g_configPage);
            break;
        }

        case kCfgPageSetup:
        case kCfgPageSetup + 100:
        case kCfgPageSetup + 200:
        case kCfgPageSetup + 300: {
            // For example, step 300 gives page 2.
            const int page = (step - kCfgPageSetup) / 100;
            g_configPage = page;
            WaitRenderIdle();
            LoadChip(kPagePictures[page], kScreenSheet2Slot, nullptr);
            // The page-picture sprite is allocated once and reused on every page switch.
            if (m_configSprites.page == -1) m_configSprites.page = AllocSprite(1, 0);
            SetSprite(1, m_configSprites.page, kScreenSheet2Slot, 0, 0, nullptr);
            m_buttons.Pop();
            FreeConfigSprites();
            SetupConfigButtons(page);
            m_buttons.SetEnabled(true);
            ShowConfigSliders();
            // Restores the cursor that ConfigInput saved when this page was left.
            g_configCursor = g_configPageCursor[page];
            g_configDragSlider = -1;
            m_renderSuspended = false;
            // Only the text page shows the font name and the sample text. The sample is timed from
            // this frame.
            if (page == 1) {
                ShowConfigFontName();
                g_configSampleStart = m_frameCount;
                UpdateConfigSample();
            }
            if (page == 3) HideConfigHint();
            step = kCfgPageInput + 100 * page;
            break;
        }

        case kCfgPageInput:
        case kCfgPageInput + 100:
        case kCfgPageInput + 200:
        case kCfgPageInput + 300:
            ConfigInput();
            // The boss key leaves the rest of the tick alone, the sample included.
            if (step == kCfgPageInput + 100 && m_state.stage == kStageConfig) UpdateConfigSample();
            break;

        case kCfgDrag + 100:
        case kCfgDrag + 200:
            // While the button or touch is held, the dragged slider follows the mouse x. On
            // release the page's input step resumes.
            if (IsKeyDown(kInputLeftButton | kInputTouch)) {
                DragConfigSlider(g_configDragSlider, m_mouseX);
            } else {
                ReleaseConfigSlider();
                step = kCfgPageInput + 100 * g_configPage;
            }
            if (g_configPage == 1) UpdateConfigSample();
            break;

        case kCfgDefaultAsk:
            // The answer is read on the next tick. Answer 0 rebuilds the page unchanged; any other
            // answer falls through to apply the defaults.
            OpenQuery(5, 8);
            step = kCfgDefaultAnswer;
            break;
        case kCfgDefaultAnswer:
            if (g_queryAnswer == 0) {
                step = PageSetupStep(g_configPage);
                break;
            }
            [[fallthrough]];
        // Entered directly, without a query, when noConfirm[8] is set.
        case kCfgDefault:
            SetDefaultConfig();
            PlayBGM(m_state.display.bgm);
            g_fontChangePending = true;
            // The face is copied only when it differs, ignoring case, from the current message
            // font.
            if (const char* face = SelectedConfigFont(); face && !g_fontFace.EqualNoCase(face))
                CopyFace(m_sysData, face);
            // Rebuilding the page redraws every switch with its default value.
            step = PageSetupStep(g_configPage);
            break;

        case kCfgTitleAnswer:
            // Answer 0 stays on the page. Otherwise, or straight from kCfgTitle when noConfirm[6]
            // is set, the settings are saved and the game returns to the title.
            if (g_queryAnswer == 0) {
                step = PageSetupStep(g_configPage);
                break;
            }
            [[fallthrough]];
        case kCfgTitle:
            HideConfigHint();
            m_buttons.Pop();
            m_buttons.SetEnabled(false);
            SaveSystemData();
            ReleaseConfigScreen();
            ResetGameState();
            m_state.stage = kStageTitle;
            // All three step counters are zeroed so that each stage starts from its first step
            // next time.
            m_state.step[kStageTitle] = 0;
            m_state.step[kStagePopup] = 0;
            m_state.step[kStageConfig] = 0;
            break;

        case kCfgClose:
            CloseConfig();
            break;

        default:
            break;
    }
}

// The old name sprite is always freed. Without a selected font, no new one is made. The name is
// drawn in opaque black at y 452.
void CTessera::ShowConfigFontName() {
    FreeConfigSprite(*this, m_configSprites.fontName);
    const char* face = SelectedConfigFont();
    if (!face) return;
    int& sprite = m_configSprites.fontName;
    sprite = AllocSprite(1, 0);
    SetTextSprite(1, sprite, 1, ConfigFontNameX(face), 452, face);
    SetSpriteColor(1, sprite, 0, 0, 0, 255);
}

void CTessera::ReleaseConfigSlider() {
    // Restores the knob's normal look before the index is cleared.
    SetConfigKnobLook(*this, g_configDragSlider, false);
    g_configDragSlider = -1;
    HideConfigHint();
}

// Waits for rendering before freeing sprites: markers, sliders, then every other handle. The font
// list, font indices and hint table are cleared too. The saved header is kept, because CloseConfig
// reads it afterwards.
void CTessera::ReleaseConfigScreen() {
    WaitRenderIdle();
    FreeConfigSprites();
    FreeConfigSliders(*this);
    for (int* sprite : {&m_configSprites.page, &m_configSprites.fontName, &m_configSprites.hints[0],
                        &m_configSprites.hints[1], &m_configSprites.sample[0],
                        &m_configSprites.sample[1], &m_configSprites.sample[2]})
        FreeConfigSprite(*this, *sprite);
    g_configFonts.clear();
    g_configFontIndex = g_configDefaultFontIndex = -1;
    g_configHints.reset();
}

void CTessera::CloseConfig() {
    if (const char* face = SelectedConfigFont()) {
        const SystemDataHeader& saved = g_configSavedHeader;
        // A font reload is flagged when the face, antialias, shadow or edge differs from the
        // snapshot taken at setup. The comparison is bounded by the face buffer size.
        const bool unchanged = strncmp(face, saved.fontFace, sizeof saved.fontFace) == 0 &&
                               m_sysData.fontAntialias == saved.fontAntialias &&
                               m_sysData.fontShadow == saved.fontShadow &&
                               m_sysData.fontEdge == saved.fontEdge;
        if (!unchanged) {
            g_fontChangePending = true;
            if (!g_fontFace.EqualNoCase(face)) CopyFace(m_sysData, face);
        }
    }
    HideConfigHint();
    // g_configPage is -1 only when setup ended with no font, and then no page context was pushed.
    if (g_configPage != -1) m_buttons.Pop();
    m_buttons.SetEnabled(false);
    SaveSystemData();
    ReleaseConfigScreen();
    // Changing useBmp2 reloads the file tables, and the current background CG is reloaded from
    // them.
    if (m_sysData.useBmp2 != g_configSavedHeader.useBmp2) {
        LoadFileTables();
        if (m_state.display.bgCg != -1) LoadCG(m_state.display.bgCg, 0);
    }
    PlayBackgroundVoice(g_configSavedBgVoice, true);
    m_displayFlags[1] = false;
    // The next opening starts again from kCfgEnter.
    m_state.step[kStageConfig] = kCfgEnter;
    // 0 returns to the stage below. Otherwise the Save and Load buttons chose kStageSaveLoad.
    if (g_configNextStage == 0)
        PopStage();
    else
        m_state.stage = g_configNextStage;
    m_renderSuspended = true;
}

// For a pair, the clicked button is replaced by its partner's button. The partner's marker is then
// drawn at the clicked place, showing the new value there. Ids absent from kPairFields return
// without sound.
void CTessera::ConfigSwitchClicked(int id) {
    const int page = g_configPage;
    switch (GetConfigOptionKind(page, id)) {
        case kOptionPair:
            if (!SetPairSwitch(m_sysData, page, id)) return;
            PlaySysSE(0);
            m_buttons.Remove(id);
            AddConfigOptionButton(page, GetConfigPartner(page, id));
            // Text page ids 15-20 are the antialias, edge and shadow pairs, so the message font is
            // reapplied.
            if (page == 1 && id >= 15) ApplyConfigFont();
            return;
        case kOptionBox:
            // The box is re-added so that AddConfigOptionButton picks the set or clear look from
            // the flipped value. Sound page boxes play their sound inside ConfigMuteChanged.
            FlipBox(m_sysData, page, id);
            if (page == 2) {
                ConfigMuteChanged(id);
            } else {
                PlaySysSE(0);
            }
            m_buttons.Remove(id);
            AddConfigOptionButton(page, id);
            return;
        default:
            return;
    }
}

// Runs after the mute byte was flipped, so the checks see the new value. Only the BGM, SE and
// background voice boxes need extra work.
void CTessera::ConfigMuteChanged(int id) {
    PlaySysSE(0);
    switch (id) {
        case 11:
            PlayBGM(m_state.display.bgm);
            break;
        case 12:
            if (m_sysData.mute[kSoundSe]) StopSE();
            break;
        case 16:
            if (m_sysData.mute[kSoundBgVoice]) PlayBackgroundVoice(-1, true);
            break;
        default:
            break;
    }
}

void CTessera::ApplyConfigFont() {
    if (const char* face = SelectedConfigFont()) SetMessageFontName(face, true);
}

// Handles ids with their own actions first. Any other id is passed on to ConfigSwitchClicked.
void CTessera::ConfigPageClicked(int id) {
    const int page = g_configPage;
    if (page == 0 && (id == 11 || id == 13)) {
        PlaySysSE(0);
        // The header changes only when modes are available. The switch is redrawn from screenMode
        // either way, so an unavailable mode leaves the old one shown.
        if (m_settings.modeAvailable[0]) {
            m_settings.window = 1;
            m_sysData.scaleMode = id == 13 ? 1 : 0;
            m_sysData.screenMode = id == 13 ? 2 : 0;
            ChangeScreenMode(true, id == 13, false);
        }
        ShowConfigScreenMode(*this);
        return;
    }
    if (page == 0 && id >= 49 && id <= 57) {
        PlaySysSE(0);
        // The value is the entry offset, 0-8. Hidden entries in kHiddenRightClickEntries get no
        // button.
        m_sysData.rightClickFunction = id - 49;
        ShowConfigChoices(*this, 0, 49, 9, m_sysData.rightClickFunction, kHiddenRightClickEntries);
        return;
    }
    if (page == 1 && (id == 21 || id == 22)) {
        const int count = static_cast<int>(g_configFonts.size());
        // With fewer than two fonts, the arrows do nothing and make no sound.
        if (count < 2) return;
        PlaySysSE(0);
        // The index wraps. With 5 fonts, id 21 from index 0 gives 4, and id 22 from index 4 gives
        // 0.
        g_configFontIndex = id == 21 ? (g_configFontIndex <= 0 ? count - 1 : g_configFontIndex - 1)
                                     : (g_configFontIndex >= count - 1 ? 0 : g_configFontIndex + 1);
        ShowConfigFontName();
        ApplyConfigFont();
        return;
    }
    if (page == 2) {
        switch (id) {
            case 18:
                PlaySysSE(5);
                return;
            case 19:
                PlaySysSE(6);
                return;
            case 20:
                PlayBackgroundVoice(6101, false);
                return;
            case 25:
            case 26:
            case 27:
                m_sysData.navigator = id - 25;
                ShowConfigChoices(*this, 2, 25, 3, m_sysData.navigator, 0);
                PlaySystemVoice(40);
                return;
            case 49:
            case 50:
            case 51:
            case 52:
                // The offset 0-3 chooses the character whose test voice is played.
                g_configLastVoiceTest = id - 49;
                PlayVoice(kConfigVoiceCharacters[id - 49], kConfigTestVoice, false);
                return;
            default:
                break;
        }
    }
    ConfigSwitchClicked(id);
}

void CTessera::ConfigInput() {
    int32_t& step = m_state.step[kStageConfig];
    const int page = g_configPage;
    int id = UpdateButtons();
    if (const int hovered = m_buttons.GetHoveredId(); hovered != g_configHoverId) {
        g_configHoverId = hovered;
        ShowConfigHint(hovered);
    }
    // Right-button release or cancel acts as Back (id 8) and overrides any clicked button.
    if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) id = 8;

    const std::span<const GamePoint> points = PagePoints(page);
    const int lowest = LowestPoint(m_run);
    const int highest = static_cast<int>(points.size()) - 1;
    int& index = g_configCursor;
    const int before = index;
    // Up and Down wrap within lowest..highest. On the key-list page, Down from 9 goes to 0 unless
    // Save or Load is skipped.
    if (IsKeyTriggered(kInputUp) && --index < lowest) index = highest;
    if (IsKeyTriggered(kInputDown) && ++index > highest) index = lowest;
    // The cursor warps only when the index changed and lies inside the page's list.
    if (index != before && index >= 0 && index <= highest)
        WarpCursorToGamePoint(points[index].x, points[index].y);

    // Handled before the id, so a click in this tick is ignored when the boss key is pressed.
    if (IsKeyTriggered(kInputBoss)) {
        PushStage(kStageMinimize);
        return;
    }

    switch (id) {
        // No button was hit, so each slider is hit-tested. If one is now dragged, the drag step
        // takes over the next ticks.
        case -1:
            if (page == 1 || page == 2) {
                const std::span<const int> sliders =
                    page == 1 ? std::span<const int>(kTextSliders) : kSoundSliders;
                for (int slider : sliders) HitConfigSlider(slider);
                if (g_configDragSlider != -1) step = kCfgDrag + 100 * page;
            }
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            PlaySysSE(0);
            // Clicking the current page's tab only plays the sound.
            if (id - 1 == page) break;
            g_configPageCursor[page] = index;
            if (page == 1) {
                // Leaving the text page frees its font name and sample sprites, which no other
                // page rebuilds.
                FreeConfigSprite(*this, m_configSprites.fontName);
                for (int& s : m_configSprites.sample) FreeConfigSprite(*this, s);
            }
            g_configPage = id - 1;
            m_renderSuspended = true;
            step = PageSetupStep(g_configPage);
            break;
        case 5:
            step = m_sysData.noConfirm[8] ? kCfgDefault : kCfgDefaultAsk;
            break;
        case 6:
            // Save is ignored when g_saveLoadMode[1] is set. g_saveLoadMode[0] is 1 for Save and 0
            // for Load, and the stage switch happens in CloseConfig.
            if (g_saveLoadMode[1]) break;
            g_saveLoadMode[0] = 1;
            g_configNextStage = kStageSaveLoad;
            step = kCfgClose;
            break;
        case 7:
            g_saveLoadMode[0] = 0;
            g_configNextStage = kStageSaveLoad;
            step = kCfgClose;
            break;
        case 8:
            PlaySysSE(0);
            step = kCfgClose;
            break;
        case 9:
            if (m_sysData.noConfirm[6]) {
                step = kCfgTitle;
                break;
            }
            OpenQuery(0, 6);
            step = kCfgTitleAnswer;
            break;
        case 10:
            PlaySysSE(0);
            RequestQuit(false);
            // Every page except the text page is rebuilt after the quit request.
            if (page != 1) step = PageSetupStep(page);
            break;
        default:
            ConfigPageClicked(id);
            break;
    }
}
