// What the CG gallery and the scene reminiscence share: character sections of pages with nine
// thumbnails, the tabs and page buttons, the portrait that fades and slides in, the page
// counter, the percentage seen and the keyboard points.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ButtonDef.h"
#include "platform/BaseTypes.h"
#include "screens/ScreenPattern.h"

class CTessera;

inline constexpr int kExtrasThumbs = 9;
inline constexpr int kExtrasTabs = 12;
inline constexpr int kExtrasFixedPoints = 15;

// The portrait of a section: its texture slot, place and source rectangle; the shadow copy
// uses the same row.
struct PortraitRow {
    int32_t slot;
    int32_t x;
    int32_t y;
    RECT source;
};

// The gallery's portraits, by section; the reminiscence changes a few rows.
extern const PortraitRow kGalleryPortraits[kExtrasTabs];

// A button of the screen's chip sheet in texture slot 8: its hover look lies right below the
// normal one at (sx, sy), the pressed look is the normal one.
ButtonDef ChipButton(int32_t id, ButtonRect screen, int32_t sx, int32_t sy);

// Ids the two screens share.
enum ExtrasButton : int32_t {
    kExtrasOtherTab = 13,  // the sister screen: the reminiscence from the gallery and back
    kExtrasMusicTab = 14,
    kExtrasBack = 16,
    kExtrasEndGame = 18,
    kExtrasPrevious = 19,
    kExtrasNext = 20,
};

// Steps the two screens share.
enum ExtrasStep : int32_t {
    kExtrasSetUp = 0,
    kExtrasBuild = 50,
    kExtrasFadeIn = 60,
    kExtrasSlideIn = 65,
    kExtrasLeaveSection = 80,
    kExtrasSlideOut = 85,
    kExtrasFadeOut = 87,
    kExtrasInput = 100,
    kExtrasLeave = 900,
};

// The sections as one screen sees them.
struct ExtrasSections {
    int count = 0;  // sections with a tab, at most kExtrasTabs
    std::function<bool(int)> unlocked;
    std::function<int(int)> pages;
};

struct ExtrasPages {
    int section = 0;
    int page = 0;
    int pageCount = 0;
    bool firstShow = true;
    int keyIndex = kExtrasFixedPoints;
    int nextStage = 0;  // 0: pop when leaving
    int percent = 0;
    uint32_t animationEnd = 0;
    HeldSprite portrait, shadow, pageNumber, pageTotal, label, name, selectedTab;
    HeldSprite percentDigits[3];
    HeldSprite thumbs[kExtrasThumbs][3];  // frame, picture, bar
};

// seen * 100 / total within 0-100; 0 without anything to see.
int ExtrasPercentage(int64_t seen, int64_t total);
// A screen seen in full sets its bit (1 gallery, 2 reminiscence) of persistent flag 17; both
// bits set open flags 18 and 15.
void MarkExtrasComplete(CTessera& game, int32_t bit);
void ShowExtrasPercent(CTessera& game, ExtrasPages& p);

// The buttons every page has: back, end game, the tabs and the page buttons; tab 13 looks as
// `otherTabSourceX` of the sheet says. Locked sections and the current one get no tab.
void AddExtrasButtons(CTessera& game, const ExtrasPages& p, const ExtrasSections& sections,
                      int32_t otherTabSourceX);
// The thumbnail button of place i.
ButtonDef ExtrasThumbButton(int32_t id, int i);

// Page counter, portrait and its shadow (fading in on a first show), label, name and the
// selected tab, all made again.
void BuildExtrasHeader(CTessera& game, ExtrasPages& p, const PortraitRow& portrait);
void FreeExtrasThumb(CTessera& game, ExtrasPages& p, int i);
// Place i: the frame; the thumbnail from sheet cell `cell` when it is 0 or more; the progress bar
// when barWidth is 0 or more (255: the complete bar).
void DrawExtrasThumb(CTessera& game, ExtrasPages& p, int i, int cell, int barWidth);
void FreeExtrasSprites(CTessera& game, ExtrasPages& p);

// Steps 60-87 of the portrait; false for any other step.
bool StepExtrasPortrait(CTessera& game, ExtrasPages& p, int32_t& step);

// The keyboard points: the nine thumbnails, the screen's six others, then one per character tab.
std::vector<GamePoint> ExtrasPoints(const GamePoint (&others)[6], int sections);

// Step 900: everything released, then the stage below (next stage 0) or the next stage.
void LeaveExtrasPages(CTessera& game, ExtrasPages& p, int32_t& step);

// The input of one tick as far as both screens share it: the clicked id (or the id the keys
// stand for) after the common ids were handled; -1 when nothing is left for the screen.
int ExtrasInput(CTessera& game, ExtrasPages& p, const ExtrasSections& sections,
                const std::vector<GamePoint>& points, int32_t otherStage, int32_t& step);
