/*
 * Helpers shared by the CG gallery and the scene reminiscence. They build chip-sheet buttons, the
 * header (page counter, portrait with shadow, label, name, selected tab), the percentage digits
 * and the nine thumbnail places, and free them all through the held-sprite fields of ExtrasPages.
 * The portrait transition is a small step machine. StepExtrasPortrait moves from fade-in through
 * slide-in to input, or from leave-section through slide-out and fade-out to build. Each step
 * waits until the frame count reaches p.animationEnd, which Animate sets. ExtrasInput handles the
 * ids both screens share, changes section or page and sets the step; LeaveExtrasPages frees
 * everything and leaves the stage.
 */
#include "screens/ExtrasPages.h"

#include <algorithm>
#include <cstdint>

#include "core/CTessera.h"
#include "core/InputMask.h"

namespace {

// Size of one thumbnail cell in the base sheet.
constexpr int kThumbWidth = 255;
constexpr int kThumbHeight = 143;
// Length of each portrait move, in frames, unless skipping.
constexpr int kAnimationFrames = 10;
constexpr int kShadowSlide = 20;
// Tab tops by section, used for the tab buttons' hit areas.
constexpr int32_t kTabTops[kExtrasTabs] = {105, 155, 205, 255, 265, 314,
                                           363, 412, 461, 510, 559, 608};

// Place i of the 3-by-3 grid: columns are 269 apart from x 456 and rows 179 apart from y 105, so
// place 4 is at (725, 284).
GamePoint ThumbPlace(int i) {
    return {456 + 269 * (i % 3), 105 + 179 * (i / 3)};
}

// Releases whatever h held, allocates a new sprite in the layer and stores the layer in h. Returns
// the sprite for further settings, or null when SetSprite fails.
SpriteSlot* Picture(CTessera& game, HeldSprite& h, int layer, int texture, int x, int y,
                    const RECT& source) {
    game.ReleaseSprite(h);
    h = {game.AllocSprite(layer, 0), layer};
    if (game.SetSprite(layer, h.slot, texture, x, y, &source) < 0) return nullptr;
    return game.GetSprite(layer, h.slot);
}

// Digit n (1-9) of the page counter; other numbers show nothing.
void PageDigit(CTessera& game, HeldSprite& h, int n, int x) {
    game.ReleaseSprite(h);
    if (n < 1 || n > 9) return;
    // Source x steps 42 per digit from 718, so digit 3 is cut from x 802 to 844.
    Picture(game, h, 1, kScreenChipSlot, x, 654,
            {718 + 42 * (n - 1), 336, 760 + 42 * (n - 1), 389});
}

// The moving values reach their end: the sprite stands still at them.
void Settle(SpriteSlot* s) {
    if (!s) return;
    if (s->animFlags & kSpriteAnimX) s->xFrom = s->xTo;
    if (s->animFlags & kSpriteAnimAlpha) s->alphaFrom = s->alphaTo;
    if (s->animFlags & kSpriteAnimColor) {
        s->tintFrom = s->tintTo;
        s->redFrom = s->redTo;
        s->greenFrom = s->greenTo;
        s->blueFrom = s->blueTo;
    }
    // Clearing the flags stops the move; settling a sprite that is not moving changes only its
    // flags.
    s->animFlags = 0;
}

// Starts the move from the from-values to the to-values; with fast effects it ends at once.
void Animate(CTessera& game, ExtrasPages& p, SpriteSlot* s, uint32_t flags) {
    if (!s) return;
    // The colour channels stay still because their to-values copy the from-values; under
    // kSpriteAnimColor only tint moves.
    s->redTo = s->redFrom;
    s->greenTo = s->greenFrom;
    s->blueTo = s->blueFrom;
    s->animFlags = flags;
    s->startFrame = game.m_frameCount;
    // While skipping, endFrame equals the current frame and the sprite settles at once.
    const uint32_t frames = game.IsSkipping() ? 0 : kAnimationFrames;
    s->endFrame = game.m_frameCount + frames;
    // Both portrait sprites start in the same tick, so they share this end, which the step machine
    // waits for.
    p.animationEnd = s->endFrame;
    if (frames == 0) Settle(s);
}

SpriteSlot* Held(CTessera& game, const HeldSprite& h) {
    return game.GetSprite(h.layer, h.slot);
}

// Settles the shadow first, so the slide starts where any earlier move would have ended, then
// moves it dx pixels sideways.
void SlideShadow(CTessera& game, ExtrasPages& p, int dx) {
    SpriteSlot* s = Held(game, p.shadow);
    if (!s) return;
    Settle(s);
    s->xTo = s->xFrom + dx;
    Animate(game, p, s, kSpriteAnimX);
}

// Fading in moves the shadow's alpha from 0 to 127 and the portrait's alpha from 0 to 255 with
// tint from 255 to 0; fading out does the reverse. A missing sprite is skipped.
void FadePortrait(CTessera& game, ExtrasPages& p, bool in) {
    if (SpriteSlot* s = Held(game, p.shadow)) {
        Settle(s);
        s->alphaFrom = in ? 0 : 127;
        s->alphaTo = in ? 127 : 0;
        Animate(game, p, s, kSpriteAnimAlpha);
    }
    if (SpriteSlot* s = Held(game, p.portrait)) {
        Settle(s);
        s->alphaFrom = in ? 0 : 255;
        s->alphaTo = in ? 255 : 0;
        s->tintFrom = in ? 255 : 0;
        s->tintTo = in ? 0 : 255;
        Animate(game, p, s, kSpriteAnimAlpha | kSpriteAnimColor);
    }
}

// The nearest unlocked section before (or after) the current one, going round; the current
// one when no other is unlocked.
int NearestUnlocked(const ExtrasPages& p, const ExtrasSections& sections, int direction) {
    // A count of at least 1 keeps the modulo defined when there are no sections.
    const int count = std::max(sections.count, 1);
    for (int i = 1; i <= count; ++i) {
        // The double modulo keeps the index non-negative going backwards: section 0, direction -1
        // and count 12 give 11. At i = count it reaches the current section itself.
        const int s = ((p.section + direction * i) % count + count) % count;
        if (sections.unlocked(s)) return s;
    }
    return p.section;
}

}  // namespace

