// The map stage: at a branch of the story the player picks a destination on the map; the chosen
// scene is loaded and play goes back to the ADV stage.
#include <array>
#include <cstring>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ScreenPattern.h"
#include "script/MapData.h"

namespace {

enum MapStep : int32_t {
    kMapSetUp = 0,
    kMapAutoSave = 50,
    kMapInput = 100,
    kMapBackFromMenu = 300,
    kMapAnswer = 400,
    kMapClosingWait = 800,
    kMapLeave = 900,
};

constexpr char kMapContext[] = "MAP2";
constexpr int32_t kMenuId = 1;
constexpr int32_t kFirstDestinationId = 5;
constexpr int kMaps = 4;
constexpr int kButtonDestinations = 5;  // records 5-9 have no button of their own
constexpr int32_t kMapQuestion = 5;
constexpr uint32_t kClosingFrames = 60;

constexpr GamePoint kMapPoints[] = {{100, 260}, {500, 50}, {800, 250}, {1250, 680}};

// The menu button and the destination buttons of the four maps, all on map.kg: each look is
// 64 × 64, the hover look in the row below the normal one.
constexpr ButtonDef MapButton(int32_t id, int32_t x, int32_t y, int32_t sx, int32_t sy) {
    // Each look is one 64 × 64 cell of map.kg with the hover cell straight under it. For example,
    // DestinationButton(2, 3) gives sx 256 and sy 256, so normal is {256, 256, 320, 320} and hover
    // is {256, 320, 320, 384}; the pressed look reuses normal.
    const ButtonRect normal{sx, sy, sx + 64, sy + 64};
    const ButtonRect hover{sx, sy + 64, sx + 64, sy + 128};
    return ButtonDef{id,
                     {x, y, x + 64, y + 64},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {normal, hover, normal},
                     {}};
}

// The menu button takes the sheet's top-left cell and sits at the lower right of the screen.
constexpr ButtonDef kMenuButton = MapButton(kMenuId, 1197, 642, 0, 0);

// Screen places of the five button destinations, one row per map, indexed by map number and then
// record.
constexpr std::array<GamePoint, kButtonDestinations> kDestinationPlaces[kMaps] = {
    {{{68, 228}, {468, 18}, {768, 218}, {300, 420}, {960, 480}}},
    {{{160, 300}, {540, 90}, {840, 300}, {420, 500}, {1000, 400}}},
    {{{100, 160}, {400, 260}, {700, 120}, {600, 460}, {1040, 240}}},
    {{{200, 200}, {520, 340}, {860, 180}, {240, 520}, {900, 520}}},
};

// Record d of map m gets id 5 + d, a sheet column of 64 + 64·d and a row of 128·m, because each
// map uses two 64-pixel rows (normal and hover).
ButtonDef DestinationButton(int map, int record) {
    const GamePoint p = kDestinationPlaces[map][record];
    return MapButton(kFirstDestinationId + record, p.x, p.y, 64 + 64 * record, 128 * map);
}

}  // namespace

// A null pointer leaves the map data of the previous call in place.
void CTessera::SetMapData(const MapData* data) {
    if (data) g_mapData = *data;
}

void CTessera::SetupMapButtons(const MapData* data) {
    if (!data) return;
    // The context and the menu button are pushed even for a map number outside the table, so the
    // stage's later Pop calls stay balanced.
    m_buttons.Push(kMapContext);
    m_buttons.Add(&kMenuButton);
    // A map number outside the four defined maps has no destination buttons.
    if (data->mapNumber < 0 || data->mapNumber >= kMaps) return;
    for (int d = 0; d < kButtonDestinations; ++d) {
        if (!data->destinations[d].enabled) continue;
        const ButtonDef def = DestinationButton(data->mapNumber, d);
        m_buttons.Add(&def);
    }
}

