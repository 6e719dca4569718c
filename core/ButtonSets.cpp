#include "core/ButtonSets.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/CTessera.h"
#include "core/InputMask.h"

namespace buttonsets {
namespace {

// A button on one texture whose hover look lies `hoverDy` below the normal look in the sheet
// and whose pressed look equals the normal one.
constexpr ButtonDef Def(int32_t id, ButtonRect screen, int32_t inputBit, int32_t texture,
                        int32_t sx, int32_t sy, int32_t hoverDy) {
    const int32_t w = screen.right - screen.left;
    const int32_t h = screen.bottom - screen.top;
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + hoverDy, sx + w, sy + hoverDy + h};
    return ButtonDef{id, screen, inputBit, {texture, texture, texture}, {normal, hover, normal},
                     {}};
}

// Message-bar buttons: the sheet holds each look at the button's own x range, in a row at
// y 360 below the window pictures; the low buttons' hover looks lie 20 pixels below, the
// others' 26.
constexpr int32_t kBarLookTop = 360;
constexpr ButtonDef Bar(int32_t id, ButtonRect r, uint32_t bit) {
    return Def(id, r, static_cast<int32_t>(bit), kMesChipSlot, r.left, kBarLookTop,
               r.bottom - r.top <= 20 ? 20 : 26);
}

constexpr std::array kMessageBar{
    Bar(5, {563, 697, 620, 717}, kInputQuickSave),
    Bar(6, {633, 697, 690, 717}, kInputQuickLoad),
    Bar(8, {819, 693, 843, 719}, kInputConfig),
    Bar(9, {943, 693, 967, 719}, kInputDown),
    Bar(1, {912, 693, 936, 719}, kInputBacklog),
    Bar(2, {850, 693, 874, 719}, kInputAuto),
    Bar(3, {881, 693, 905, 719}, kInputSkip),
    Bar(13, {710, 697, 749, 716}, kInputQuickSave),
    Bar(14, {765, 697, 807, 716}, kInputQuickLoad),
    Bar(4, {1172, 693, 1196, 717}, kInputMessageHide),
    Bar(18, {1141, 693, 1165, 717}, 0),
    Bar(15, {1132, 581, 1164, 613}, kInputSkip),
};
constexpr ButtonDef kExtraBar = Bar(10, {1110, 693, 1134, 717}, 0);

// Menu buttons of the title sheet: 150 wide around their keyboard point, one row at 611-663;
// the normal looks in a row of the sheet at y 0, hover 52 below.
constexpr ButtonDef Menu(int32_t id, int32_t centreX, int32_t sheetRow, int32_t width = 150) {
    return Def(id, {centreX - width / 2, 611, centreX + width / 2, 663}, 0, kScreenChipSlot,
               (id - 1) * 150, sheetRow * 104, 52);
}
// The extras row stands closer together (105 apart at the narrowest): its looks are 100 wide.
constexpr ButtonDef Extra(int32_t id, int32_t centreX, int32_t sheetRow) {
    return Menu(id, centreX, sheetRow, 100);
}

constexpr std::array kTitle{Menu(1, 176, 0), Menu(2, 385, 0), Menu(5, 773, 0),
                            Menu(4, 563, 0), Menu(6, 931, 0), Menu(7, 1090, 0)};
// The voice messages (id 5) have no place in the row; their button sits above the ending list,
// in one line with the appended scenarios and the tutorial.
constexpr ButtonDef kOmakeVoiceMessage =
    Def(5, {863, 545, 1013, 597}, 0, kScreenChipSlot, 600, 104, 52);
// The appended scenarios (id 11), above the row at the left.
constexpr ButtonDef kOmakeAppendScenario =
    Def(11, {45, 545, 195, 597}, 0, kScreenChipSlot, 0, 208, 52);
// The tutorial (7) stands above the row, over the story select.
constexpr ButtonDef kTutorialEntry =
    Def(7, {1043, 545, 1193, 597}, 0, kScreenChipSlot, 900, 104, 52);
constexpr std::array kOmake{Extra(1, 286, 1),   Extra(2, 419, 1),    Extra(3, 603, 1),
                            Extra(6, 938, 1),   Extra(9, 1118, 1),   Extra(10, 1223, 2),
                            Extra(8, 120, 2),   Extra(4, 758, 1),    kTutorialEntry,
                            kOmakeVoiceMessage, kOmakeAppendScenario};
// The initialise menu's back button stands where the extras row's does, as narrow.
constexpr std::array kInit{Menu(1, 964, 3), Extra(3, 1223, 3)};

// Choice buttons: the five-row layout's looks at y 240 of the sheet, the three-row layout's at
// y 1040 (below the mode icons), hover looks under the normal ones.
constexpr ButtonDef Choice(int32_t id, int32_t top, int32_t sheetY) {
    return Def(id, {242, top, 1038, top + 54}, 0, kMesChipSlot, 0, sheetY, 54);
}
constexpr std::array kChoices0{Choice(19, 64, 240), Choice(20, 128, 240), Choice(21, 192, 240),
                               Choice(22, 256, 240), Choice(23, 320, 240)};
constexpr std::array kChoices1{Choice(19, 66, 1040), Choice(20, 131, 1040), Choice(21, 196, 1040)};

// The bottom bar's buttons, 47 × 48, hover looks 48 below. The looks of copy, move and delete
// lie apart from the pictures that show the pending one lit in their place.
constexpr int32_t kSlToolRow = 144;
constexpr int32_t kSlOperationRow = 240;
constexpr ButtonDef SlTool(int32_t id, int32_t left, int32_t sheetX, int32_t sheetY) {
    return Def(id, {left, 656, left + 47, 704}, 0, kScreenChipSlot, sheetX, sheetY, 48);
}
constexpr ButtonDef SlTab(int32_t page) {
    const int32_t left = 514 + 37 * page;
    return Def(13 + page, {left, 26, left + 36, 63}, 0, kScreenChipSlot, 36 * page, 326, 37);
}
constexpr std::array kSaveLoad{
    SlTool(1, 1206, 603, kSlToolRow),
    SlTool(3, 1146, 650, kSlToolRow),
    SlTool(2, 1086, 697, kSlToolRow),
    Def(4, {346, 17, 448, 65}, 0, kScreenChipSlot, 600, 0, 48),
    SlTool(9, 904, 791, kSlOperationRow),
    SlTool(10, 964, 838, kSlOperationRow),
    SlTool(11, 1024, 885, kSlOperationRow),
    SlTab(0),
    SlTab(1),
    SlTab(2),
    SlTab(3),
    SlTab(4),
    SlTab(5),
    SlTab(6),
    SlTab(7),
    SlTab(8),
    SlTab(9),
    SlTab(10),
    SlTab(11),
    SlTab(12),
    SlTab(13),
    SlTab(14),
    SlTab(15),
    SlTab(16),
    SlTab(17),
    SlTab(18),
    SlTab(19),
};
static_assert(kSaveLoad.size() == 27);
constexpr ButtonDef kSaveMode = Def(5, {210, 17, 312, 65}, 0, kScreenChipSlot, 702, 0, 48);
constexpr ButtonDef kLoadMode = Def(5, {210, 17, 312, 65}, 0, kScreenChipSlot, 804, 0, 48);

constexpr ButtonDef SlotRow(int32_t index) {
    const int32_t top = 98 + 67 * index;
    return Def(33 + index, {809, top, 1254, top + 56}, 0, kScreenChipSlot, 0, 56, 0);
}
constexpr std::array kSlotRows{SlotRow(0), SlotRow(1), SlotRow(2), SlotRow(3),
                               SlotRow(4), SlotRow(5), SlotRow(6), SlotRow(7)};
constexpr ButtonDef kLockOff = Def(45, {74, 9, 129, 24}, 0, kScreenChipSlot, 445, 143, 30);
constexpr ButtonDef kLockOn = Def(45, {74, 9, 129, 24}, 0, kScreenChipSlot, 500, 143, 30);

constexpr ButtonDef kQueryYes = Def(1, {515, 278, 596, 310}, 0, kQueryChipSlot, 0, 0, 32);
constexpr ButtonDef kQueryNo = Def(2, {675, 278, 765, 310}, 0, kQueryChipSlot, 81, 0, 32);
constexpr ButtonDef kQueryCheckClear = Def(3, {554, 319, 726, 348}, 0, kQueryChipSlot, 0, 64, 0);
constexpr ButtonDef kQueryCheckTicked = Def(3, {554, 319, 726, 348}, 0, kQueryChipSlot, 172, 64, 0);

}  // namespace