// Each pair of sections shares one texture slot, one using the sheet's left part and the other its
// right part.
const PortraitRow kGalleryPortraits[kExtrasTabs] = {
    {kScreenSheet2Slot, 107, 69, {0, 0, 437, 651}},
    {kScreenSheet2Slot, 0, 69, {437, 0, 954, 651}},
    {kScreenSheet4Slot, 107, 69, {0, 0, 437, 651}},
    {kScreenSheet4Slot, 0, 69, {437, 0, 982, 651}},
    {kFirstPortraitSlot, 162, 123, {0, 0, 384, 597}},
    {kFirstPortraitSlot, -53, 89, {384, 0, 954, 631}},
    {kFirstPortraitSlot + 1, 129, 96, {0, 0, 500, 651}},
    {kFirstPortraitSlot + 1, 151, 66, {500, 0, 806, 654}},
    {kFirstPortraitSlot + 2, 66, 65, {0, 0, 411, 655}},
    {kFirstPortraitSlot + 2, 90, 65, {411, 0, 978, 655}},
    {kFirstPortraitSlot + 3, 143, 66, {0, 0, 410, 653}},
    {kFirstPortraitSlot + 3, 185, 58, {410, 0, 680, 599}},
};

// The normal look has the button's own size at (sx, sy) and the hover look lies below it. Back at
// {1206, 656, 1253, 704} from (568, 0) has normal {568, 0, 615, 48} and hover {568, 48, 615, 96}.
ButtonDef ChipButton(int32_t id, ButtonRect screen, int32_t sx, int32_t sy) {
    const int32_t w = screen.right - screen.left;
    const int32_t h = screen.bottom - screen.top;
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + h, sx + w, sy + 2 * h};
    return ButtonDef{
        id, screen, 0, {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot}, {normal, hover, normal},
        {}};
}

int ExtrasPercentage(int64_t seen, int64_t total) {
    if (total <= 0) return 0;
    // Clamping makes more seen than total show 100 and negative counts show 0; 7 of 9 gives 77.
    return static_cast<int>(std::clamp<int64_t>(seen * 100 / total, 0, 100));
}

