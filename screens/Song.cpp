// The music room, stage 18: a grid of 33 tracks played on the BGM channel, play, pause, stop,
// previous and next, a play mode that goes on with the next track, the elapsed time, a BGM
// volume slider that holds only while the room is open, two full-screen pictures and tabs to
// the CG gallery and the scene reminiscence.
#include <algorithm>
#include <array>
#include <iterator>

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "platform/Time.h"
#include "screens/ScreenPattern.h"

namespace {

// The steps of SongStage, kept in m_state.step[kStageSong]. SetUp and Show each run once on entry
// and Input runs every tick. Selected, NextTrack and Stopped each do one tick of redrawing and go
// back to Input. Drag and Overlay stay until the button is let go or the picture is dismissed, and
// Leave sets the step back to 0.
enum SongStep : int32_t {
    kSongSetUp = 0,
    kSongShow = 50,
    kSongInput = 100,
    kSongSelected = 200,
    kSongNextTrack = 220,
    kSongDrag = 300,
    kSongStopped = 400,
    kSongOverlay = 500,
    kSongLeave = 900,
};

constexpr char kSongContext[] = "SONG";
constexpr int kTrackCount = 33;
// Track buttons get ids kFirstTrackId + t, so 17 to 49. The default branch of SongInput's switch
// tells them from the fixed buttons by this range, so fixed ids must stay below 17.
constexpr int32_t kFirstTrackId = 17;

constexpr int32_t kBackId = 1;
constexpr int32_t kQuitId = 3;
constexpr int32_t kPlayId = 4;
constexpr int32_t kStopId = 5;
constexpr int32_t kPreviousId = 6;
constexpr int32_t kNextId = 7;
constexpr int32_t kPauseId = 8;
constexpr int32_t kModeId = 9;
constexpr int32_t kReminiscenceId = 10;
constexpr int32_t kGalleryId = 11;
constexpr int32_t kOverlay3Id = 13;
constexpr int32_t kOverlay4Id = 14;

// The volume slider: the knob's travel and the area that grabs it.
constexpr int32_t kSliderLeft = 823;
constexpr int32_t kSliderRight = 974;
constexpr int32_t kSliderTop = 570;
constexpr int32_t kSliderBottom = 594;
// The volume is the mouse x past kSliderLeft, clamped to 0..kSliderTravel and scaled to 0..100.
// For example, mouse x 899 gives 76 * 100 / 152 = 50, and the knob is then drawn at 814 + 50 * 152
// / 100 = 890.
constexpr int32_t kSliderTravel = 152;
constexpr int32_t kKnobLeft = 814;
constexpr int32_t kKnobTop = 570;
// The end check in SongInput ignores the first second after a start, so a channel that has not yet
// begun sounding is not taken as a finished track.
constexpr uint32_t kTrackEndGraceMs = 1000;

// One row per grid position: its BGM, its title picture and three badges (-1 none).
struct SongTrack {
    int32_t bgm;
    int32_t title;
    int32_t badges[3];
};

// Grid position, BGM and title picture coincide for every track. Badges 1 and 2 are -1 throughout,
// so ShowTrackInfo releases those two sprites.
constexpr std::array<SongTrack, kTrackCount> MakeTracks() {
    std::array<SongTrack, kTrackCount> tracks{};
    for (int t = 0; t < kTrackCount; ++t) {
        // Badge 0: the part of the story the track belongs to (three parts of eleven tracks).
        tracks[static_cast<size_t>(t)] = {t, t, {t / 11, -1, -1}};
    }
    return tracks;
}
constexpr std::array<SongTrack, kTrackCount> kTracks = MakeTracks();

// ---- Sheet of texture slot 8 ("songchip.kg") ----
// Track plates 240 x 36: track t at ((t % 4) x 240, (t / 4) x 36), hover looks 324 below; the
// selected track is shown in its hover look.
constexpr int32_t kTrackW = 240;
constexpr int32_t kTrackH = 36;
constexpr int32_t kTrackHoverDy = 324;
// Transport buttons 80 x 40 at y 648 in the order previous, play, pause, next, stop, single
// mode, continuous mode; hover looks 40 below.
constexpr int32_t kTransportW = 80;
constexpr int32_t kTransportH = 40;
constexpr int32_t kTransportY = 648;
// Back and quit 47 x 48 at (560, 648) and (607, 648), hover 48 below.
// Tabs 130 x 48 at y 744 in the order gallery, reminiscence, picture 3, picture 4, hover 48
// below.
constexpr int32_t kTabW = 130;
constexpr int32_t kTabH = 48;
constexpr int32_t kTabY = 744;
// Digits 16 x 24 at (16 d, 840); the knob 18 x 24 at (176, 840), grabbed (194, 840); the play
// state 100 x 24 at (230 + 100 s, 840): stopped, playing, paused.
constexpr int32_t kDigitW = 16;
constexpr int32_t kDigitH = 24;
constexpr int32_t kDigitY = 840;
constexpr RECT kKnobNormal{176, 840, 194, 864};
constexpr RECT kKnobGrabbed{194, 840, 212, 864};
constexpr int32_t kStateX = 230;
constexpr int32_t kStateW = 100;
// ---- Sheet of texture slot 14 ("songchip2.kg") ----
// Titles 400 x 24 at (0, 24 t); badges 100 x 24 at (400, 24 b).
constexpr int32_t kTitleW = 400;
constexpr int32_t kTitleH = 24;
constexpr int32_t kBadgeX = 400;
constexpr int32_t kBadgeW = 100;

// Places on the screen.
constexpr int32_t kGridLeft = 40;
constexpr int32_t kGridTop = 90;
constexpr int32_t kGridDx = 250;
constexpr int32_t kGridDy = 40;
constexpr GamePoint kTitlePos{800, 120};
constexpr GamePoint kBadgePos{800, 160};
constexpr int32_t kBadgeDx = 110;
constexpr GamePoint kStatePos{800, 220};
constexpr int32_t kTimeY = 300;
constexpr int32_t kTimeX[4] = {860, 876, 900, 916};  // the colon lies in the base picture
constexpr int32_t kVolumeY = 600;
constexpr int32_t kVolumeX[3] = {990, 1006, 1022};

// Builds a button at screen (x, y) of size w x h. Its normal look is the chipsheet rectangle at
// (sx, sy) and its hover look lies hoverDy below it; the third look reuses the normal one, and all
// three read texture kScreenChipSlot.
constexpr ButtonDef Button(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                           int32_t sy, int32_t hoverDy) {
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + hoverDy, sx + w, sy + h + hoverDy};
    return ButtonDef{id,
                     {x, y, x + w, y + h},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {normal, hover, normal},
                     {}};
}
// Transport buttons all sit at screen y 559, and index picks the sheet column. For example, index
// 3 (next) reads x 240..320 at y 648 and hovers at y 688.
constexpr ButtonDef Transport(int32_t id, int32_t x, int index) {
    return Button(id, x, 559, kTransportW, kTransportH, index * kTransportW, kTransportY,
                  kTransportH);
}
constexpr ButtonDef Tab(int32_t id, int32_t x, int index) {
    // Tabs sit at screen y 17, and index picks their column on the sheet row at y 744.
    return Button(id, x, 17, kTabW, kTabH, index * kTabW, kTabY, kTabH);
}