std::span<const ButtonDef> MessageBar() {
    return kMessageBar;
}
const ButtonDef& ExtraBarButton() {
    return kExtraBar;
}
std::span<const ButtonDef> Title() {
    return kTitle;
}
std::span<const ButtonDef> Omake() {
    return kOmake;
}
std::span<const ButtonDef> Init() {
    return kInit;
}
std::span<const ButtonDef> Choices(int layout) {
    if (layout == 1) return kChoices1;
    return kChoices0;
}
std::span<const ButtonDef> SaveLoad() {
    return kSaveLoad;
}
const ButtonDef& SaveLoadMode(bool saveLook) {
    return saveLook ? kSaveMode : kLoadMode;
}
const ButtonDef& SaveSlotRow(int index) {
    return kSlotRows[index >= 0 && index < 8 ? index : 0];
}
const ButtonDef& SaveSlotLock(bool locked) {
    return locked ? kLockOn : kLockOff;
}
const ButtonDef& QueryButton(int id, bool ticked) {
    if (id == 1) return kQueryYes;
    if (id == 2) return kQueryNo;
    return ticked ? kQueryCheckTicked : kQueryCheckClear;
}

const ButtonDef* FindDef(std::span<const ButtonDef> set, int32_t id) {
    for (const ButtonDef& def : set)
        if (def.id == id) return &def;
    return nullptr;
}

}  // namespace buttonsets