void MarkExtrasComplete(CTessera& game, int32_t bit) {
    const int32_t value = game.m_persistentFlags[17].Get() | bit;
    game.SPTSetFlagValue(17, value);
    // Flags 18 and 15 are set every time the result is exactly 3, including when both bits were
    // already set; any other bit in flag 17 keeps the value from being 3.
    if (value != 3) return;
    game.SPTSetFlagValue(18, 1);
    game.SPTSetFlagValue(15, 1);
}

void ShowExtrasPercent(CTessera& game, ExtrasPages& p) {
    // Three decimal digits of percent; leading zeros in the first two places are skipped, so 7
    // shows as one digit in the third place and 0 as a single 0 there.
    const int digits[3] = {p.percent / 100, p.percent / 10 % 10, p.percent % 10};
    bool leading = true;
    for (int j = 0; j < 3; ++j) {
        game.ReleaseSprite(p.percentDigits[j]);
        leading = leading && digits[j] == 0 && j < 2;
        if (leading) continue;
        const int d = digits[j];
        // Digit d is cut from x 523 + 34d on the sheet, 44 pixels apart on screen from x 1083.
        Picture(game, p.percentDigits[j], 0, kScreenChipSlot, 1083 + 44 * j, 20,
                {523 + 34 * d, 389, 557 + 34 * d, 432});
    }
}

void AddExtrasButtons(CTessera& game, const ExtrasPages& p, const ExtrasSections& sections,
                      int32_t otherTabSourceX) {
    const ButtonDef fixed[] = {
        ChipButton(kExtrasBack, {1206, 656, 1253, 704}, 568, 0),
        ChipButton(kExtrasEndGame, {1146, 656, 1193, 704}, 615, 0),
        ChipButton(kExtrasOtherTab, {346, 17, 448, 65}, otherTabSourceX, 0),
        ChipButton(kExtrasMusicTab, {482, 17, 584, 65}, 466, 0),
        ChipButton(kExtrasPrevious, {702, 644, 762, 717}, 0, 159),
        ChipButton(kExtrasNext, {944, 644, 1004, 717}, 60, 159),
    };
    for (const ButtonDef& def : fixed)
        if (def.id != kExtrasMusicTab || game.m_persistentFlags[16].Get() == 1)
            game.m_buttons.Add(&def);
    // Tab ids are section + 1 (1 to 12), below the fixed ids 13 to 20. The tab's look steps 152
    // per section from x 262 at y 144; the selected tab's look is at y 96.
    for (int s = 0; s < sections.count; ++s) {
        if (s == p.section || !sections.unlocked(s)) continue;
        const ButtonDef tab =
            ChipButton(s + 1, {28, kTabTops[s], 180, kTabTops[s] + 48}, 262 + 152 * s, 144);
        game.m_buttons.Add(&tab);
    }
}

ButtonDef ExtrasThumbButton(int32_t id, int i) {
    // The hit area is 262 by 159 and starts 3 pixels up and left of the frame at ThumbPlace(i).
    const int32_t x = 453 + 269 * (i % 3), y = 102 + 179 * (i / 3);
    return ChipButton(id, {x, y, x + 262, y + 159}, 256, 240);
}

void BuildExtrasHeader(CTessera& game, ExtrasPages& p, const PortraitRow& row) {
    const int s = p.section;
    // The counter shows page + 1 and the count, one digit each; values past 9 show nothing.
    PageDigit(game, p.pageNumber, p.page + 1, 789);
    PageDigit(game, p.pageTotal, p.pageCount, 875);

    // Shadow and portrait are the same picture; the shadow gets RGB 108 with tint 255, the
    // portrait RGB 255.
    SpriteSlot* shadow = Picture(game, p.shadow, 0, row.slot, row.x, row.y, row.source);
    SpriteSlot* portrait = Picture(game, p.portrait, 0, row.slot, row.x, row.y, row.source);
    if (shadow) {
        shadow->tintFrom = shadow->tintTo = 255;
        shadow->redFrom = shadow->greenFrom = shadow->blueFrom = 108;
    }
    if (portrait) portrait->redFrom = portrait->greenFrom = portrait->blueFrom = 255;
    // A first show fades both in, then StepExtrasPortrait slides the shadow. Another page of the
    // same section puts them straight at their end state: shadow alpha 127 and already shifted by
    // kShadowSlide.
    if (p.firstShow) {
        FadePortrait(game, p, true);
    } else {
        if (shadow) {
            shadow->alphaFrom = 127;
            shadow->xFrom += kShadowSlide;
        }
        if (portrait) portrait->alphaFrom = 255;
    }

    game.ReleaseSprite(p.label);
    Picture(game, p.label, 1, kScreenChipSlot, 179, 648, {405, 624, 680, 688});
    // Names of sections 0 to 9 lie in one column 50 pixels apart from y 493; names of sections 10
    // and 11 lie in the next column from y 843.
    const RECT name = s < 10 ? RECT{0, 493 + 50 * s, 253, 543 + 50 * s}
                             : RECT{253, 843 + 50 * (s - 10), 506, 893 + 50 * (s - 10)};
    Picture(game, p.name, 1, kScreenChipSlot, 190, 654, name);
    Picture(game, p.selectedTab, 0, kScreenChipSlot, 28, 105 + 50 * s,
            {262 + 152 * s, 96, 414 + 152 * s, 144});
}