// The mode button is left out of this list because SongInput swaps it between kModeSingle and
// kModeContinuous.
constexpr ButtonDef kFixedButtons[] = {
    Button(kBackId, 1206, 656, 47, 48, 560, 648, 48),
    Button(kQuitId, 1146, 656, 47, 48, 607, 648, 48),
    Transport(kPreviousId, 267, 0),
    Transport(kPlayId, 351, 1),
    Transport(kPauseId, 435, 2),
    Transport(kStopId, 603, 4),
    Transport(kNextId, 519, 3),
    Tab(kGalleryId, 346, 0),
    Tab(kReminiscenceId, 482, 1),
    Tab(kOverlay4Id, 1151, 3),
    Tab(kOverlay3Id, 1015, 2),
};
// Both looks share kModeId, so a single Remove(kModeId) drops whichever one is present.
constexpr ButtonDef kModeSingle = Transport(kModeId, 687, 5);
constexpr ButtonDef kModeContinuous = Transport(kModeId, 687, 6);

// The screen grid has three columns while the sheet has four. For example, t = 7 lies at column 1,
// row 2, which is (290, 170) on screen.
constexpr GamePoint TrackPlace(int t) {
    return {kGridLeft + kGridDx * (t % 3), kGridTop + kGridDy * (t / 3)};
}
ButtonDef TrackButton(int t) {
    const GamePoint at = TrackPlace(t);
    // For t = 7 this gives id 24, a source rectangle of (720, 36)-(960, 72), and a hover look at y
    // 360.
    return Button(kFirstTrackId + t, at.x, at.y, kTrackW, kTrackH, (t % 4) * kTrackW,
                  (t / 4) * kTrackH, kTrackHoverDy);
}