// ---- Builders ----------------------------------------------------------------------------------

namespace {

bool IsTopContext(CButtonManager& buttons, const char* name) {
    return strcmp(buttons.Top().name, name) == 0;
}

// The quick save and load and the save and load screen buttons; left out of the bar in plays
// that must not save.
bool IsSavingBarButton(int32_t id) {
    return id == 5 || id == 6 || id == 13 || id == 14;
}

void AddBar(CButtonManager& buttons, bool withoutSaving) {
    for (const ButtonDef& def : buttonsets::MessageBar().first(10))
        if (!withoutSaving || !IsSavingBarButton(def.id)) buttons.Add(&def);
}

}  // namespace

void CTessera::SetupMessageButtons() {
    if (IsTopContext(m_buttons, kMessageContext)) return;
    m_buttons.Push(kMessageContext);
    AddBar(m_buttons, m_run.extraPlay != 0);
}

void CTessera::SetExtraMessageButton(bool show) {
    if (!show) {
        m_buttons.Remove(10);
        return;
    }
    if (m_buttons.Find(10)->id != 10) m_buttons.Add(&buttonsets::ExtraBarButton());
}

void CTessera::SetupTitleButtons(int menu) {
    switch (menu) {
        case 0:
            m_buttons.Push(kTitleContext);
            for (const ButtonDef& def : buttonsets::Title()) m_buttons.Add(&def);
            break;
        case 1: {
            m_buttons.Push(kOmakeContext);
            for (const ButtonDef& def : buttonsets::Omake())
                if (IsOmakeButtonUnlocked(def.id)) m_buttons.Add(&def);
            break;
        }
        case 2:
            m_buttons.Push(kInitContext);
            for (const ButtonDef& def : buttonsets::Init()) m_buttons.Add(&def);
            break;
        default:
            break;
    }
}

void CTessera::SetupSelectButtons(bool barShown, bool reducedBar) {
    m_buttons.Push(kSelectContext);
    std::span<const ButtonDef> choices = buttonsets::Choices(m_choiceLayout);
    const int count = std::clamp<int>(m_choiceOptionCount, 0, static_cast<int>(choices.size()));
    for (int i = 0; i < count; ++i) m_buttons.Add(&choices[i]);
    if (barShown) AddBar(m_buttons, m_run.extraPlay != 0 || reducedBar);
}

void CTessera::SetupSaveLoadButtons(bool saveMode, int page) {
    m_buttons.Push(kSaveLoadContext);
    for (const ButtonDef& def : buttonsets::SaveLoad())
        if (def.id != page + 13) m_buttons.Add(&def);
    if (saveMode)
        m_buttons.Add(&buttonsets::SaveLoadMode(true));
    else if (!g_saveLoadMode[1])
        m_buttons.Add(&buttonsets::SaveLoadMode(false));
}

void CTessera::AddSaveSlotButton(int index, bool locked) {
    if (index < 0 || index >= 8) return;
    ButtonDef def = buttonsets::SaveSlotLock(locked);
    const ButtonRect& row = buttonsets::SaveSlotRow(index).screen;
    def.id = 45 + index;
    def.screen.left += row.left;
    def.screen.right += row.left;
    def.screen.top += row.top;
    def.screen.bottom += row.top;
    m_buttons.Add(&def);
}
