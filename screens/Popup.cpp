// The right-click menu, stage 9: six buttons slide in from the right over a frozen picture of
// the screen and offer closing the menu, save, load, the configuration, the title and the exit.
#include <iterator>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ScreenPattern.h"

namespace {

// Steps of the menu. Each tick runs one case, and the gaps between values leave room for the steps
// in between.
enum PopupStep : int32_t {
    kPopupOpen = 0,
    kPopupButtons = 100,
    kPopupInput = 200,
    kPopupTitle = 800,
    kPopupTitleAnswer = 810,
    kPopupToTitle = 820,
    kPopupBackFromConfig = 850,
    kPopupClose = 900,
    kPopupHandOver = 910,
};

// Button ids as returned by UpdateButtons; the menu's key overrides also produce them.
enum PopupId : int32_t {
    kCloseId = 1,
    kSaveId = 2,
    kLoadId = 3,
    kConfigId = 4,
    kTitleId = 5,
    kExitId = 6,
};

constexpr char kPopupContext[] = "Popup";
constexpr int kLayer = 1;
constexpr uint32_t kSlideFrames = 6;
constexpr int32_t kSlideFromX = 1280;
constexpr int32_t kTitleQuestion = 0;
constexpr int kTitleConfirmKind = 6;
constexpr int32_t kSysSeChoice = 0;
constexpr int32_t kSysSeOpen = 2;
constexpr int32_t kSysSeClose = 3;
constexpr int32_t kVoiceEventConfig = 3;
constexpr int32_t kVoiceEventTitle = 10;

// The looks lie in one column of MesChip.kg, 162 × 45 each, the hover look under the normal
// one, in the order save, load, configuration, title, exit, close; the column stands clear of
// the message window's pieces at the sheet's left edge.
constexpr int32_t kLookLeft = 1100;
constexpr int32_t kLookTop = 440;
constexpr int32_t kLookWidth = 162;
constexpr int32_t kLookHeight = 45;

// For look row n, y is 440 + 90·n. Row 5 (close), for example, gives y 890, normal {1100, 890,
// 1262, 935} and hover {1100, 935, 1262, 980}. On screen the button spans x 1119–1281 from the
// given top.
constexpr ButtonDef MenuButton(int32_t id, int32_t top, int32_t inputBit, int32_t lookRow) {
    const int32_t y = kLookTop + 2 * kLookHeight * lookRow;
    const ButtonRect normal{kLookLeft, y, kLookLeft + kLookWidth, y + kLookHeight};
    const ButtonRect hover{kLookLeft, y + kLookHeight, kLookLeft + kLookWidth, y + 2 * kLookHeight};
    return ButtonDef{id,
                     {1119, top, 1281, top + kLookHeight},
                     inputBit,
                     {kMesChipSlot, kMesChipSlot, kMesChipSlot},
                     {normal, hover, normal},
                     {}};
}

// Close comes first in this array and is also bound to the cancel input bit. The slides array of
// PopupLocals is indexed in this order, while kMenuPoints follows the on-screen order from top to
// bottom.
constexpr ButtonDef kMenuButtons[] = {
    MenuButton(kCloseId, 446, static_cast<int32_t>(kInputCancel), 5),
    MenuButton(kSaveId, 187, 0, 0),
    MenuButton(kLoadId, 239, 0, 1),
    MenuButton(kConfigId, 291, 0, 2),
    MenuButton(kTitleId, 342, 0, 3),
    MenuButton(kExitId, 394, 0, 4),
};
constexpr int kMenuButtonCount = static_cast<int>(std::size(kMenuButtons));
// The slide sprite array of PopupLocals must hold one entry per button.
static_assert(kMenuButtonCount == PopupLocals::kMenuButtons);

// One point inside each button, from the top: save, load, configuration, title, exit, close.
constexpr GamePoint kMenuPoints[] = {{1245, 194}, {1245, 242}, {1245, 298},
                                     {1245, 349}, {1245, 401}, {1245, 453}};

// Saving and loading are not offered in a play started from the extras.
bool IsOffered(const ButtonDef& def, bool extraPlay) {
    return !extraPlay || (def.id != kSaveId && def.id != kLoadId);
}

// The capture slot blank at the screen size, the last frame copied into it and shown whole.
void OpenCapture(CTessera& g) {
    PopupLocals& p = g.m_popup;
    CDD9Texture& capture = g.m_textures[kMenuCaptureSlot];
    capture.Release();
    const int32_t w = g.m_settings.screenWidth;
    const int32_t h = g.m_settings.screenHeight;
    if (g.m_settings.singletex)
        capture.CreateClamped(&g.m_d3d, w, h, false, true, D3DFMT_X8R8G8B8);
    else
        capture.Create(&g.m_d3d, w, h, false, true, D3DFMT_X8R8G8B8);
    g.CaptureScreen(kMenuCaptureSlot);
    p.capture = g.AllocSprite(kLayer, 0);
    // A clamped texture may be larger than the screen, so the sprite shows only the logical area;
    // otherwise it shows the whole texture.
    const bool logical = capture.m_clamped;
    const RECT whole{0, 0, logical ? capture.m_logicalWidth : capture.m_width,
                     logical ? capture.m_logicalHeight : capture.m_height};
    g.SetSprite(kLayer, p.capture, kMenuCaptureSlot, 0, 0, &whole);
}

void StartSlide(CTessera& g) {
    PopupLocals& p = g.m_popup;
    // With fast effects no slide sprites are made and slideEnd is the current frame, so
    // kPopupButtons adds the buttons on the next tick.
    if (g.m_sysData.fastEffects) {
        p.slideEnd = g.m_frameCount;
        return;
    }
    // Opened at frame 500, the slide ends at 506. Each offered look moves from x 1280 to its
    // button's left edge over those frames.
    p.slideEnd = g.m_frameCount + kSlideFrames;
    for (int i = 0; i < kMenuButtonCount; ++i) {
        const ButtonDef& def = kMenuButtons[i];
        if (!IsOffered(def, g.m_run.extraPlay != 0)) continue;
        p.slides[i] = g.AllocSprite(kLayer, 0);
        const RECT look{def.source[kLookNormal].left, def.source[kLookNormal].top,
                        def.source[kLookNormal].right, def.source[kLookNormal].bottom};
        // A negative result leaves that slot without the slide animation.
        if (g.SetSprite(kLayer, p.slides[i], kMesChipSlot, kSlideFromX, def.screen.top, &look) < 0)
            continue;
        SpriteSlot* sprite = g.GetSprite(kLayer, p.slides[i]);
        sprite->animFlags = kSpriteAnimX;
        sprite->xTo = def.screen.left;
        sprite->startFrame = g.m_frameCount;
        sprite->endFrame = p.slideEnd;
    }
}

void FreeSlides(CTessera& g) {
    for (int& slide : g.m_popup.slides) {
        g.ReleaseSprite(slide, kLayer);
    }
}

// What every way out of the menu does: the context, slot 7, the capture and its sprite go.
void ReleaseMenu(CTessera& g) {
    // Rendering must be idle before the context is popped and the textures it draws from are
    // released.
    g.WaitRenderIdle();
    g.m_buttons.Pop();
    g.m_textures[kMenuReleaseSlot].Release();
    g.ReleaseSprite(g.m_popup.capture, kLayer);
    g.m_textures[kMenuCaptureSlot].Release();
}

}  // namespace

