// The status screen, stage 30: the profile page of one of eleven characters, with a portrait that
// zooms into place, ten profile lines and rows of rating marks, all chosen by game flags that the
// story raises. Tabs along the top switch the character.
#include <iterator>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "script/SysFlag.h"

namespace {

enum StatusStep : int32_t {
    kStatusSetUp = 0,
    kStatusInput = 100,
    kStatusBuild = 200,
    kStatusLeave = 900,
};

constexpr char kStatusContext[] = "STATUS";
constexpr char kStatusHitMap[] = "status.hmp";
constexpr int kLayer = 0;
constexpr int32_t kBackId = 1;
constexpr int32_t kFirstTabId = 2;
constexpr int kCharacters = 11;
constexpr int kLines = 10;
constexpr int kRatingRows = 5;
constexpr int kMarks = 5;
constexpr uint32_t kZoomFrames = 30;

// Status elements: each holds a sprite of layer 0.
constexpr int kElementCount = StatusLocals::kElementCount;
constexpr int kPortraitElement = 0;
constexpr int kTabElement = 1;
constexpr int kFirstMarkElement = 2;
constexpr int kFirstLineElement = 28;

// Picture index of each profile line, one record per character; field 1 also picks the
// background and whether the fifth rating row is shown.
constexpr int kRecords[kCharacters][kLines] = {
    {0, 0, 0, 0, 0, 1, 1, 1, 1, 1},    {1, 1, 1, 1, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 2, 1, 5, 6, 0, 0, 6},    {3, 1, 3, 3, 0, 0, 0, 0, 0, 0},
    {4, 1, 4, 4, 2, 0, 0, 0, 0, 0},    {5, 1, 5, 5, 0, 0, 0, 0, 8, 9},
    {6, 1, 6, 6, 0, 0, 0, 8, 9, 10},   {7, 1, 7, 7, 0, 0, 11, 9, 10, 11},
    {10, 0, 10, 10, 1, 0, 2, 2, 2, 0}, {8, 1, 8, 8, 3, 11, 12, 10, 11, 12},
    {9, 1, 9, 9, 0, 0, 13, 0, 0, 13},
};

// Lines 5-9 of each character's profile rows; row 0 is the record itself.
constexpr int kFlaggedLines = 5;
constexpr int kFirstFlaggedLine = 5;
constexpr int kMaxProfileRows = 4;
struct ProfileRows {
    int count;
    int rows[kMaxProfileRows][kFlaggedLines];
};
constexpr ProfileRows kProfiles[kCharacters] = {
    {1, {}},
    {4, {{3, 3, 3, 3, 3}, {4, 4, 0, 4, 4}, {0, 5, 0, 0, 5}, {0, 0, 0, 0, 0}}},
    {2, {{5, 6, 0, 0, 6}, {5, 6, 4, 5, 6}}},
    {3, {{0, 0, 0, 0, 0}, {6, 7, 5, 6, 7}, {6, 14, 5, 6, 7}}},
    {3, {{0, 0, 0, 0, 0}, {7, 8, 6, 7, 8}, {7, 15, 6, 7, 8}}},
    {2, {{0, 0, 0, 8, 9}, {8, 9, 7, 8, 9}}},
    {2, {{0, 0, 8, 9, 10}, {9, 10, 8, 9, 10}}},
    {2, {{0, 11, 9, 10, 11}, {10, 11, 9, 10, 11}}},
    {2, {{0, 2, 2, 2, 0}, {2, 2, 2, 2, 2}}},
    {2, {{11, 12, 10, 11, 12}, {12, 12, 10, 11, 12}}},
    {2, {{0, 13, 0, 0, 13}, {13, 13, 11, 12, 13}}},
};

// Game flags of a character: 10c + 100 to 104 choose the rows of lines 5-9, 10c + 105 to 109
// hold the ratings.
constexpr int ProfileFlag(int c, int line) {
    return 10 * c + 95 + line;
}
constexpr int RatingFlag(int c, int row) {
    return 10 * c + 105 + row;
}

// The portraits: top-left corner on the page and source rectangle, by character; character 8's
// lies on the first sheet, the others on the second.
constexpr int32_t kPortraitPlace[kCharacters][2] = {
    {117, 86},  {67, 82},  {89, 99},  {19, 81},  {115, 81}, {120, 87},
    {106, 112}, {102, 97}, {110, 84}, {120, 97}, {105, 92},
};
constexpr RECT kPortraitSource[kCharacters] = {
    {693, 0, 819, 514},    {0, 0, 242, 518},      {0, 518, 171, 1019},   {242, 0, 563, 519},
    {819, 0, 988, 519},    {563, 0, 693, 513},    {171, 519, 325, 1007}, {325, 519, 493, 1022},
    {875, 482, 1024, 998}, {493, 519, 619, 1022}, {619, 514, 764, 1022},
};
constexpr int kPortraitOnChip = 8;
constexpr int32_t kTabX[kCharacters] = {301, 347, 395, 449, 496, 535, 575, 615, 655, 695, 742};
constexpr int32_t kTabY = 53;
// The selected tab's picture is 58 wide wherever its tab stands; the right neighbour's button
// covers what reaches past the tab.
constexpr int32_t kSelectedTabWidth = 58;
// A tab reaches to the next tab's left end; the last one is as wide as the selected picture.
constexpr int32_t TabWidth(int c) {
    return c + 1 < kCharacters ? kTabX[c + 1] - kTabX[c] : kSelectedTabWidth;
}

// Entries of the ten profile-line tables. The first sheet holds each line's pictures in a band
// of two rows of eight 108 × 34 cells below the tabs; line 1's two entries and the common blank
// entry 0 of lines 5-9 lie beside the rating marks.
constexpr int kLineEntries[kLines] = {11, 2, 11, 11, 4, 14, 16, 12, 13, 14};
constexpr int32_t kCellWidth = 108;
constexpr int32_t kCellHeight = 34;
constexpr int32_t kBandTop = 110;
constexpr int32_t kBandHeight = 70;
constexpr int kCellsPerRow = 8;
constexpr RECT kLine1Entries[2] = {{894, 54, 945, 88}, {843, 54, 894, 88}};
constexpr RECT kBlankEntry{945, 54, 973, 88};

// Nothing for an index outside the line's table.
bool LineSource(int line, int index, RECT& out) {
    if (line < 0 || line >= kLines || index < 0 || index >= kLineEntries[line]) return false;
    if (line == 1) {
        out = kLine1Entries[index];
    } else if (line >= kFirstFlaggedLine && index == 0) {
        out = kBlankEntry;
    } else {
        const int32_t x = kCellWidth * (index % kCellsPerRow);
        const int32_t y = kBandTop + kBandHeight * line + kCellHeight * (index / kCellsPerRow);
        out = {x, y, x + kCellWidth, y + kCellHeight};
    }
    return true;
}

// The picture index of profile line i of character c: the record's, unless the line's flag
// names a row of the character's profile table (a row the table lacks keeps the record's).
int LinePicture(const CTessera& g, int c, int line) {
    const int record = kRecords[c][line];
    if (line < kFirstFlaggedLine || c == 0) return record;
    const int32_t v = g.m_state.flags[ProfileFlag(c, line)];
    if (v <= 0 || v >= kProfiles[c].count) return record;
    return kProfiles[c].rows[v][line - kFirstFlaggedLine];
}

// The back button and the eleven tabs, all on the first sheet: each tab's look as wide as its
// tab, in 58-pixel cells of a row at the top, hover looks under them, so that no button covers
// the selected tab beside it; the tabs have only a top-left corner and are hit through the hit
// map.
constexpr ButtonDef BackButton() {
    const ButtonRect normal{880, 110, 927, 158};
    const ButtonRect hover{927, 110, 974, 158};
    return ButtonDef{kBackId,
                     {1206, 656, 1253, 704},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {normal, hover, normal},
                     {}};
}
constexpr ButtonDef TabButton(int c) {
    const int32_t sx = kSelectedTabWidth * c;
    const ButtonRect normal{sx, 0, sx + TabWidth(c), 27};
    const ButtonRect hover{sx, 27, sx + TabWidth(c), 54};
    return ButtonDef{kFirstTabId + c,
                     {kTabX[c], kTabY, 0, 0},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {normal, hover, normal},
                     {}};
}
constexpr ButtonDef kStatusButtons[] = {
    BackButton(), TabButton(0), TabButton(1), TabButton(2), TabButton(3), TabButton(4),
    TabButton(5), TabButton(6), TabButton(7), TabButton(8), TabButton(9), TabButton(10),
};
static_assert(std::size(kStatusButtons) == 12);

int AcquireStatusSprite(CTessera& g, int element) {
    if (element < 0 || element >= kElementCount) return -1;
    StatusElement& e = g.m_statusScreen.elements[element];
    if (e.slot != -1 && e.layer == kLayer) return e.slot;
    if (e.slot != -1) g.FreeSprite(e.slot, e.layer);
    e.slot = g.AllocSprite(kLayer, 0);
    e.layer = kLayer;
    return e.slot;
}

void FreeStatusSprites(CTessera& g) {
    for (StatusElement& e : g.m_statusScreen.elements) {
        g.FreeSprite(e.slot, e.layer);
        e = StatusElement();
    }
}

void LoadStatusChips(CTessera& g) {
    const bool variant = g.m_state.flags[SysFlag::StatusVariant] != 0;
    g.LoadChip(variant ? "stchip3.kg" : "stchip.kg", kScreenChipSlot, nullptr);
    g.LoadChip(variant ? "stchip4.kg" : "stchip2.kg", kScreenSheet3Slot, nullptr);
}

void LoadStatusBackground(CTessera& g, int c) {
    const bool variant = g.m_state.flags[SysFlag::StatusVariant] != 0;
    const bool second = kRecords[c][1] != 0;
    static constexpr const char* kNames[2][2] = {{"status_m.bmp", "status_f.bmp"},
                                                 {"status2_m.bmp", "status2_f.bmp"}};
    g.LoadBackgroundImage(kNames[variant ? 1 : 0][second ? 1 : 0], nullptr);
}

// The portrait shrinks from four times its size onto its place around its centre as it fades
// in.
void SetPortrait(CTessera& g, int c) {
    const int slot = AcquireStatusSprite(g, kPortraitElement);
    const RECT& source = kPortraitSource[c];
    const int32_t w = source.right - source.left;
    const int32_t h = source.bottom - source.top;
    const int32_t hw = w / 2, hh = h / 2;
    const int32_t texture = c == kPortraitOnChip ? kScreenChipSlot : kScreenSheet3Slot;
    if (g.SetSprite(kLayer, slot, texture, kPortraitPlace[c][0] + hw, kPortraitPlace[c][1] + hh,
                    &source) < 0)
        return;
    SpriteSlot* s = g.GetSprite(kLayer, slot);
    s->pivotXFrom = hw;
    s->pivotYFrom = hh;
    s->animFlags = kSpriteAnimWidth | kSpriteAnimHeight | kSpriteAnimAlpha;
    s->widthFrom = 4 * w;
    s->widthTo = w;
    s->heightFrom = 4 * h;
    s->heightTo = h;
    s->alphaFrom = 0;
    s->alphaTo = 255;
    s->startFrame = g.m_frameCount;
    s->endFrame = g.m_frameCount + kZoomFrames;
}

void BuildStatusPage(CTessera& g, int c) {
    LoadStatusBackground(g, c);
    FreeStatusSprites(g);

    const RECT tab{kSelectedTabWidth * c, 81, kSelectedTabWidth * c + kSelectedTabWidth, 108};
    g.SetSprite(kLayer, AcquireStatusSprite(g, kTabElement), kScreenChipSlot, kTabX[c], kTabY,
                &tab);
    SetPortrait(g, c);

    for (int line = 0; line < kLines; ++line) {
        RECT source;
        if (!LineSource(line, LinePicture(g, c, line), source)) continue;
        g.SetSprite(kLayer, AcquireStatusSprite(g, kFirstLineElement + line), kScreenChipSlot, 500,
                    93 + 30 * line, &source);
    }

    const int rows = kRecords[c][1] != 0 ? kRatingRows : kRatingRows - 1;
    for (int row = 0; row < rows; ++row) {
        const int32_t v = g.m_state.flags[RatingFlag(c, row)];
        for (int j = 0; j < kMarks; ++j) {
            const int32_t top = j + 1 == v ? 80 : 54;
            const RECT mark{638 + 41 * j, top, 679 + 41 * j, top + 26};
            const int slot = AcquireStatusSprite(g, kFirstMarkElement + kMarks * row + j);
            g.SetSprite(kLayer, slot, kScreenChipSlot, 504 + 61 * j, 396 + 30 * row, &mark);
        }
    }
}

}  // namespace

