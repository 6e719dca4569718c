// The main loop on the 16 ms tick and the game tick.
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "engine/Random.h"
#include "platform/Cursor.h"
#include "platform/Message.h"
#include "platform/ProcessEnd.h"
#include "platform/Termination.h"
#include "platform/Time.h"
#include "platform/d3d9/FramePresenter.h"

using namespace platform;

namespace {

// A still pointer hides the cursor after this many ticks.
constexpr uint32_t kCursorHideTicks = 300;
// Buttons and wheel that show the cursor again without movement.
constexpr uint32_t kCursorWakeBits =
    kInputLeftButton | kInputRightButton | kInputButton4 | kInputWheelForward | kInputWheelBackward;

void DrainMessages(CApp& app) {
    while (app.PeekAndPump()) {
    }
}

}  // namespace

int CTessera::Run(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                  int showCommand) {
    ResetGameGlobals();
    if (!Init(instance, previous, commandLine, showCommand)) {
        // A failed start-up ends without the exit step: last words have nothing to write either.
        ForgetKeptSystemData();
        // What start-up built goes now, as the exit stage lets it go: the process shuts the
        // platform down before static objects such as this one are destroyed.
        ReleaseDeviceResources();
        m_mainWnd.Destroy();
        return -1;
    }
    RunMainLoop();
    return Exit();
}

void CTessera::RunMainLoop() {
    while (!m_quit) {
        if (TakeTerminationRequest()) Terminate();
        if (m_timerId != 0) {
            Event* events[] = {&m_tickEvent};
            const uint32_t woke =
                MsgWaitForMultipleObjects(1, events, false, INFINITE, QS_ALLINPUT);
            if (woke == WAIT_OBJECT_0) {
                ProcessFrame();
                DrainMessages(*this);
                // What the last words write, should they be said before the next tick.
                KeepSystemData();
            } else if (woke == WAIT_OBJECT_0 + 1) {
                DrainMessages(*this);
            } else {
                OnIdle();
                Sleep(0);
            }
        } else {
            PeekAndPump();
            OnIdle();
            Sleep(1);
        }
        // The render thread only publishes its frames; showing them is the main thread's.
        PresentPendingFrames();
    }
    // The loop is over: what is left to write, the exit step writes on this thread.
    MainThreadEnds();
}

void CTessera::ProcessFrame() {
    PollInput();

    if (m_cursorIndex == 0 || m_cursorIndex == 1) m_cursorIndex = IsKeyDown(kInputLeftButton);

    if (m_mouseX == m_cursorLastPos.x && m_mouseY == m_cursorLastPos.y) {
        if (m_frameCount - m_cursorMoveTick >= kCursorHideTicks) m_cursorHidden = true;
        if (IsKeyDown(kCursorWakeBits)) {
            m_cursorMoveTick = m_frameCount;
            m_cursorHidden = false;
        }
    } else {
        m_cursorLastPos = {m_mouseX, m_mouseY};
        m_cursorMoveTick = m_frameCount;
        m_cursorHidden = false;
    }
    if (m_mouseX >= 0 && m_mouseX < m_settings.screenWidth && m_mouseY >= 0 &&
        m_mouseY < m_settings.screenHeight) {
        HCURSOR cursor = nullptr;
        if (!m_cursorHidden && m_cursorIndex >= 0 && m_cursorIndex < 3)
            cursor = m_cursors[m_cursorIndex];
        SetCursor(cursor);
    }

    if (IsKeyTriggered(kInputMode)) {
        const int32_t stage = m_state.stage;
        if (stage != kStageConfig && stage != kStagePopup && stage != kStageQuery &&
            stage != kStageMinimize && stage != kStageMovie && stage != kStageMovieCG)
            ToggleScreenMode();
    }

    UpdateBGMFade();
    DispatchStage();
    UpdateBackgroundVoicePause();
    UpdateStandingCharacters();
    if (m_starEffectOn) UpdateStarEffect();
    if (m_petalEffectOn) UpdatePetals();
    if (m_message.indicatorOn && m_indicatorEnd < m_frameCount) m_message.indicatorOn = 0;
    if (m_effect.active) UpdateEffect();
    BeginFrameRender();
    ++m_frameCount;
    Random();
}