// The 45 keyboard points: the tracks, then the buttons along the bottom and the top.
constexpr std::array<GamePoint, 45> MakePoints() {
    std::array<GamePoint, 45> points{};
    for (int t = 0; t < kTrackCount; ++t) {
        const GamePoint at = TrackPlace(t);
        // Each track's point is its plate's centre; t = 0 gives (160, 108).
        points[static_cast<size_t>(t)] = {at.x + kTrackW / 2, at.y + kTrackH / 2};
    }
    // The six points at y 579 are the transport centres (x + 40, 559 + 20), and the four at y 41
    // are the tab centres (x + 65, 17 + 24). The last two are the centres of quit and back, making
    // 33 + 12 = 45 points.
    constexpr GamePoint kOthers[] = {{307, 579}, {391, 579}, {475, 579},  {559, 579},
                                     {643, 579}, {727, 579}, {411, 41},   {547, 41},
                                     {1080, 41}, {1216, 41}, {1169, 680}, {1229, 680}};
    for (size_t i = 0; i < std::size(kOthers); ++i) points[kTrackCount + i] = kOthers[i];
    return points;
}
constexpr std::array<GamePoint, 45> kPoints = MakePoints();

// Screen-local state of the music room.

// Shows a picture in a held sprite, taking a slot of the layer when it holds none.
void Show(CTessera& game, HeldSprite& sprite, int layer, int32_t texture, int32_t x, int32_t y,
          const RECT& source) {
    // A failing SetSprite resets the held sprite to empty, so the next call allocates a slot
    // again.
    if (sprite.slot < 0) sprite = {game.AllocSprite(layer, 0), layer};
    if (game.SetSprite(sprite.layer, sprite.slot, texture, x, y, &source) < 0)
        sprite = HeldSprite();
}

void ShowDigit(CTessera& game, HeldSprite& sprite, int digit, int32_t x, int32_t y) {
    // A negative digit releases the sprite, which leaves the place blank; this is how leading
    // zeros are hidden.
    if (digit < 0) return game.ReleaseSprite(sprite);  // blank
    Show(game, sprite, 1, kScreenChipSlot, x, y,
         {digit * kDigitW, kDigitY, (digit + 1) * kDigitW, kDigitY + kDigitH});
}

void ShowTrackInfo(CTessera& game, int t) {
    SongLocals& s = game.m_song;
    // shownTrack lets SongInput redraw the title and badges only when the track to show changes.
    s.shownTrack = t;
    const SongTrack& track = kTracks[static_cast<size_t>(t)];
    Show(game, s.title, 1, kScreenSheet2Slot, kTitlePos.x, kTitlePos.y,
         {0, track.title * kTitleH, kTitleW, (track.title + 1) * kTitleH});
    for (int b = 0; b < 3; ++b) {
        const int32_t badge = track.badges[b];
        if (badge < 0) {
            game.ReleaseSprite(s.badges[b]);
            continue;
        }
        Show(game, s.badges[b], 1, kScreenSheet2Slot, kBadgePos.x + kBadgeDx * b, kBadgePos.y,
             {kBadgeX, badge * kTitleH, kBadgeX + kBadgeW, (badge + 1) * kTitleH});
    }
}

