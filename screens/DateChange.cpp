// The date change screen (stage 15): the scene is hidden behind the calendar page of the new
// month, the date fades in after a decoration, and a click (or, in auto or skip mode, the time)
// closes it; the new date goes into the calendar flags and the scene comes back as it was.
#include "screens/DateChange.h"

#include <string_view>

#include "core/CTessera.h"
#include "engine/Random.h"
#include "script/Calendar.h"
#include "script/GameKeys.h"
#include "script/SysFlag.h"

namespace {

// The step values are stored in m_state.step for stage 15. kDateLeave sets the step back to
// kDateSetup, so the next date change starts afresh.
enum DateChangeStep : int32_t {
    kDateSetup = 0,
    kDateWait = 100,
    kDateLeave = 900,
};

constexpr char kDateChangeContext[] = "DATECHANGE";
constexpr int kDateLayer = 1;
// These are the textures this stage loads or uses, released when it leaves.
constexpr int kReleasedSlots[] = {kScreenChipSlot, kScreenSheet2Slot, kScreenBaseSlot,
                                  kDimmingSlot};
// This sheet holds the digits, weekdays and day pictures. Decoration variant 1 is taken from it as
// well.
constexpr char kDateSheet[] = "DCChip1.kg";
// The table is indexed by month 1-12; entry 0 is never loaded.
constexpr const char* kBackgrounds[13] = {"",
                                          "DCBase1.bmp",
                                          "DCBase2.bmp",
                                          "DCBase3.bmp",
                                          "DCBase4.bmp",
                                          "DCBase5.bmp",
                                          "DCBase6.bmp",
                                          "DCBase7.bmp",
                                          "DCBase8.bmp",
                                          "DCBase9.bmp",
                                          "DCBase10.bmp",
                                          "DCBase11.bmp",
                                          "DCBase12.bmp"};
// The frame offsets count from startFrame. The decoration fades in over frames 5-40 and the date
// over frames 50-140. Auto or skip mode closes the screen after 480 frames, or after 60 when
// skipping.
constexpr uint32_t kDecorationFadeFrom = 5;
constexpr uint32_t kDecorationFadeTo = 40;
constexpr uint32_t kDateFadeFrom = 50;
constexpr uint32_t kDateFadeTo = 140;
constexpr uint32_t kDuration = 480;
constexpr uint32_t kSkippingDuration = 60;
// A random draw gives only variants 1-7; variants 8 and 9 come only from the flag.
constexpr int kRandomVariants = 7;

struct Decoration {
    const char* sheet;
    int32_t x, y;
    RECT source;
};
// By variant 1-9.
constexpr Decoration kDecorations[9] = {
    {"DCChip1.kg", 0, 25, {301, 392, 977, 1007}}, {"DCChip2.kg", 90, 0, {0, 0, 546, 640}},
    {"DCChip3.kg", 0, 24, {0, 0, 677, 616}},      {"DCChip4.kg", 118, 20, {0, 0, 525, 620}},
    {"DCChip5.kg", 22, 8, {0, 0, 569, 632}},      {"DCChip6.kg", 53, 0, {0, 0, 535, 640}},
    {"DCChip6.kg", 72, 5, {535, 0, 1010, 635}},   {"DCChip7.kg", 3, 85, {0, 0, 611, 555}},
    {"DCChip8.kg", 0, 0, {0, 0, 648, 640}}};

struct Holiday {
    int month, day;
};
// Entries are month/day pairs, and only the exact dates listed count as holidays.
constexpr Holiday kHolidays[] = {{1, 1},  {1, 13}, {2, 11}, {2, 24}, {3, 20}, {4, 29},
                                 {5, 3},  {5, 4},  {5, 5},  {5, 6},  {7, 23}, {7, 24},
                                 {8, 10}, {9, 21}, {9, 22}, {11, 3}, {11, 23}};

// An empty source still takes a sprite but draws nothing.
constexpr RECT kEmpty = {0, 0, 0, 0};

// Large digit k; a tens digit of 0 is not drawn.
RECT Digit(int32_t k, bool tens) {
    // Digits are 73×87 px in row 0. For example, month 7 gives an empty tens digit and {511, 0,
    // 584, 87} for the units.
    if (tens && k == 0) return kEmpty;
    return {73 * k, 0, 73 * k + 73, 87};
}

// Weekdays 1-6 are columns or rows 0-5, weekday 0 the last one.
int32_t WeekdayPlace(int32_t w) {
    // For example, weekday 1 goes to place 0 and weekday 0 to place 6.
    return w == 0 ? 6 : w - 1;
}

}  // namespace

