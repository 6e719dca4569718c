// The message page: built from a message command and the scene text, marked read, typed out at
// the configured speed, and kept in the history for the backlog.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/AdvStep.h"
#include "script/GameKeys.h"
#include "script/SysFlag.h"

namespace {

// Text colours are 0x00BBGGRR. The read colour applies only when the page is already read and the
// readColour setting is on.
constexpr int32_t kNormalText = 0xFFFFFF;
constexpr int32_t kReadText = 0xCDC1B4;
constexpr int32_t kShadow = 0x0B0B38;
constexpr int kLastActWithReadMarks = 25;
// First read-mark entry of each act A-Z.
constexpr int32_t kReadMarkBase[26] = {0,    200,  300,  500,  600,  800,  900,  1000, 1100,
                                       1200, 1900, 1800, 1400, 1900, 1900, 1900, 1900, 1900,
                                       1900, 1900, 1900, 1900, 1300, 1900, 1900, 1900};

// overlay is the source rectangle of the window picture drawn over a spoken page; narration uses
// an empty one.
struct WindowType {
    int32_t tint;
    int32_t overlay[4];  // of a spoken page
};
constexpr WindowType kWindowTypes[4] = {
    {0x36AEF3, {0, 0, 0, 0}},
    {0xDEEA76, {0, 0, 0, 0}},
    {0xE19DFF, {0, 554, 0, 0}},
    {0xEF9F98, {1024, 166, 0, 451}},
};
constexpr int32_t kTintAlpha = 148;
constexpr int kWaitIconFrames = 18;
// The wait icon advances once more than six frames have passed since its last step, so every
// seventh frame, cycling through 18 images.
constexpr uint32_t kWaitIconInterval = 6;

}  // namespace

void CopySceneState(GameState& to, const GameState& from) {
    to.display = from.display;
    std::copy(std::begin(from.reserved), std::end(from.reserved), to.reserved);
    to.result = from.result;
    std::copy(std::begin(from.flags), std::end(from.flags), to.flags);
}

int32_t CTessera::ReadMarkIndex() const {
    const SceneRecord* record = m_script.CurrentScene();
    if (!record) return -1;
    return ReadMarkIndex(record->act, m_script.GetCurrentIndex());
}

// The entry is the act's base plus the script index: act 1 at index 5 gives 205. Entries at or
// past kTextReadCount give -1, as do acts outside 0-25 and negative indices.
int32_t CTessera::ReadMarkIndex(int32_t act, int32_t index) const {
    if (act < 0 || act > kLastActWithReadMarks || index < 0) return -1;
    const int32_t entry = kReadMarkBase[act] + index;
    return entry < kTextReadCount ? entry : -1;
}

void CTessera::ClearMessage() {
    for (CQnString& line : m_message.lines) line.Clear();
    m_message.speaker.Clear();
    m_message.nameOffsetX = 0;
    m_message.rubyTags.clear();
}

void CTessera::SetSpeakerName(const char* text) {
    m_message.speaker = text;
    // A speaker named by a lone ＊ shows no name. The name is shifted left 7 pixels per unit of its
    // length, so a length of 4 gives -28.
    if (m_message.speaker == CQnString("＊"_sj)) m_message.speaker.Clear();
    m_message.nameOffsetX = -7 * m_message.speaker.GetLength();
}

void CTessera::ShowMessageWindow(bool show) {
    m_message.shown = show ? 1 : 0;
    m_message.hoveredButton = -1;
    if (std::strcmp(m_buttons.Top().name, kMessageContext) == 0) m_buttons.SetEnabled(show);
}

void CTessera::ResetMessageWindowLayout() {
    m_message.textureSlot = kMesChipSlot;
    const int32_t rect[4] = {0, 554, 0, 0};
    std::copy(std::begin(rect), std::end(rect), m_message.windowRect);
    m_message.textOrigin[0] = 247;
    m_message.textOrigin[1] = 17;
    m_message.nameOrigin[0] = 325;
    m_message.nameOrigin[1] = -32;
    m_message.frameShown = 1;
    m_message.barShown = 0;
}

// The window type of game flag 26; values outside 0-3 count as 0.
static const WindowType& CurrentWindowType(CTessera& game) {
    int32_t type = game.SPTGetFlagValue(SysFlag::WindowStyle);
    return kWindowTypes[type >= 0 && type <= 3 ? type : 0];
}

void CTessera::ApplyMessageWindowType() {
    m_message.tintColor = CurrentWindowType(*this).tint;
    m_message.tintAlpha = kTintAlpha;
}

void CTessera::ShowTimedIndicator() {
    if (m_message.indicatorOn) return;
    m_message.indicatorOn = 1;
    // A call while the indicator is on does not extend its 60-frame end.
    m_indicatorEnd = m_frameCount + 60;
}

