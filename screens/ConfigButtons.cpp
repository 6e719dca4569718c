// The configuration screen's buttons ("SysCFG", texture slot 8 "CfgChip.kg"): the common buttons
// of every page, each page's switches in the look of their current value, the choice groups with
// their indicator sprites in layer 1.
#include "screens/ConfigButtons.h"

#include <iterator>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "screens/ConfigState.h"

namespace {

// Every look of these buttons and markers comes from the chip sheet.
constexpr int32_t kChip = kScreenChipSlot;

// A button of w x h centred on (cx, cy); the hover look `hoverDy` below the normal one in the
// sheet, the pressed look equal to the normal one.
constexpr ButtonDef Look(int32_t id, int32_t cx, int32_t cy, int32_t w, int32_t h, int32_t sx,
                         int32_t sy, int32_t hoverDy) {
    // Centred by halves of w and h, while right and bottom add the full size, so an odd width
    // keeps its exact width. For example, cx 770 with w 128 spans 706 to 834.
    const ButtonRect screen{cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + hoverDy, sx + w, sy + hoverDy + h};
    // The normal, hover and pressed looks, in that order.
    return ButtonDef{id, screen, 0, {kChip, kChip, kChip}, {normal, hover, normal}, {}};
}

// Sheet places (see demo/pictures.txt, CfgChip.kg).
constexpr int32_t kTopW = 128, kTopH = 48;
// Top buttons sit at y 50; the sheet x is 128 x index, and the hover row is 48 below. Top(3, 1042,
// 4) reads sheet x 512.
constexpr ButtonDef Top(int32_t id, int32_t cx, int32_t sheetIndex) {
    return Look(id, cx, 50, kTopW, kTopH, kTopW * sheetIndex, 0, kTopH);
}
// Bottom buttons sit at y 688; the sheet row is at 310 and the hover row at 358.
constexpr ButtonDef Bottom(int32_t id, int32_t cx, int32_t w, int32_t sx) {
    return Look(id, cx, 688, w, 48, sx, 310, 48);
}

// Ids 1-10 in order: the page tabs, Default, Save, Load, Back, Title, End game.
constexpr ButtonDef kCommon[10] = {
    Top(1, 770, 2),           Top(2, 906, 3),           Top(3, 1042, 4), Top(4, 1178, 5),
    Bottom(5, 55, 90, 0),     Top(6, 290, 0),           Top(7, 426, 1),  Bottom(8, 1237, 52, 194),
    Bottom(9, 1177, 52, 142), Bottom(10, 1117, 52, 90),
};

// Switch labels of the sheet: 110 x 44, normal at y 410, hover 44 below, selected 88 below.
enum Label { kWindow = 0, kScaled = 1, kOn = 2, kOff = 3 };
constexpr int32_t kSwitchW = 110, kSwitchH = 44, kSwitchTop = 410;
// Row 0 is normal, row 1 hover and row 2 selected. kOff in row 2 spans x 330-440 and y 498-542.
constexpr RECT SwitchPicture(Label label, int32_t row) {
    const int32_t x = kSwitchW * label, y = kSwitchTop + kSwitchH * row;
    return {x, y, x + kSwitchW, y + kSwitchH};
}
constexpr ButtonDef Switch(int32_t id, int32_t cx, int32_t cy, Label label, int32_t row) {
    // The hover offset 44 x (1 - row) places the hover of row 0 in row 1.
    return Look(id, cx, cy, kSwitchW, kSwitchH, kSwitchW * label, kSwitchTop + kSwitchH * row,
                kSwitchH * (1 - row));
}

constexpr int32_t kBox = 30;

// One entry per button of a page. FindOption matches page and id, because ids repeat across pages.
struct ConfigOption {
    int32_t page;
    int32_t id;
    ConfigOptionKind kind;
    // Indexes m_configSprites.markers. Pairs use groups 0-8 and 10-16, and choices use 9 and 17.
    int32_t group;    // indicator group, -1 none
    int32_t partner;  // the pair's other id
    ButtonDef look;   // check boxes: the clear look
    // Used only by check boxes whose value is set.
    ButtonDef setLook;
    RECT indicator;  // pairs: drawn at the partner; choices: the selected entry's marker
};

// A pair of switches in two places: each id's look, and the indicator that shows the current
// value on the partner's place while this id is the button.
constexpr ConfigOption Pair(int32_t page, int32_t id, int32_t group, int32_t partner, int32_t cx,
                            int32_t cy, Label label, Label partnerLabel) {
    // The button shows its own label in row 0. The indicator is the partner label's selected look,
    // drawn at the partner's place.
    return {page,        id,
            kOptionPair, group,
            partner,     Switch(id, cx, cy, label, 0),
            {},          SwitchPicture(partnerLabel, 2)};
}
constexpr ConfigOption Small(int32_t id, int32_t partner, int32_t cx, int32_t sx,
                             int32_t partnerSelectedX) {
    // Small pairs share group 8, sit at y 365 and read sheet row 96. Each indicator is a 52 x 30
    // rectangle at the given sheet x.
    return {0,           id,
            kOptionPair, 8,
            partner,     Look(id, cx, 365, 52, kBox, sx, 96, kBox),
            {},          RECT{partnerSelectedX, 96, partnerSelectedX + 52, 96 + kBox}};
}
constexpr ConfigOption Box(int32_t page, int32_t id, int32_t cx, int32_t cy) {
    // The clear look is at sheet x 0 and the set look at x 30.
    return {page,
            id,
            kOptionBox,
            -1,
            -1,
            Look(id, cx, cy, kBox, kBox, 0, 96, kBox),
            Look(id, cx, cy, kBox, kBox, kBox, 96, kBox),
            {}};
}
constexpr ConfigOption Choice(int32_t page, int32_t id, int32_t group, int32_t cx, int32_t cy) {
    // The button look is at sheet x 60. The selected entry has no button; the x 90 marker is drawn
    // at its place instead.
    return {page,
            id,
            kOptionChoice,
            group,
            -1,
            Look(id, cx, cy, kBox, kBox, 60, 96, kBox),
            {},
            RECT{90, 96, 120, 126}};
}
constexpr ConfigOption Fixed(int32_t page, ButtonDef def) {
    // Fixed buttons keep one look and never get a marker.
    return {page, def.id, kOptionFixed, -1, -1, def, {}, {}};
}

constexpr int kGroupRightClick = 9;
constexpr int kGroupNavigator = 17;

// Each entry's index is its id as it appears on that page. AddConfigOptionButton and
// ShowConfigChoices add only what the current values call for.
constexpr ConfigOption kOptions[] = {
    // Page 0, general.
    Pair(0, 11, 0, 13, 478, 115, kWindow, kScaled),
    Pair(0, 13, 0, 11, 596, 115, kScaled, kWindow),
    Pair(0, 17, 1, 16, 478, 185, kOn, kOff),
    Pair(0, 16, 1, 17, 596, 185, kOff, kOn),
    Pair(0, 19, 2, 18, 478, 256, kOn, kOff),
    Pair(0, 18, 2, 19, 596, 256, kOff, kOn),
    Pair(0, 20, 3, 21, 478, 327, kOn, kOff),
    Pair(0, 21, 3, 20, 596, 327, kOff, kOn),
    Pair(0, 22, 4, 23, 478, 397, kOn, kOff),
    Pair(0, 23, 4, 22, 596, 397, kOff, kOn),
    Pair(0, 24, 5, 25, 478, 467, kOn, kOff),
    Pair(0, 25, 5, 24, 596, 467, kOff, kOn),
    Pair(0, 26, 6, 27, 478, 538, kOn, kOff),
    Pair(0, 27, 6, 26, 596, 538, kOff, kOn),
    Pair(0, 28, 7, 29, 478, 609, kOn, kOff),
    Pair(0, 29, 7, 28, 596, 609, kOff, kOn),
    Small(30, 31, 966, 260, 416),
    Small(31, 30, 1026, 312, 364),
    Box(0, 35, 704, 139),
    Box(0, 36, 704, 174),
    Box(0, 37, 704, 209),
    Box(0, 38, 704, 244),
    Box(0, 39, 704, 279),
    Box(0, 40, 704, 314),
    Box(0, 41, 704, 349),
    Box(0, 42, 1003, 139),
    Box(0, 43, 1003, 174),
    Box(0, 44, 1003, 209),
    Box(0, 45, 1003, 244),
    Box(0, 46, 1003, 279),
    Box(0, 47, 1003, 314),
    // Right-click functions 0-8; 1 and 8 are never offered.
    Choice(0, 49, kGroupRightClick, 704, 476),
    Choice(0, 50, kGroupRightClick, 704, 416),
    Choice(0, 51, kGroupRightClick, 704, 536),
    Choice(0, 52, kGroupRightClick, 704, 596),
    Choice(0, 53, kGroupRightClick, 1003, 416),
    Choice(0, 54, kGroupRightClick, 1003, 476),
    Choice(0, 55, kGroupRightClick, 1003, 536),
    Choice(0, 56, kGroupRightClick, 1003, 596),
    Choice(0, 57, kGroupRightClick, 1003, 380),
    // Page 1, text.
    Pair(1, 12, 10, 11, 478, 128, kOn, kOff),
    Pair(1, 11, 10, 12, 594, 128, kOff, kOn),
    Pair(1, 13, 11, 14, 478, 188, kOn, kOff),
    Pair(1, 14, 11, 13, 594, 188, kOff, kOn),
    Pair(1, 15, 12, 16, 478, 268, kOn, kOff),
    Pair(1, 16, 12, 15, 594, 268, kOff, kOn),
    Pair(1, 18, 13, 17, 478, 332, kOn, kOff),
    Pair(1, 17, 13, 18, 594, 332, kOff, kOn),
    Pair(1, 19, 14, 20, 478, 396, kOn, kOff),
    Pair(1, 20, 14, 19, 594, 396, kOff, kOn),
    Fixed(1, Look(21, 330, 458, 40, 40, 120, 96, 40)),
    Fixed(1, Look(22, 604, 458, 40, 40, 160, 96, 40)),
    // Page 2, sound.
    Pair(2, 21, 15, 22, 478, 129, kOn, kOff),
    Pair(2, 22, 15, 21, 596, 129, kOff, kOn),
    Pair(2, 23, 16, 24, 478, 178, kOn, kOff),
    Pair(2, 24, 16, 23, 596, 178, kOff, kOn),
    Fixed(2, Look(18, 650, 333, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(19, 650, 398, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(20, 650, 592, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(49, 930, 130, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(50, 930, 185, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(51, 930, 240, 60, kBox, 200, 96, kBox)),
    Fixed(2, Look(52, 930, 295, 60, kBox, 200, 96, kBox)),
    Box(2, 11, 78, 269),
    Box(2, 12, 78, 333),
    Box(2, 13, 78, 398),
    Box(2, 14, 78, 462),
    Box(2, 15, 78, 528),
    Box(2, 16, 78, 592),
    Box(2, 37, 860, 130),
    Box(2, 38, 860, 185),
    Box(2, 39, 860, 240),
    Box(2, 40, 860, 295),
    Choice(2, 25, kGroupNavigator, 880, 420),
    Choice(2, 26, kGroupNavigator, 980, 420),
    Choice(2, 27, kGroupNavigator, 1080, 420),
};

const ConfigOption* FindOption(int page, int id) {
    for (const ConfigOption& option : kOptions)
        if (option.page == page && option.id == id) return &option;
    return nullptr;
}

// The group's old marker is always freed first. If no sprite can be allocated, the group keeps no
// marker.
void SetMarker(CTessera& game, int group, int x, int y, const RECT& picture) {
    FreeConfigSprite(game, game.m_configSprites.markers[group]);
    const int sprite = game.AllocSprite(1, 0);
    if (sprite == -1) return;
    game.m_configSprites.markers[group] = sprite;
    game.SetSprite(1, sprite, kChip, x, y, &picture);
}

}  // namespace

ConfigOptionKind GetConfigOptionKind(int page, int id) {
    const ConfigOption* option = FindOption(page, id);
    return option ? option->kind : kOptionNone;
}

int GetConfigPartner(int page, int id) {
    const ConfigOption* option = FindOption(page, id);
    return option ? option->partner : -1;
}

// Uses the same id-to-field mapping as the box flip in the config screen. Ids outside these ranges
// read as clear.
bool GetConfigBoxValue(const SystemDataHeader& h, int page, int id) {
    if (page == 0 && id >= 35 && id <= 47) return h.noConfirm[id - 34] != 0;
    if (page == 2 && id >= 11 && id <= 16) {
        static constexpr int kMuteOf[6] = {kSoundBgm,   kSoundSe,    kSoundSysSe,
                                           kSoundMovie, kSoundVoice, kSoundBgVoice};
        return h.mute[kMuteOf[id - 11]] != 0;
    }
    if (page == 2 && id >= 37 && id <= 40) return h.charaVoiceMute[id - 37] != 0;
    return false;
}

// Both switches are removed, then the one for the other mode is added. With a nonzero screenMode,
// id 11 is shown and its marker marks id 13's place.
void ShowConfigScreenMode(CTessera& game) {
    constexpr int kWindowId = 11, kScaledId = 13;
    game.m_buttons.Remove(kWindowId);
    game.m_buttons.Remove(kScaledId);
    game.AddConfigOptionButton(0, game.m_sysData.screenMode != 0 ? kWindowId : kScaledId);
}

// Every entry's button is removed first. Unselected, unhidden entries get their button back; the
// selected entry gets the group marker at its own place instead of a button.
void ShowConfigChoices(CTessera& game, int page, int firstId, int count, int selected,
                       int hiddenMask) {
    for (int entry = 0; entry < count; ++entry) {
        const int id = firstId + entry;
        const ConfigOption* option = FindOption(page, id);
        game.m_buttons.Remove(id);
        if (!option || (hiddenMask >> entry & 1)) continue;
        if (entry == selected) {
            SetMarker(game, option->group, option->look.screen.left, option->look.screen.top,
                      option->indicator);
            continue;
        }
        game.m_buttons.Add(&option->look);
    }
    // A value outside the offered entries has no marker.
    if (selected < 0 || selected >= count || (hiddenMask >> selected & 1))
        if (const ConfigOption* option = FindOption(page, firstId))
            FreeConfigSprite(game, game.m_configSprites.markers[option->group]);
}

// Frees only the markers; other screen sprites are freed elsewhere.
void CTessera::FreeConfigSprites() {
    for (int& marker : m_configSprites.markers) FreeConfigSprite(*this, marker);
}

void CTessera::AddConfigOptionButton(int page, int id) {
    const ConfigOption* option = FindOption(page, id);
    if (!option) return;
    // A set box shows its set look and draws no marker.
    if (option->kind == kOptionBox && GetConfigBoxValue(m_sysData, page, id)) {
        m_buttons.Add(&option->setLook);
        return;
    }
    m_buttons.Add(&option->look);
    // Only pairs draw a marker, placed at the partner's screen corner with this option's
    // indicator.
    if (option->kind != kOptionPair) return;
    const ConfigOption* partner = FindOption(page, option->partner);
    SetMarker(*this, option->group, partner->look.screen.left, partner->look.screen.top,
              option->indicator);
}

void CTessera::SetupConfigButtons(int page) {
    // Out-of-range pages add nothing, and no context is pushed.
    if (page < 0 || page >= kConfigPageCount) return;
    FreeConfigSprites();
    // Pushed on each call; the page setup step pops it again before the next call.
    m_buttons.Push(kConfigContext);
    for (const ButtonDef& def : kCommon) {
        // The current page's own tab (id page + 1) is left out.
        if (def.id == page + 1) continue;
        if (def.id == 6 && (m_run.extraPlay || g_saveLoadMode[1])) continue;
        if (def.id == 7 && m_run.extraPlay) continue;
        m_buttons.Add(&def);
    }
    const SystemDataHeader& h = m_sysData;
    // Shows the button that would change the value. For example, fastEffects 1 shows id 16, which
    // the config screen's pair write maps to 0.
    auto pair = [&](bool set, int whenSet, int whenClear) {
        AddConfigOptionButton(page, set ? whenSet : whenClear);
    };
    auto fixed = [&](std::initializer_list<int> ids) {
        for (int id : ids) AddConfigOptionButton(page, id);
    };
    switch (page) {
        case 0:
            ShowConfigScreenMode(*this);
            pair(h.fastEffects, 16, 17);
            pair(h.fastEffectsInSkip, 18, 19);
            pair(h.keepAutoAfterChoice, 21, 20);
            pair(h.keepSkipAfterChoice, 23, 22);
            pair(h.autoSaveAtChoice, 25, 24);
            pair(h.autoCancel, 27, 26);
            pair(h.showCount, 31, 30);
            // useBmp2 and fontEdge are int fields, so they are compared rather than passed as
            // bytes.
            pair(h.useBmp2 == 1, 29, 28);
            ShowConfigChoices(*this, 0, 49, 9, h.rightClickFunction, kHiddenRightClickEntries);
            for (int id = 35; id <= 47; ++id) AddConfigOptionButton(0, id);
            break;
        case 1:
            pair(h.skipUnread, 11, 12);
            pair(h.readColour, 14, 13);
            pair(h.fontAntialias, 16, 15);
            pair(h.fontEdge != 0, 17, 18);
            pair(h.fontShadow, 20, 19);
            fixed({21, 22});
            break;
        case 2:
            pair(h.voiceCancel, 22, 21);
            pair(h.voiceLoop, 24, 23);
            // Passes every sound page button and box id; each box picks its look from its mute
            // value.
            fixed({18, 19, 20, 49, 50, 51, 52, 11, 12, 13, 14, 15, 16, 37, 38, 39, 40});
            ShowConfigChoices(*this, 2, 25, 3, h.navigator, 0);
            break;
        default:
            break;
    }
}
