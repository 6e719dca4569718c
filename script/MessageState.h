// The message window: the page shown (speaker, up to four lines with their size classes and
// ruby annotations), how far it is typed out, its colours and layout; and the history of pages
// that the backlog shows.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/GameState.h"
#include "core/TextureSlots.h"
#include "engine/CQnString.h"
#include "script/StandingImageSlot.h"

inline constexpr int kPageLines = 4;
// Pixels between two lines of the window's text.
inline constexpr int kMessageLineGap = 12;

// Size classes of a line.
enum : int32_t { kSizeSmall = 0, kSizeMedium = 1, kSizeLarge = 2 };

// A ruby annotation: drawn above `span` columns of `line` from `startColumn`.
struct RubyTag {
    CQnString annotation;
    int32_t startColumn = 0;
    int32_t line = 0;
    int32_t length = 0;  // annotation bytes
    int32_t span = 0;
};

struct MessageState {
    uint8_t shown = 0;
    int32_t textureSlot = kMesChipSlot;
    int32_t alpha = 128;
    int32_t textColor = 0xFFFFFF;  // colours are 0x00BBGGRR
    int32_t shadowColor = 0x0B0B38;
    int32_t edgeColor = 0;
    int32_t tintColor = 0x36AEF3;
    int32_t tintAlpha = 148;
    int32_t windowRect[4] = {};
    int32_t textOrigin[2] = {};
    int32_t nameOrigin[2] = {};
    int32_t pen[2] = {};
    uint8_t frameShown = 0;
    uint8_t barShown = 0;
    uint8_t hiddenByScript = 0;
    CQnString lines[kPageLines];
    int32_t lineSize[kPageLines] = {};
    int32_t sizeHeight[kPageLines] = {14, 28, 56, 12};
    int32_t totalChars = 0;
    uint8_t pageRead = 0;
    std::vector<RubyTag> rubyTags;
    uint8_t typedOut = 0;
    int32_t column = 0;
    int32_t lineIndex = 0;
    uint32_t typeStart = 0;
    CQnString speaker;
    int32_t sizeClass = 1;
    int32_t valign = 1;
    uint32_t waitIconTime = 0;
    int32_t waitIconFrame = 0;
    int32_t charsShown = 0;
    int32_t nameOffsetX = 0;
    int32_t hoveredButton = -1;
    int32_t indicatorOn = 0;
    int32_t overlayRect[4] = {};
    uint8_t voiced = 0;
    uint8_t faceShown = 0;
    int32_t counterValue = 0;
    uint8_t pictureInsertShown = 0;
    int32_t pictureInsertSlot = kPictureInsertSlot;
};

// One page of the history.
struct BacklogEntry {
    CQnString speakerName;
    CQnString lines[kPageLines];
    int32_t lineSize[kPageLines] = {};
    int32_t speaker = 0;
    int32_t voice = 0;  // 0 = none
    // The scene part of the state when the page was built; reserved[] holds the act, scene and
    // jump of the record and the command position after the message.
    GameState scene;
    StandingImageSlot standing[GameState::kPositions];
};

struct BacklogList {
    static constexpr size_t kLimit = 100;

    std::deque<BacklogEntry> entries;  // oldest first
    int32_t cachedIndex = -1;

    // The entry `index` places before the newest (0 = newest); null past the oldest.
    const BacklogEntry* GetAt(int index);
};

// Copies the scene part of a state: everything from the background register to the flags, not
// the stage stack, the stage or the step words.
void CopySceneState(GameState& to, const GameState& from);

// A copy of the text without its "$" codes (each "$" and the byte after it).
CQnString StripMessageCodes(const char* text);
