// The calendar display: month, day and weekday on a plate in the top-left corner, built from
// the message-window chip sheet while the script shows it; and the date arithmetic of the story.
#include "script/Calendar.h"

#include "core/CTessera.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

constexpr int kCalendarLayer = 1;
// Month value for no date: SetCalendarMonth stores it for months 90 to 98, and CalendarWeekday
// gives 0 for it.
constexpr int kNoDate = 99;
// February has 28 days, so NormalizeDate never produces 0229.
constexpr int kMonthLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Digit cells are 21 pixels square in one row of the chip sheet: digit 3 takes x 563 to 584 and y
// 623 to 644.
RECT Digit(int d) {
    return {500 + 21 * d, 623, 521 + 21 * d, 644};
}

}  // namespace

int32_t CalendarWeekday(int32_t month, int32_t day) {
    if (month == kNoDate || month < 1 || month > 12) return 0;
    static constexpr int32_t kK[15] = {0, 0, 1, -1, 0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 6};
    // January and February count as months 13 and 14, so m runs 3 to 14 and stays within the 15
    // entries of kK.
    const int32_t m = month <= 2 ? month + 12 : month;
    const int32_t w = (kK[m] + 30 * m + day - 27) % 7;
    // In C++ the remainder of a negative sum is negative, so 7 is added: a sum of -3 gives 4.
    return w < 0 ? w + 7 : w;
}

int32_t NormalizeDate(int32_t mmdd) {
    // Any value from 9000 up gives one fixed result before the month is looked at.
    if (mmdd >= 9000) return 9901;
    int32_t m = mmdd / 100;
    int32_t d = mmdd % 100;
    // The month is wrapped into 1 to 12, negative months included: month 13 becomes 1, and month 0
    // becomes 12.
    m = ((m - 1) % 12 + 12) % 12 + 1;
    // Overflowing days roll forward month by month: 0230 becomes 0302, and 1232 becomes 0101.
    while (d > kMonthLength[m - 1]) {
        d -= kMonthLength[m - 1];
        m = m == 12 ? 1 : m + 1;
    }
    // Days below 1 roll back: 0300 becomes 0228.
    while (d < 1) {
        m = m == 1 ? 12 : m - 1;
        d += kMonthLength[m - 1];
    }
    return m * 100 + d;
}

void CTessera::ShowCalendar(bool show) {
    m_state.flags[SysFlag::CalendarShown] = show;
    // The flag is stored even while replaying, but no sprite is changed then.
    if (m_run.replaying) return;
    // Sprites are built only for calendar kind 1 with the date display on; in any other case a
    // show request also hides.
    if (show && m_state.flags[SysFlag::CalendarKind] == 1 && m_sysData.showDate)
        BuildCalendar();
    else
        HideCalendar();
}

bool CTessera::IsCalendarShown() const {
    return m_state.flags[SysFlag::CalendarShown] != 0;
}

void CTessera::HideCalendar() {
    for (int32_t& sprite : m_calendarHud.sprite) {
        ReleaseSprite(sprite, kCalendarLayer);
    }
}

bool CTessera::BuildCalendar() {
    // Old sprites are released first, so a rebuild never stacks a second set.
    HideCalendar();
    const int32_t m = m_state.flags[SysFlag::CalendarMonth];
    const int32_t d = m_state.flags[SysFlag::CalendarDay];
    const int32_t w = CalendarWeekday(m, d);
    // When slid out, each piece is drawn 154 pixels left of its shown x; shownX keeps the
    // unshifted x for SlideCalendar.
    const int32_t shift = m_sysData.calendarSlidOut ? CalendarHud::kSlide : 0;

    // One sprite per piece; a piece whose layer is full is left out.
    auto place = [&](int piece, int x, int y, const RECT& source) {
        const int slot = AllocSprite(kCalendarLayer, 0);
        m_calendarHud.shownX[piece] = x;
        if (slot < 0) return false;
        SetSprite(kCalendarLayer, slot, kMesChipSlot, x - shift, y, &source);
        m_calendarHud.sprite[piece] = slot;
        return true;
    };
    // Without the plate nothing else is placed and the result is false; a missing digit or weekday
    // still gives true.
    if (!place(CalendarHud::kPlate, 0, 14, RECT{500, 588, 669, 623})) return false;
    // The tens digit appears only from month 10 up, so month 7 shows its units alone.
    if (m / 10 >= 1) place(CalendarHud::kMonthTens, 1, 20, Digit((m / 10) % 10));
    // Adding 10 before the last % 10 keeps the units digit in 0 to 9 even for a negative value.
    place(CalendarHud::kMonthUnits, 22, 20, Digit(((m % 10) + 10) % 10));
    if (d / 10 >= 1) place(CalendarHud::kDayTens, 56, 20, Digit((d / 10) % 10));
    place(CalendarHud::kDayUnits, 77, 20, Digit(((d % 10) + 10) % 10));
    const RECT weekday =
        w == 0 ? RECT{692, 644, 724, 667} : RECT{468 + 32 * w, 644, 500 + 32 * w, 667};
    place(CalendarHud::kWeekday, 116, 20, weekday);
    return true;
}

void CTessera::SlideCalendar(int percent, bool outward) {
    // Sliding outward at 50 percent gives an offset of 77 pixels; sliding inward at 0 percent
    // gives the full 154.
    const int32_t offset = (outward ? percent : 100 - percent) * CalendarHud::kSlide / 100;
    for (int i = 0; i < CalendarHud::kSprites; ++i)
        if (SpriteSlot* sprite = GetSprite(kCalendarLayer, m_calendarHud.sprite[i]))
            sprite->xFrom = m_calendarHud.shownX[i] - offset;
}

int32_t CTessera::GetCalendarMonth() const {
    return m_state.flags[SysFlag::CalendarMonth];
}
int32_t CTessera::GetCalendarDay() const {
    return m_state.flags[SysFlag::CalendarDay];
}

void CTessera::SetCalendarMonth(int32_t m) {
    m_state.flags[SysFlag::CalendarMonth] = m >= 90 && m <= 98 ? kNoDate : m;
}

void CTessera::SetCalendarDay(int32_t d) {
    m_state.flags[SysFlag::CalendarDay] = d;
}

void CTessera::SetCalendarPlace(int32_t p) {
    // A place outside 0 to 25 is reported and stored as 0.
    if (p < 0 || p > 25) {
        ShowScriptError("場所の指定が間違っています %d"_sj, p, 0);
        p = 0;
    }
    m_state.flags[SysFlag::Place] = p;
}

void CTessera::SetCalendarTimeOfDay(int32_t t) {
    if (t < 0 || t > 8) {
        ShowScriptError("時間帯の指定が間違っています %d"_sj, t, 0);
        t = 0;
    }
    m_state.flags[SysFlag::TimeOfDay] = t;
}