void CTessera::LoadMapPictures() {
    LoadBackgroundImage("map.bmp", nullptr);
    LoadChip("map.kg", kScreenChipSlot, nullptr);
    LoadChip("map2.kg", kScreenSheet2Slot, nullptr);
    LoadChip("map3.kg", kScreenBaseSlot, nullptr);
}

void CTessera::MapStage() {
    int32_t& step = m_state.step[kStageMap];
    switch (step) {
        case kMapSetUp:
            // -1 means that no keyboard point is selected yet.
            m_mapPoint = -1;
            ShowMessageWindow(false);
            LoadMapPictures();
            SetupMapButtons(&g_mapData);
            m_buttons.SetEnabled(true);
            m_renderSuspended = false;
            // The auto-save runs on the tick after the set-up, with the buttons already live.
            step = kMapAutoSave;
            break;
        case kMapAutoSave:
            WriteAutoSave();
            step = kMapInput;
            break;
        case kMapInput: {
            int32_t id = UpdateButtons();
            // The menu key or a right-button release counts as clicking the menu button, whatever
            // UpdateButtons returned.
            if (IsKeyTriggered(kInputMenu) || IsKeyReleased(kInputRightButton)) id = kMenuId;
            NavigatePoints(*this, m_mapPoint, kMapPoints, IsKeyTriggered(kInputUp | kInputRight),
                           IsKeyTriggered(kInputDown | kInputLeft));
            if (id == kMenuId) {
                // The map's context is popped before the popup takes over. kMapBackFromMenu later
                // reloads the pictures and pushes the context again.
                m_renderSuspended = true;
                PushStage(kStagePopup);
                m_buttons.Pop();
                step = kMapBackFromMenu;
                break;
            }
            // Covers 0 (no click) and any id outside 5–13.
            if (id < kFirstDestinationId || id > 13) break;
            for (int d = 0; d < MapData::kDestinations; ++d) {
                const MapDestination& dest = g_mapData.destinations[d];
                // Destinations match a button by the tens of their jump. Button 7, for example,
                // selects the first enabled destination with a jump from 30 to 39. The break below
                // only leaves the for loop.
                if (!dest.enabled || dest.jump / 10 != id - 4) continue;
                m_mapChoice = d;
                step = kMapAnswer;
                // The query runs as its own stage and returns here at kMapAnswer once it pops.
                OpenQuery(kMapQuestion, 0);
                break;
            }
            break;
        }
        case kMapBackFromMenu:
            m_buttons.SetEnabled(true);
            LoadMapPictures();
            SetupMapButtons(&g_mapData);
            step = kMapInput;
            m_renderSuspended = false;
            ShowMessageWindow(false);
            break;
        case kMapAnswer: {
            // Only 1 (yes) goes on; 0 (no) returns to input with the buttons still in place.
            if (g_queryAnswer != 1) {
                step = kMapInput;
                break;
            }
            const MapDestination& dest = g_mapData.destinations[m_mapChoice];
            m_script.LoadAct(dest.act, dest.scene, dest.jump);
            IncrementReturnDepth();
            // With frame 1000 the end frame is 1060, and the stage leaves at frame 1061. With fast
            // effects it leaves on the next tick, because the test is strictly greater.
            m_mapEndFrame = m_frameCount + (m_sysData.fastEffects ? 0 : kClosingFrames);
            step = kMapClosingWait;
            break;
        }
        case kMapClosingWait:
            if (m_frameCount > m_mapEndFrame) step = kMapLeave;
            break;
        case kMapLeave:
            // Rendering must be idle before the context is popped and the chip textures are
            // released.
            WaitRenderIdle();
            m_buttons.Pop();
            m_renderSuspended = true;
            for (int slot : {kScreenChipSlot, kScreenSheet2Slot, kScreenBaseSlot})
                m_textures[slot].Release();
            // The step is reset so the next visit to the map starts with a fresh set-up.
            step = 0;
            SetStage(kStageAdv);
            break;
        default:
            break;
    }
}