// The selected track has no button, because AddTrackButtons skips it. Its hover look is drawn here
// as a separate sprite at its place, so it stays highlighted.
void ShowSelectedTrack(CTessera& game) {
    const int t = game.m_song.selected;
    const ButtonDef def = TrackButton(t);
    const ButtonRect& look = def.source[kLookHover];
    Show(game, game.m_song.selectedFrame, 1, kScreenChipSlot, def.screen.left, def.screen.top,
         {look.left, look.top, look.right, look.bottom});
    ShowTrackInfo(game, t);
}

void ShowPlayState(CTessera& game) {
    const SongLocals& s = game.m_song;
    // State 0 means stopped, 1 playing and 2 paused; it picks the sheet column 230 + 100 * state.
    const int state = s.playing < 0 ? 0 : s.paused ? 2 : 1;
    const int32_t x = kStateX + kStateW * state;
    Show(game, game.m_song.state, 1, kScreenChipSlot, kStatePos.x, kStatePos.y,
         {x, kDigitY, x + kStateW, kDigitY + kDigitH});
}

void ShowVolume(CTessera& game) {
    SongLocals& s = game.m_song;
    Show(game, s.knob, 1, kScreenChipSlot, kKnobLeft + s.volume * kSliderTravel / 100, kKnobTop,
         s.dragging ? kKnobGrabbed : kKnobNormal);
    const int32_t v = std::clamp(s.volume, 0, 999);
    // Leading places are blanked: 7 gives {-1, -1, 7}, 45 gives {-1, 4, 5} and 100 gives {1, 0,
    // 0}.
    const int digits[3] = {v >= 100 ? v / 100 : -1, v >= 10 ? v / 10 % 10 : -1, v % 10};
    for (int i = 0; i < 3; ++i)
        ShowDigit(game, s.volumeDigits[i], digits[i], kVolumeX[i], kVolumeY);
}

// Milliseconds played of the current track.
uint32_t ElapsedMs(const SongLocals& s) {
    // Stopped gives 0 and paused gives the frozen total. While playing, it adds the time since the
    // last start; the unsigned subtraction keeps this right across a wrap of the millisecond
    // counter.
    if (s.playing < 0) return 0;
    if (s.paused) return s.elapsedBefore;
    return s.elapsedBefore + (platform::timeGetTime() - s.startTime);
}

void ShowElapsed(CTessera& game) {
    const uint32_t seconds = ElapsedMs(game.m_song) / 1000;
    const uint32_t minutes = seconds / 60;
    int digits[4];
    // Beyond 99 minutes the minutes hold at 99 while the seconds keep running. For example, 125 s
    // gives minutes 2 and the digits {-1, 2, 0, 5}.
    if (minutes > 99) {
        digits[0] = digits[1] = 9;
    } else {
        digits[0] = minutes >= 10 ? static_cast<int>(minutes / 10) : -1;
        digits[1] = static_cast<int>(minutes % 10);
    }
    digits[2] = static_cast<int>(seconds % 60 / 10);
    digits[3] = static_cast<int>(seconds % 10);
    for (int i = 0; i < 4; ++i) ShowDigit(game, game.m_song.time[i], digits[i], kTimeX[i], kTimeY);
}

void AddTrackButtons(CTessera& game) {
    for (int t = 0; t < kTrackCount; ++t) {
        // The selected track gets no button, so clicking it again does nothing; its look comes
        // from ShowSelectedTrack.
        if (t == game.m_song.selected) continue;
        const ButtonDef def = TrackButton(t);
        game.m_buttons.Add(&def);
    }
}

void ReplaceTrackButtons(CTessera& game) {
    // All 33 ids are removed and then all but the newly selected track are re-added, which gives
    // the previously selected track its button back.
    for (int t = 0; t < kTrackCount; ++t) game.m_buttons.Remove(kFirstTrackId + t);
    AddTrackButtons(game);
}