void CTessera::StepWaitIcon() {
    if (m_frameCount > m_message.waitIconTime + kWaitIconInterval) {
        m_message.waitIconFrame = (m_message.waitIconFrame + 1) % kWaitIconFrames;
        m_message.waitIconTime = m_frameCount;
    }
}

void CTessera::HideTimedIndicator() {
    if (m_message.indicatorOn) m_message.indicatorOn = 0;
}

int32_t CTessera::PageTextSpeed() const {
    // Voiced pages use the second speed setting. AdvTypePage divides the elapsed frames by this
    // value, and 0 means instant.
    return m_sysData.textSpeed[m_message.voiced ? 1 : 0];
}

bool CTessera::IsTextInstant() const {
    return PageTextSpeed() == 0;
}

bool CTessera::IsSkipAllowed() const {
    // A read page may always be skipped. An unread one may be skipped only when skipping unread
    // text is set and skipping is not blocked.
    return m_message.pageRead || (!m_run.skipBlocked && m_sysData.skipUnread);
}

// aValue is the first scene-text line and bValue the line count. On a spoken page the first line
// carries the speaker name up to its first full-width space, and the text starts one line later.
void CTessera::SetMessagePage(const ScriptCommand& command) {
    const int32_t speaker = command.speaker;
    const int32_t voice = command.aType;
    const int64_t first = command.aValue;
    const int64_t count = command.bValue;

    m_message.rubyTags.clear();
    m_message.voiced = 0;
    const bool narration = speaker == m_settings.narratorId;
    int64_t textLine = first;
    int64_t lineCount = count;
    if (narration) {
        SetSpeakerName("");
    } else {
        CQnString nameLine =
            m_script.GetLine(static_cast<int>(std::clamp<int64_t>(first, INT32_MIN, INT32_MAX)));
        CQnString name = nameLine.GetFirstToken("　"_sj);
        if (name.EqualNoCase("＊＊＊＊＊"_sj)) name.Clear();
        SetSpeakerName(name.GetString());
        ++textLine;
        --lineCount;
        m_message.voiced = voice != 0;
    }

    // Lines past the fourth are reported, one box each, as far as the scene text reaches.
    int32_t total = 0;
    int stored = 0;
    for (int64_t i = 0; i < lineCount; ++i) {
        const int64_t index = textLine + i;
        const bool inText = index >= 0 && index < m_script.GetLineCount();
        if (i >= kPageLines) {
            if (!inText && i > kPageLines) break;
            ShowSystemError("１ページの行数が多すぎる"_sj);
            continue;
        }
        SetMessageLine(static_cast<int>(i),
                       inText ? CQnString(m_script.GetLine(static_cast<int>(index))) : "");
        // totalChars counts bytes rounded up in pairs, codes included, so a 7-byte line adds 4.
        // AdvTypePage ends typing once charsShown reaches it.
        total += (m_message.lines[i].GetLength() + 1) / 2;
        stored = static_cast<int>(i) + 1;
    }
    m_message.totalChars = total;

    const WindowType& type = CurrentWindowType(*this);
    for (int k = 0; k < 4; ++k) m_message.overlayRect[k] = narration ? 0 : type.overlay[k];
    ApplyMessageWindowType();
    // Lines past those filled are emptied, so text of the previous page does not remain.
    for (int i = stored; i < kPageLines; ++i) SetMessageLine(i, "");

    // Read marks keep per scene record the highest command position read.
    const int32_t pc = m_script.GetProgramCounter();
    m_message.pageRead = 0;
    const int32_t mark = ReadMarkIndex();
    if (mark >= 0) {
        // The page counts as read when the stored position is at least the current one. Stored 40
        // with pc 35 is read, while pc 50 is unread and stores 50.
        m_message.pageRead = m_textRead[mark].Get() >= pc;
        if (!m_message.pageRead) m_textRead[mark] = pc;
    }
    m_message.textColor = m_message.pageRead && m_sysData.readColour ? kReadText : kNormalText;
    m_message.shadowColor = kShadow;
    m_message.edgeColor = kShadow;

    m_message.typeStart = m_frameCount;
    m_message.waitIconTime = m_frameCount;
    m_message.pen[0] = m_message.pen[1] = 0;
    m_message.column = 0;
    m_message.lineIndex = 0;
    m_message.sizeClass = 1;
    m_message.valign = 1;
    m_message.typedOut = 0;
    m_message.waitIconFrame = 0;
    m_message.charsShown = 0;

    // StartPageVoice reads the newest entry back, so the entry must be pushed before the voice
    // step.
    BacklogEntry entry;
    entry.speakerName = m_message.speaker;
    for (int i = 0; i < kPageLines; ++i) {
        entry.lines[i] = m_message.lines[i];
        entry.lineSize[i] = m_message.lineSize[i];
    }
    entry.speaker = speaker;
    entry.voice = voice;
    CopySceneState(entry.scene, m_state);
    // A pending background is recorded in place of the current one.
    if (m_displayDelta.pendingBg != DisplayDelta::kNone)
        entry.scene.display.bgCg = m_displayDelta.pendingBg;
    if (const SceneRecord* record = m_script.CurrentScene()) {
        entry.scene.reserved[0] = record->act;
        entry.scene.reserved[1] = record->scene;
        entry.scene.reserved[2] = record->jump;
    }
    entry.scene.reserved[3] = pc;
    std::copy(std::begin(m_standing), std::end(m_standing), entry.standing);
    while (m_backlog.entries.size() >= BacklogList::kLimit) m_backlog.entries.pop_front();
    m_backlog.entries.push_back(std::move(entry));
}