void CTessera::SetupStatusButtons(int character) {
    m_buttons.Push(kStatusContext);
    for (const ButtonDef& def : kStatusButtons)
        if (def.id != character + kFirstTabId) m_buttons.Add(&def);
    m_buttons.Load(kStatusHitMap);
}

void CTessera::StatusStage() {
    int32_t& step = m_state.step[kStageStatus];
    StatusLocals& s = m_statusScreen;
    switch (step) {
        case kStatusSetUp:
            s = StatusLocals();
            LoadStatusChips(*this);
            SetupStatusButtons(0);
            m_renderSuspended = true;
            step = kStatusBuild;
            break;

        case kStatusBuild:
            BuildStatusPage(*this, s.character);
            m_renderSuspended = false;
            m_buttons.SetEnabled(true);
            step = kStatusInput;
            break;

        case kStatusInput: {
            const int32_t id = UpdateButtons();
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel) || id == kBackId) {
                step = kStatusLeave;
            } else if (id >= kFirstTabId && id < kFirstTabId + kCharacters) {
                m_buttons.Pop();
                s.character = id - kFirstTabId;
                SetupStatusButtons(s.character);
                step = kStatusBuild;
            }
            break;
        }

        case kStatusLeave:
            WaitRenderIdle();
            FreeStatusSprites(*this);
            m_buttons.Pop();
            m_buttons.SetEnabled(false);
            m_textures[kScreenChipSlot].Release();
            m_textures[kScreenSheet3Slot].Release();
            if (m_state.display.bgCg != -1) LoadCG(m_state.display.bgCg, 0);
            step = kStatusSetUp;
            m_renderSuspended = true;
            PopStage();
            break;

        default:
            break;
    }
}