void FreeSongSprites(CTessera& game) {
    SongLocals& s = game.m_song;
    // Releases every sprite held in SongLocals, the single ones and the three arrays.
    for (HeldSprite* sprite : {&s.base, &s.selectedFrame, &s.title, &s.state, &s.knob, &s.overlay})
        game.ReleaseSprite(*sprite);
    for (HeldSprite& sprite : s.badges) game.ReleaseSprite(sprite);
    for (HeldSprite& sprite : s.time) game.ReleaseSprite(sprite);
    for (HeldSprite& sprite : s.volumeDigits) game.ReleaseSprite(sprite);
}

// The BGM stopped and wound back to its start.
void StopAndRewind(CTessera& game) {
    game.StopBGM();
    // Rewinding the active stream makes the next Play start the track from its beginning.
    if (game.m_bgm.m_active) game.m_bgm.m_active->Rewind(0);
}

}  // namespace

void CTessera::SongStage() {
    int32_t& step = m_state.step[kStageSong];
    SongLocals& s = m_song;
    switch (step) {
        case kSongSetUp:
            // The locals are cleared on each entry. savedVolume keeps the BGM volume from system
            // data so that Leave can restore it after any slider changes.
            s = SongLocals();
            s.volume = s.savedVolume = m_sysData.volume[kSoundBgm];
            // Rendering stays suspended while the sheets load; kSongShow lifts it once the first
            // sprites are placed.
            m_renderSuspended = true;
            StopBGM();
            UpdateTaskbarButtons();
            // The context is pushed before the buttons are added, so the single Pop in kSongLeave
            // removes them all.
            m_buttons.Push(kSongContext);
            for (const ButtonDef& def : kFixedButtons) m_buttons.Add(&def);
            AddTrackButtons(*this);
            m_buttons.Add(&kModeSingle);
            LoadChip("song.kg", kScreenSheet4Slot, nullptr);
            LoadChip("songchip.kg", kScreenChipSlot, nullptr);
            LoadChip("songchip2.kg", kScreenSheet2Slot, nullptr);
            LoadChip("songchip3.kg", kScreenSheet3Slot, nullptr);
            PlaySystemVoice(13);
            step = kSongShow;
            break;

        case kSongShow:
            Show(*this, s.base, 0, kScreenSheet4Slot, 0, 0, {0, 0, 1280, 720});
            ShowSelectedTrack(*this);
            ShowPlayState(*this);
            ShowElapsed(*this);
            ShowVolume(*this);
            m_renderSuspended = false;
            step = kSongInput;
            break;

        case kSongInput:
            SongInput();
            break;

        case kSongSelected:
            ShowSelectedTrack(*this);
            ReplaceTrackButtons(*this);
            ShowPlayState(*this);
            ShowElapsed(*this);
            step = kSongInput;
            break;

        case kSongNextTrack:
            // The track after the last wraps to 0; 32 goes to 0. ShowElapsed is not called here,
            // because the next Input tick draws the time.
            s.selected = (s.selected + 1) % kTrackCount;
            PlayBGMOnce(kTracks[static_cast<size_t>(s.selected)].bgm);
            s.playing = s.selected;
            s.elapsedBefore = 0;
            s.startTime = platform::timeGetTime();
            ShowSelectedTrack(*this);
            ReplaceTrackButtons(*this);
            ShowPlayState(*this);
            step = kSongInput;
            break;

        case kSongDrag:
            // While the button or touch is held, every tick sets the volume from the mouse x and
            // writes it both to the channel and to system data. Letting go ends the drag.
            if (IsKeyDown(kInputLeftButton | kInputTouch)) {
                s.volume =
                    std::clamp(m_mouseX - kSliderLeft, 0, kSliderTravel) * 100 / kSliderTravel;
                SetBGMVolume(s.volume);
                m_sysData.volume[kSoundBgm] = s.volume;
            } else {
                s.dragging = false;
                step = kSongInput;
            }
            ShowVolume(*this);
            ShowElapsed(*this);
            break;

        case kSongStopped:
            ShowPlayState(*this);
            ShowElapsed(*this);
            step = kSongInput;
            break;

        case kSongOverlay:
            ShowElapsed(*this);
            // The picture closes on a release of either mouse button or touch, or on page or
            // cancel. Buttons stay disabled meanwhile, so clicks do not reach them.
            if (IsKeyReleased(kInputLeftButton | kInputRightButton | kInputTouch) ||
                IsKeyTriggered(kInputPage | kInputCancel)) {
                WaitRenderIdle();
                ReleaseSprite(s.overlay);
                m_buttons.SetEnabled(true);
                step = kSongInput;
            }
            break;

        case kSongLeave:
            WaitRenderIdle();
            m_renderSuspended = true;
            FreeSongSprites(*this);
            // These are the four music-room texture slots starting at kFirstMusicRoomSlot.
            for (int slot = kFirstMusicRoomSlot; slot < kFirstMusicRoomSlot + 4; ++slot)
                m_textures[slot].Release();
            StopBGM();
            m_sysData.volume[kSoundBgm] = s.savedVolume;
            // A saved volume above 100 is written back to system data but not applied to the
            // channel.
            if (s.savedVolume <= 100) SetBGMVolume(s.savedVolume);
            for (int slot : {kScreenChipSlot, kScreenBaseSlot, kScreenSheet2Slot, kScreenSheet3Slot,
                             kScreenSheet4Slot, kWatermarkSlot})
                m_textures[slot].Release();
            m_buttons.Pop();
            // Step 0 makes the next entry run set-up again.
            step = 0;
            // A nextStage of 0 (back or cancel) returns to the previous stage; otherwise the room
            // goes to the gallery or the reminiscence stage.
            if (s.nextStage == 0)
                PopStage();
            else
                SetStage(s.nextStage);
            break;

        default:
            break;
    }
}

