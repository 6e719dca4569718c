// The notice stage: three full-screen notices in turn, each for 300 ticks or until the player
// moves on; then the title.
#include "core/CTessera.h"
#include "core/InputMask.h"

namespace {

constexpr uint32_t kNoticeTicks = 300;
constexpr int kCalendarShownFlag = 23;

enum NoticeStep : int32_t {
    kNoticeFirst = 0,
    kNoticeSecond = 100,
    kNoticeThird = 200,
    kNoticeLast = 300,
    kNoticeEnd = 900,
};

}  // namespace

void CTessera::NoticeStage() {
    int32_t& step = m_state.step[kStageNotice];
    const bool movesOn =
        IsKeyReleased(kInputLeftButton) || IsKeyReleased(kInputTouch) || IsKeyTriggered(kInputPage);
    const bool done = movesOn || m_frameCount >= m_noticeDeadline;
    auto show = [this](const char* picture, int32_t next, int32_t& stepWord) {
        WaitRenderIdle();
        LoadBackgroundImage(picture, nullptr);
        m_noticeDeadline = m_frameCount + kNoticeTicks;
        stepWord = next;
    };
    switch (step) {
        case kNoticeFirst:
            m_buttons.Push("");
            // The notices take over from whatever the scene showed.
            EndEffect();
            show("BG500005.BMP", kNoticeSecond, step);
            m_displayFlags[0] = m_displayFlags[1] = m_displayFlags[2] = false;
            m_state.flags[kCalendarShownFlag] = 0;
            if (!m_run.replaying) HideCalendar();
            break;
        case kNoticeSecond:
            if (done) show("BG500002.BMP", kNoticeThird, step);
            break;
        case kNoticeThird:
            if (done) show("BG500001.BMP", kNoticeLast, step);
            break;
        case kNoticeLast:
            if (done) step = kNoticeEnd;
            break;
        case kNoticeEnd:
            m_buttons.Pop();
            m_renderSuspended = true;
            m_state.stage = kStageTitle;
            m_state.step[kStageTitle] = 0;
            step = kNoticeFirst;
            break;
        default:
            break;
    }
}