bool CTessera::IsSkipRunning() const {
    return m_run.skipMode || IsKeyDown(GameKey::Skip);
}

bool CTessera::IsPageVoiceAudible(const BacklogEntry& entry) const {
    // The voice is silent when voice is muted, for narration, for a page without a voice, for a
    // speaker without a voice slot, or when that slot is muted.
    if (m_sysData.mute[kSoundVoice] || entry.speaker == m_settings.narratorId || entry.voice == 0)
        return false;
    int slot = GetVoiceSlot(entry.speaker);
    return slot >= 0 && !m_sysData.charaVoiceMute[slot];
}

void CTessera::SetAutoDeadline(bool voiced) {
    m_run.autoDeadline = m_frameCount + static_cast<uint32_t>(m_sysData.autoWait[voiced ? 1 : 0]);
}

void CTessera::AdvBuildPage() {
    if (const ScriptCommand* command = m_script.CurrentCommand()) SetMessagePage(*command);
    m_advLocal.replayedVoicePlaying = false;
    // A page is shown fully at once when text is instant, or when skipping is both allowed and
    // running.
    if (IsTextInstant() || (IsSkipAllowed() && IsSkipRunning())) m_message.typedOut = 1;
    m_state.step[kStageAdv] = kAdvStepVoice;
}

void CTessera::StartPageVoice() {
    if (m_backlog.entries.empty()) return;
    const BacklogEntry& page = m_backlog.entries.back();
    // With voiceCancel set, the previous voice stops even when no new one plays. No voice starts
    // while skipping.
    if (m_sysData.voiceCancel) StopVoice();
    if (!IsSkipRunning() && page.speaker != m_settings.narratorId && page.voice != 0)
        PlayVoice(page.speaker, page.voice, false);
}

void CTessera::AdvStartVoice() {
    StartPageVoice();
    m_state.step[kStageAdv] = kAdvStepTyping;
}

void CTessera::AdvTypePage() {
    MessageState& m = m_message;
    if (IsSkipAllowed() && (IsKeyDown(GameKey::Skip) || IsTextInstant() || m_run.skipMode))
        m.typedOut = 1;
    if (IsKeyReleased(GameKey::LeftButton | GameKey::RightButton | GameKey::Touch) ||
        IsKeyTriggered(GameKey::Page))
        m.typedOut = 1;
    // A held click, page key or touch ends skip mode and its block. Auto mode also ends, but only
    // with autoCancel set.
    if (IsKeyDown(GameKey::LeftButton | GameKey::Page | GameKey::Touch)) {
        m_run.skipMode = 0;
        m_run.skipBlocked = 0;
        if (m_sysData.autoCancel) m_run.autoMode = 0;
    }
    if (IsKeyReleased(GameKey::RightButton) || IsKeyDown(GameKey::Cancel)) {
        m_run.autoMode = 0;
        m_run.skipMode = 0;
    }
    // The instant check above depends on skip being allowed; this one does not, and it keeps
    // PageTextSpeed nonzero for the division below.
    if (!m.typedOut && IsTextInstant()) m.typedOut = 1;
    if (!m.typedOut) {
        // Typing starts at typeStart; before it nothing shows.
        uint32_t elapsed = m_frameCount >= m.typeStart ? m_frameCount - m.typeStart : 0;
        // At speed 3, ten frames after typeStart show 3 characters.
        m.charsShown = static_cast<int32_t>(elapsed / static_cast<uint32_t>(PageTextSpeed()));
        if (m.charsShown >= m.totalChars) m.typedOut = 1;
    }
    if (m.typedOut) {
        // Once the page is typed out, the step moves to input, the wait icon clock restarts and
        // the auto deadline is set.
        m_state.step[kStageAdv] = kAdvStepInput;
        m.waitIconTime = m_frameCount;
        SetAutoDeadline(m.voiced);
    }
}