void CTessera::SongInput() {
    int32_t& step = m_state.step[kStageSong];
    SongLocals& s = m_song;
    // The button id is overridden by the keys below. A key that is not pressed leaves it alone,
    // and -1 means nothing was chosen.
    int id = UpdateButtons();
    const int hovered = m_buttons.GetHoveredId();
    // Keys; later ones win over earlier ones.
    if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel)) id = kBackId;
    // Message-hide toggles the music: it plays when stopped or paused, and pauses otherwise.
    if (IsKeyTriggered(kInputMessageHide)) id = s.paused || s.playing < 0 ? kPlayId : kPauseId;
    if (IsKeyTriggered(kInputLeft | kInputWheelForward)) id = kPreviousId;
    if (IsKeyTriggered(kInputRight | kInputWheelBackward)) id = kNextId;
    // Page counts as play only when no button is hovered.
    if (IsKeyTriggered(kInputPage) && hovered < 0) id = kPlayId;
    if (IsKeyTriggered(kInputSkip)) id = kStopId;
    if (IsKeyTriggered(kInputAuto)) id = kModeId;
    // Up and down only move the keyboard point and warp the cursor; they do not choose an action.
    NavigatePoints(*this, s.point, kPoints, IsKeyTriggered(kInputUp), IsKeyTriggered(kInputDown));
    if (IsKeyReleased(kInputMiddleButton)) id = s.playing >= 0 && !s.paused ? kPauseId : kPlayId;

    const uint32_t now = platform::timeGetTime();
    // Choosing a track stops and rewinds the music and leaves it stopped. The new track starts
    // only after Play, and kSongSelected redraws the screen.
    auto select = [&](int track) {
        StopAndRewind(*this);
        s.selected = track;
        s.paused = false;
        s.playing = -1;
        step = kSongSelected;
    };
    switch (id) {
        case kBackId:
            s.nextStage = 0;
            step = kSongLeave;
            return;
        case kQuitId:
            PlaySysSE(0);
            RequestQuit(false);
            return;
        case kPlayId:
            // While BGM is muted, play does nothing.
            if (m_sysData.mute[kSoundBgm]) break;
            // A paused stream resumes and keeps elapsedBefore. Otherwise the selected track starts
            // from the beginning with no time counted. Both paths restart startTime.
            if (s.paused && m_bgm.m_active) {
                m_bgm.m_active->Play();
            } else {
                PlayBGMOnce(kTracks[static_cast<size_t>(s.selected)].bgm);
                s.elapsedBefore = 0;
            }
            s.playing = s.selected;
            s.paused = false;
            s.startTime = now;
            ShowPlayState(*this);
            break;
        case kPauseId:
            // A second pause would count the paused time as played.
            if (s.playing < 0 || s.paused) break;
            StopBGM();
            s.paused = true;
            // The time since the last start is added, so ElapsedMs returns this total while
            // paused.
            s.elapsedBefore += now - s.startTime;
            ShowPlayState(*this);
            break;
        case kStopId:
            StopAndRewind(*this);
            s.playing = -1;
            s.paused = false;
            s.elapsedBefore = 0;
            step = kSongStopped;
            return;
        case kPreviousId:
            // From track 0 this gives (0 + 33 - 1) % 33 = 32.
            select((s.selected + kTrackCount - 1) % kTrackCount);
            return;
        case kNextId:
            select((s.selected + 1) % kTrackCount);
            return;
        case kModeId:
            s.continuous = !s.continuous;
            // The mode button is swapped so its look shows the current mode.
            m_buttons.Remove(kModeId);
            m_buttons.Add(s.continuous ? &kModeContinuous : &kModeSingle);
            break;
        case kGalleryId:
        case kReminiscenceId:
            s.nextStage = id == kGalleryId ? kStageCGMode : kStageReminiscence;
            step = kSongLeave;
            return;
        case kOverlay3Id:
        case kOverlay4Id:
            WaitRenderIdle();
            // Both pictures load into kScreenSheet3Slot, so picture 4 replaces the songchip3 sheet
            // loaded at set-up.
            LoadChip(id == kOverlay3Id ? "songchip3.kg" : "songchip4.kg", kScreenSheet3Slot,
                     nullptr);
            Show(*this, s.overlay, 1, kScreenSheet3Slot, 0, 0, {0, 0, 1280, 720});
            m_buttons.SetEnabled(false);
            step = kSongOverlay;
            return;
        default:
            if (id >= kFirstTrackId && id < kFirstTrackId + kTrackCount) {
                select(id - kFirstTrackId);
                return;
            }
            break;
    }

    // The end of a track: the channel fell silent a while after the start.
    if (id < 0 && s.playing >= 0 && !s.paused && now - s.startTime > kTrackEndGraceMs &&
        (!m_bgm.m_active || !m_bgm.IsPlaying())) {
        if (s.continuous) {
            StopAndRewind(*this);
            s.paused = false;
            step = kSongNextTrack;
        } else {
            s.playing = -1;
            s.paused = false;
            step = kSongStopped;
        }
        return;
    }

    // Grabbing the knob needs the button or touch down inside the area, 823..974 by 570..594
    // inclusive.
    if (IsKeyDown(kInputLeftButton | kInputTouch) && m_mouseX >= kSliderLeft &&
        m_mouseX <= kSliderRight && m_mouseY >= kSliderTop && m_mouseY <= kSliderBottom) {
        s.dragging = true;
        ShowVolume(*this);
        step = kSongDrag;
        return;
    }

    // Hovering a track previews its title and badges only while nothing plays. Otherwise, and when
    // no track is hovered, the info of the selected track is shown.
    const bool trackHovered = hovered >= kFirstTrackId && hovered < kFirstTrackId + kTrackCount;
    const int shown =
        trackHovered && (s.playing < 0 || s.paused) ? hovered - kFirstTrackId : s.selected;
    if (shown != s.shownTrack) ShowTrackInfo(*this, shown);
    ShowElapsed(*this);
}