void FreeExtrasThumb(CTessera& game, ExtrasPages& p, int i) {
    for (HeldSprite& h : p.thumbs[i]) game.ReleaseSprite(h);
}

void DrawExtrasThumb(CTessera& game, ExtrasPages& p, int i, int cell, int barWidth) {
    const GamePoint at = ThumbPlace(i);
    Picture(game, p.thumbs[i][0], 0, kScreenChipSlot, at.x, at.y, {0, 0, 262, 159});
    // A cell whose row lies past any picture's size has nothing to show.
    if (cell >= 0 && cell / 3 < (INT32_MAX - kThumbHeight) / kThumbHeight) {
        // Sheet cells run three to a row, so cell 4 is cut from (255, 143).
        const int32_t sx = kThumbWidth * (cell % 3), sy = kThumbHeight * (cell / 3);
        Picture(game, p.thumbs[i][1], 0, kScreenBaseSlot, at.x + 3, at.y + 3,
                {sx, sy, sx + kThumbWidth, sy + kThumbHeight});
    }
    // The full bar comes from y 485 when barWidth reaches 255; otherwise the partial bar from y
    // 477 is cut to barWidth pixels. A negative barWidth draws no bar.
    if (barWidth >= kThumbWidth)
        Picture(game, p.thumbs[i][2], 0, kScreenChipSlot, at.x + 3, at.y + 148, {0, 485, 255, 493});
    else if (barWidth >= 0)
        Picture(game, p.thumbs[i][2], 0, kScreenChipSlot, at.x + 3, at.y + 148,
                {0, 477, barWidth, 485});
}

void FreeExtrasSprites(CTessera& game, ExtrasPages& p) {
    for (HeldSprite* h :
         {&p.portrait, &p.shadow, &p.pageNumber, &p.pageTotal, &p.label, &p.name, &p.selectedTab})
        game.ReleaseSprite(*h);
    for (HeldSprite& h : p.percentDigits) game.ReleaseSprite(h);
    for (int i = 0; i < kExtrasThumbs; ++i) FreeExtrasThumb(game, p, i);
}

bool StepExtrasPortrait(CTessera& game, ExtrasPages& p, int32_t& step) {
    // Compared with the end of the last started move.
    const bool done = game.m_frameCount >= p.animationEnd;
    switch (step) {
        case kExtrasFadeIn:
            if (!done) return true;
            Settle(Held(game, p.shadow));
            Settle(Held(game, p.portrait));
            SlideShadow(game, p, kShadowSlide);
            step = kExtrasSlideIn;
            return true;
        case kExtrasSlideIn:
        case kExtrasFadeOut:
            if (!done) return true;
            Settle(Held(game, p.shadow));
            Settle(Held(game, p.portrait));
            step = step == kExtrasSlideIn ? kExtrasInput : kExtrasBuild;
            return true;
        // Only a first show, meaning a new section, plays slide-out and fade-out; a page change
        // within the section goes straight to build.
        case kExtrasLeaveSection:
            if (!p.firstShow) {
                step = kExtrasBuild;
                return true;
            }
            SlideShadow(game, p, -kShadowSlide);
            step = kExtrasSlideOut;
            return true;
        case kExtrasSlideOut:
            if (!done) return true;
            FadePortrait(game, p, false);
            step = kExtrasFadeOut;
            return true;
        default:
            return false;
    }
}

