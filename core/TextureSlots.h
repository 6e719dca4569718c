// The numbered texture slots of CTessera::m_textures, in one table so that the features sharing
// a slot stand side by side. A screen loads its sheets into the screen slots (8, 13-16) when it
// opens and releases them when it leaves, and whatever it was opened over loads its own pictures
// again on return, so screens share those freely. The pictures of play that can be on screen at
// the same time each have a slot of their own.
#pragma once

#include <cstdint>

inline constexpr int32_t kTextureSlotCount = 70;

// The message window's sheet "MesChip.kg": window, name plate, message bar, choice buttons and
// their timer, calendar display, backlog knob.
inline constexpr int32_t kMesChipSlot = 5;
// The right-click menu releases it when it closes or hands over to another screen.
inline constexpr int32_t kMenuReleaseSlot = 7;

// The open screen's chip sheet (buttons, digits, small pictures).
inline constexpr int32_t kScreenChipSlot = 8;
// The open screen's base picture or its thumbnail sheet.
inline constexpr int32_t kScreenBaseSlot = 13;
// The open screen's further sheets. 14 is also the picture insert of play (below), which play
// loads again when a screen opened over it closes.
inline constexpr int32_t kScreenSheet2Slot = 14;
inline constexpr int32_t kScreenSheet3Slot = 15;
inline constexpr int32_t kScreenSheet4Slot = 16;

// The yes/no query: its buttons and its dimming base.
inline constexpr int32_t kQueryChipSlot = 9;
inline constexpr int32_t kQueryBaseSlot = 10;
// The backlog's background, and the slot it releases beside it in economy mode.
inline constexpr int32_t kBacklogEconomySlot = 11;
inline constexpr int32_t kBacklogBackSlot = 12;

// The picture insert; saved games name it by this number (GameState::kgSlot14).
inline constexpr int32_t kPictureInsertSlot = 14;
// A cut-in's one or two character pictures (a cut-in holds the ADV stage until it ends, so no
// screen's sheets are loaded meanwhile).
inline constexpr int32_t kCutInPictureSlot = 15;  // and 16

// The right-click menu's capture of the screen under it.
inline constexpr int32_t kMenuCaptureSlot = 17;
// "beta.kg", the dimming layer of the title's notice and of the query.
inline constexpr int32_t kDimmingSlot = 18;
// The character viewer's watermark; the extras screens release it on leaving.
inline constexpr int32_t kWatermarkSlot = 19;
// Portraits of the extras pages' sections 4-11 (sections 0-3 use sheets 14 and 16).
inline constexpr int32_t kFirstPortraitSlot = 20;  // 20-23
// The character viewer's three characters; the music room releases 21-24 when it leaves.
inline constexpr int32_t kFirstViewerCharaSlot = 21;  // 21-23
inline constexpr int32_t kFirstMusicRoomSlot = 21;    // 21-24
// The watermark of a posted screenshot.
inline constexpr int32_t kTweetWatermarkSlot = 24;

// Screen effects: the effect's picture, its rule or mask, and two captures of the screen (the
// query captures into the second).
inline constexpr int32_t kEffectPictureSlot = 31;
inline constexpr int32_t kEffectRuleSlot = 32;
inline constexpr int32_t kEffectCaptureSlot = 33;
inline constexpr int32_t kEffectCapture2Slot = 34;
inline constexpr int32_t kQueryCaptureSlot = 34;
// The decorations of standing slots 0-5.
inline constexpr int32_t kFirstDecorationSlot = 35;  // 35-40
// The face picture beside the message window.
inline constexpr int32_t kFaceSlot = 44;
// The last frame, captured for thumbnails, photos and posting.
inline constexpr int32_t kThumbnailSlot = 45;

// Overlays of play that can run beside the effects, the screens and each other.
inline constexpr int32_t kAuraSlot = 46;         // "kiaiyuge.kg": the aura and its columns
inline constexpr int32_t kAuraMaskSlot = 47;     // "kiaiyuge_mask.kg"
inline constexpr int32_t kPetalSlot = 48;        // "hanachip.kg"
inline constexpr int32_t kStarSlot = 49;         // "star.kg"
inline constexpr int32_t kCutInBannerSlot = 50;  // "cutinbase.kg"