bool IsHoliday(int month, int day) {
    for (const Holiday& h : kHolidays)
        if (h.month == month && h.day == day) return true;
    return false;
}

void CTessera::SetDateChange(int newDate, int currentDate) {
    DateChangeState& d = m_dateChange;
    const int32_t next = NormalizeDate(newDate);
    const int32_t current = NormalizeDate(currentDate);
    // Dates are in MMDD form; 1225 gives month 12, day 25.
    d.newMonth = next / 100;
    d.newDay = next % 100;
    d.currentMonth = current / 100;
    d.currentDay = current % 100;
}

// This runs once per tick. Setup builds the screen in one tick, the wait step polls input, and the
// leave step restores everything saved during setup.
void CTessera::DateChangeStage() {
    int32_t& step = m_state.step[kStageDateChange];
    DateChangeState& d = m_dateChange;
    switch (step) {
        case kDateSetup: {
            // The value -1 marks each sprite as not taken until place fills it.
            for (int i = 0; i < DateChangeState::kSprites; ++i) d.sprite[i] = d.layer[i] = -1;
            // The three display switches are saved and then cleared, so the scene is hidden for
            // the whole screen and comes back at leave.
            for (int i = 0; i < 3; ++i) {
                d.savedSwitches[i] = m_displayFlags[i];
                m_displayFlags[i] = false;
            }
            d.savedCalendarShown = m_state.flags[SysFlag::CalendarShown] != 0;
            m_state.flags[SysFlag::CalendarShown] = 0;
            if (!m_run.replaying) HideCalendar();
            // The modes are saved because the leave step restores them, overriding any change made
            // while the screen was up.
            d.savedAutoMode = m_run.autoMode != 0;
            d.savedSkipMode = m_run.skipMode != 0;
            // Rendering must be idle before the KG cache is released.
            WaitRenderIdle();
            m_kgCache.ReleaseAll();
            EndEffect();
            // The leave step pops the buttons under the same saved flag, so the push and pop stay
            // balanced.
            if (d.savedSwitches[0]) m_buttons.Push(kDateChangeContext);
            int32_t variant = m_state.flags[SysFlag::SaveSlotMark];

            // A month without a page of its own (no date set) gets a black background.
            if (d.newMonth >= 1 && d.newMonth <= 12)
                LoadBackgroundImage(kBackgrounds[d.newMonth], nullptr);
            else
                LoadCG(GameState::kBlackScreen, 0);
            LoadChip(kDateSheet, kScreenChipSlot, nullptr);
            d.startFrame = m_frameCount;
            // The skip state is read once here and decides both the fades and the duration.
            const bool skipping = IsSkipping();
            const int32_t weekday = CalendarWeekday(d.newMonth, d.newDay);
            // A holiday adds 7; for example, weekday 3 becomes 10.
            d.weekdayIndex = IsHoliday(d.newMonth, d.newDay) ? weekday + 7 : weekday;

            // Sprites are taken in layer 1; a full layer leaves them out.
            auto place = [&](int index, int texture, int x, int y, const RECT& source) {
                d.sprite[index] = AllocSprite(kDateLayer, 0);
                d.layer[index] = kDateLayer;
                if (d.sprite[index] >= 0)
                    SetSprite(kDateLayer, d.sprite[index], texture, x, y, &source);
            };
            auto fadeIn = [&](int index, uint32_t from, uint32_t to) {
                SpriteSlot* sprite = GetSprite(d.layer[index], d.sprite[index]);
                if (!sprite) return;
                sprite->animFlags = kSpriteAnimAlpha;
                sprite->alphaFrom = 0;
                sprite->alphaTo = 255;
                sprite->startFrame = d.startFrame + from;
                sprite->endFrame = d.startFrame + to;
            };

            // Variants outside the table are drawn at random, as 0 is.
            if (variant < 1 || variant > 9)
                variant = static_cast<int32_t>((Random() & 0xFFFF) % kRandomVariants) + 1;
            const Decoration& decoration = kDecorations[variant - 1];
            int sheetSlot = kScreenChipSlot;
            // Only a decoration on another sheet needs the second sheet slot.
            if (std::string_view(decoration.sheet) != kDateSheet) {
                LoadChip(decoration.sheet, kScreenSheet2Slot, nullptr);
                sheetSlot = kScreenSheet2Slot;
            }
            place(DateChangeState::kDecoration, sheetSlot, decoration.x, decoration.y,
                  decoration.source);
            if (!skipping)
                fadeIn(DateChangeState::kDecoration, kDecorationFadeFrom, kDecorationFadeTo);

            if (d.newMonth <= 12) {
                const int32_t m = d.newMonth;
                const int32_t day = d.newDay;
                place(DateChangeState::kMonthTens, kScreenChipSlot, 607, 296, Digit(m / 10, true));
                place(DateChangeState::kMonthUnits, kScreenChipSlot, 671, 296,
                      Digit(m % 10, false));
                place(DateChangeState::kDayTens, kScreenChipSlot, 836, 296, Digit(day / 10, true));
                place(DateChangeState::kDayUnits, kScreenChipSlot, 917, 296,
                      Digit(day % 10, false));
                const int32_t c = WeekdayPlace(weekday);
                // Holidays and weekday 0 use the row at y 181. For example, weekday 3 on a normal
                // day gives c = 2 and {192, 87, 288, 181}.
                const int32_t y = d.weekdayIndex >= 7 || weekday == 0 ? 181 : 87;
                place(DateChangeState::kLargeWeekday, kScreenChipSlot, 1116, 293,
                      RECT{96 * c, y, 96 * c + 96, y + 94});
                // Only months 4-9 have a picture, stacked 46 px apart; month 6 gives {173, 367,
                // 252, 413}.
                const RECT month = m >= 4 && m <= 9
                                       ? RECT{173, 275 + 46 * (m - 4), 252, 321 + 46 * (m - 4)}
                                       : kEmpty;
                place(DateChangeState::kMonthPicture, kScreenChipSlot, 897, 417, month);
                // The day pictures are laid out ten to a row. For example, day 25 gives column 4,
                // row 2 and {448, 353, 497, 392}.
                const int32_t column = (day - 1) % 10;
                const int32_t row = (day - 1) / 10;
                place(DateChangeState::kDayPicture, kScreenChipSlot, 997, 418,
                      RECT{252 + 49 * column, 275 + 39 * row, 301 + 49 * column, 314 + 39 * row});
                // For example, c = 2 gives {0, 373, 173, 422}.
                place(DateChangeState::kSmallWeekday, kScreenChipSlot, 1066, 414,
                      RECT{0, 275 + 49 * c, 173, 324 + 49 * c});
            }
            if (!skipping) {
                for (int i = DateChangeState::kMonthTens; i < DateChangeState::kSprites; ++i)
                    fadeIn(i, kDateFadeFrom, kDateFadeTo);
            }
            d.duration = skipping ? kSkippingDuration : kDuration;
            step = kDateWait;
            break;
        }
        // A click release or the page key always closes the screen. The time limit applies only
        // with auto or skip mode on or the skip key held.
        case kDateWait:
            if (IsKeyReleased(GameKey::LeftButton | GameKey::Touch) ||
                IsKeyTriggered(GameKey::Page)) {
                step = kDateLeave;
            } else if ((IsKeyDown(GameKey::Skip) || m_run.skipMode || m_run.autoMode) &&
                       m_frameCount - d.startFrame >= d.duration) {
                step = kDateLeave;
            }
            break;
        case kDateLeave:
            WaitRenderIdle();
            // Rendering must be idle before the scene's background CG is reloaded over the
            // calendar page.
            if (m_state.display.bgCg != -1) LoadCG(m_state.display.bgCg, 0);
            SetCalendarMonth(d.newMonth);
            SetCalendarDay(d.newDay);
            if (d.savedSwitches[0]) m_buttons.Pop();
            ClearMessage();
            for (int i = 0; i < 3; ++i) m_displayFlags[i] = d.savedSwitches[i];
            ShowCalendar(d.savedCalendarShown);
            // Each sprite is freed from the layer recorded by place, then marked as not taken
            // again.
            for (int i = 0; i < DateChangeState::kSprites; ++i) {
                FreeSprite(d.sprite[i], d.layer[i]);
                d.sprite[i] = d.layer[i] = -1;
            }
            m_run.autoMode = d.savedAutoMode;
            m_run.skipMode = d.savedSkipMode;
            // Releasing these textures leaves slot 14 empty, which is why the picture insert is
            // reloaded afterwards.
            for (int slot : kReleasedSlots) m_textures[slot].Release();
            // The decorations share slot 14 with the picture insert, which comes back as it was.
            if (m_state.display.kgSlot14 != -1)
                LoadKG(m_state.display.kgSlot14, m_message.pictureInsertSlot);
            PopStage();
            step = kDateSetup;
            break;
        default:
            break;
    }
}