// Indices 0 to 8 are thumbnails and 9 to 14 the screen's others, so sections start at 15, which is
// where keyIndex starts. Sections 0 to 3 are in the left column, 4 to 9 on the right, and any
// further ones at (0, 0).
std::vector<GamePoint> ExtrasPoints(const GamePoint (&others)[6], int sections) {
    std::vector<GamePoint> points;
    for (int i = 0; i < kExtrasThumbs; ++i)
        points.push_back({690 + 269 * (i % 3), 230 + 179 * (i / 3)});
    points.insert(points.end(), std::begin(others), std::end(others));
    for (int s = 0; s < sections; ++s) {
        if (s < 4)
            points.push_back({104, 110 + 50 * s});
        else if (s < 10)
            points.push_back({1245, 194 + 48 * (s - 4)});
        else
            points.push_back({0, 0});
    }
    return points;
}

void LeaveExtrasPages(CTessera& game, ExtrasPages& p, int32_t& step) {
    // Rendering must be idle before sprites and textures are released.
    game.WaitRenderIdle();
    game.m_renderSuspended = true;
    game.m_buttons.Pop();
    FreeExtrasSprites(game, p);
    for (int slot : {kScreenChipSlot, kScreenBaseSlot, kScreenSheet2Slot, kScreenSheet4Slot,
                     kWatermarkSlot, kFirstPortraitSlot, kFirstPortraitSlot + 1,
                     kFirstPortraitSlot + 2, kFirstPortraitSlot + 3})
        game.m_textures[slot].Release();
    // Back to set-up, so entering again builds from scratch.
    step = kExtrasSetUp;
    if (p.nextStage == 0)
        game.PopStage();
    else
        game.SetStage(p.nextStage);
}

int ExtrasInput(CTessera& game, ExtrasPages& p, const ExtrasSections& sections,
                const std::vector<GamePoint>& points, int32_t otherStage, int32_t& step) {
    int id = game.UpdateButtons();
    // Later assignments win, so the left and right keys override a click or the back key in the
    // same tick.
    if (game.IsKeyReleased(kInputRightButton) || game.IsKeyTriggered(kInputCancel))
        id = kExtrasBack;
    if (game.IsKeyTriggered(kInputMessageHide)) id = kExtrasOtherTab;
    NavigatePoints(game, p.keyIndex, points, game.IsKeyTriggered(kInputUp),
                   game.IsKeyTriggered(kInputDown));
    if (game.IsKeyTriggered(kInputLeft)) id = kExtrasPrevious;
    if (game.IsKeyTriggered(kInputRight)) id = kExtrasNext;

    auto leave = [&](int32_t stage) {
        p.nextStage = stage;
        step = kExtrasLeave;
    };
    // Clicking the current tab does nothing; another tab opens that section's first page through
    // the leave animation.
    if (id >= 1 && id <= kExtrasTabs) {
        if (id - 1 != p.section) {
            p.section = id - 1;
            p.page = 0;
            p.firstShow = true;
            step = kExtrasLeaveSection;
        }
        return -1;
    }
    switch (id) {
        case kExtrasOtherTab:
            leave(otherStage);
            return -1;
        case kExtrasMusicTab:
            leave(kStageSong);
            return -1;
        case kExtrasBack:
            leave(0);
            return -1;
        case kExtrasEndGame:
            game.PlaySysSE(0);
            game.RequestQuit(false);
            return -1;
        // Previous from page 0 goes to the last page of the nearest unlocked section before; with
        // no other one unlocked, it goes to the current section's last page.
        case kExtrasPrevious:
            if (p.page > 0) {
                --p.page;
                p.firstShow = false;
            } else {
                p.section = NearestUnlocked(p, sections, -1);
                p.page = std::max(sections.pages(p.section) - 1, 0);
                p.firstShow = true;
            }
            step = kExtrasLeaveSection;
            return -1;
        case kExtrasNext:
            // Uses the shown section's pageCount; past the last page it opens page 0 of the next
            // unlocked section.
            if (p.page < p.pageCount - 1) {
                ++p.page;
                p.firstShow = false;
            } else {
                p.section = NearestUnlocked(p, sections, 1);
                p.page = 0;
                p.firstShow = true;
            }
            step = kExtrasLeaveSection;
            return -1;
        default:
            // Other ids, including thumbnails and -1 for no click, are left to the screen.
            return id;
    }
}