void CTessera::PopupStage() {
    int32_t& step = m_state.step[kStagePopup];
    PopupLocals& p = m_popup;
    switch (step) {
        case kPopupOpen:
            UpdateTaskbarButtons();
            WaitRenderIdle();
            // Resets the capture, slides and point to -1 and the hand-over target to save/load
            // before a new opening.
            p = PopupLocals();
            OpenCapture(*this);
            // An empty, unnamed context keeps the opener's buttons from reacting while the looks
            // slide in.
            m_buttons.Push(nullptr);
            StartSlide(*this);
            PlaySysSE(kSysSeOpen);
            p.point = -1;
            m_renderSuspended = false;
            step = kPopupButtons;
            break;

        case kPopupButtons:
            if (m_frameCount < p.slideEnd) break;
            if (!m_sysData.fastEffects) FreeSlides(*this);
            // The empty context is swapped for the real one only after the slide, so clicks during
            // the animation do nothing.
            m_buttons.Pop();
            m_buttons.Push(kPopupContext);
            for (const ButtonDef& def : kMenuButtons)
                if (IsOffered(def, m_run.extraPlay != 0)) m_buttons.Add(&def);
            step = kPopupInput;
            break;

        case kPopupInput: {
            int32_t id = UpdateButtons();
            // A right-button release, cancel or the menu key closes the menu; the config key jumps
            // to the configuration.
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel | kInputMenu))
                id = kCloseId;
            if (IsKeyTriggered(kInputConfig)) id = kConfigId;
            // Up first, then down, each warping the cursor onto its point.
            NavigatePoints(*this, p.point, kMenuPoints, IsKeyTriggered(kInputUp), false);
            NavigatePoints(*this, p.point, kMenuPoints, false, IsKeyTriggered(kInputDown));
            // The boss key takes priority over any button chosen on this tick and leaves the menu
            // at kPopupInput underneath.
            if (IsKeyTriggered(kInputBoss)) {
                PushStage(kStageMinimize);
                break;
            }
            switch (id) {
                case kCloseId:
                    PlaySysSE(kSysSeClose);
                    step = kPopupClose;
                    break;
                case kSaveId:
                case kLoadId:
                    // Mode 1 means save and 0 means load. The save/load stage replaces this one
                    // through SetStage instead of returning to it.
                    g_saveLoadMode[0] = id == kSaveId ? 1 : 0;
                    g_saveLoadMode[1] = 0;
                    p.handOverStage = kStageSaveLoad;
                    step = kPopupHandOver;
                    break;
                case kConfigId:
                    WaitRenderIdle();
                    // Display flags 0–2 and the calendar are hidden for the configuration and
                    // restored in kPopupBackFromConfig.
                    for (int i : {0, 1, 2}) m_displayFlags[i] = false;
                    ShowCalendar(false);
                    PlaySystemVoice(kVoiceEventConfig);
                    m_buttons.SetEnabled(false);
                    // The menu is torn down before the configuration is pushed. On return,
                    // kPopupBackFromConfig pops straight out of the menu instead of rebuilding it.
                    ReleaseMenu(*this);
                    m_renderSuspended = true;
                    step = kPopupBackFromConfig;
                    PushStage(kStageConfig);
                    break;
                case kTitleId:
                    PlaySystemVoice(kVoiceEventTitle);
                    step = kPopupTitle;
                    break;
                case kExitId:
                    PlaySysSE(kSysSeChoice);
                    // The step stays at kPopupInput, so the menu keeps working if the quit does
                    // not happen at once.
                    RequestQuit(false);
                    break;
                default:
                    break;
            }
            break;
        }

        case kPopupTitle:
            // When the title confirmation was switched off in the query, no question is asked.
            if (m_sysData.noConfirm[kTitleConfirmKind]) {
                step = kPopupToTitle;
                break;
            }
            step = kPopupTitleAnswer;
            OpenQuery(kTitleQuestion, kTitleConfirmKind);
            break;

        case kPopupTitleAnswer:
            // 0 (no) returns to the menu; any other answer goes to the title.
            step = g_queryAnswer == 0 ? kPopupInput : kPopupToTitle;
            break;

        case kPopupToTitle:
            ReleaseMenu(*this);
            m_buttons.SetEnabled(false);
            // The title starts at step 0, and the menu's own step is reset for its next opening.
            ResetGameState();
            SetStage(kStageTitle);
            m_state.step[kStageTitle] = 0;
            step = kPopupOpen;
            break;

        case kPopupBackFromConfig:
            for (int i : {0, 1, 2}) m_displayFlags[i] = true;
            ShowCalendar(true);
            m_buttons.SetEnabled(true);
            step = kPopupOpen;
            PopStage();
            break;

        case kPopupClose:
        case kPopupHandOver: {
            // Both exits tear the menu down. Closing pops back to the stage that opened the menu,
            // while a hand-over replaces it with the chosen stage at step 0.
            const bool handOver = step == kPopupHandOver;
            ReleaseMenu(*this);
            m_renderSuspended = true;
            step = kPopupOpen;
            if (handOver) {
                SetStage(p.handOverStage);
                m_state.step[p.handOverStage] = 0;
            } else {
                PopStage();
            }
            break;
        }

        default:
            break;
    }
}
