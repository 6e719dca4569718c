// The scene reminiscence, stage 21: the scenes seen, by character section, nine a page, and the
// appended scenes of add-ons after them; a scene is played again in the ADV stage, which comes
// back here when it ends.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/CTessera.h"
#include "engine/CMaskedInt.h"
#include "screens/ExtrasPages.h"
#include "screens/SpecialScene.h"
#include "script/AdvStep.h"

namespace {

enum ReminiscenceStep : int32_t {
    // The stage's only step of its own; the other steps come from the shared extras pages.
    kRemiAfterPlay = 300,
};

constexpr char kRemiContext[] = "ReminiscenceMode";
// Pushed while a scene replays in the ADV stage and popped in AfterPlay, so the replay never sees
// this screen's buttons.
constexpr char kDummyContext[] = "DUMMY";
// The thumbnail buttons have ids 21 upward, one per place on the page.
constexpr int32_t kFirstThumbId = 21;

constexpr GamePoint kOtherPoints[] = {{426, 50},  {562, 50},   {740, 680},
                                      {970, 680}, {1177, 688}, {1237, 688}};

// The gallery's portraits, four rows apart.
PortraitRow Portrait(int s) {
    switch (s) {
        case 3:
            return {kScreenSheet4Slot, 185, 97, {425, 0, 680, 623}};
        case 8:
            return {kFirstPortraitSlot + 2, 66, 65, {0, 0, 383, 655}};
        case 9:
            return {kFirstPortraitSlot + 2, 90, 65, {383, 0, 978, 655}};
        case 11:
            return {kFirstPortraitSlot + 3, 144, 67, {410, 0, 739, 653}};
        default:
            return kGalleryPortraits[s];
    }
}

int32_t Value(int id) {
    return SST::GetValue(id);
}

// A negative count from the script table counts as no sections.
int SectionCount() {
    return std::max(Value(SST::kRemiCharCount), 0);
}

int64_t ScenesOf(int s) {
    return std::max(SST::RemiCharCount(s), 0);
}

// Only the count is used; the items themselves are discarded.
int AppendedOf(int s) {
    std::vector<AppendItem> items;
    return SST::GetAppendItems(s, items);
}

// Rounds up to whole pages of nine: 0 scenes give 0 pages, 9 give 1 and 10 give 2.
int64_t RegularPages(int s) {
    return (ScenesOf(s) + 8) / 9;
}

int PagesOf(int s) {
    // For example, 10 scenes and 3 appended items give 2 + 1 = 3 pages. The sum is capped at
    // INT32_MAX.
    const int64_t pages = RegularPages(s) + (AppendedOf(s) + 8) / 9;
    return static_cast<int>(std::min<int64_t>(pages, INT32_MAX));
}

// With base 100, 1 per item and 50 per section, scene 3 of section 2 has mark 203. The arithmetic
// runs in 64 bits so large table values cannot overflow int.
int64_t SeenIndex(int s, int64_t k) {
    return int64_t{Value(SST::kRemiFlagBase)} + k * Value(SST::kRemiFlagParItem) +
           int64_t{s} * Value(SST::kRemiFlagParChar);
}

bool IsSceneSeen(CTessera& game, int s, int64_t k) {
    const int64_t n = SeenIndex(s, k);
    return n >= 0 && n < kSceneSeenCount && game.m_sceneSeen[n].Get() == 1;
}

// The seen scenes of a section; scenes whose mark lies past the bank cannot be seen.
int64_t SeenScenes(CTessera& game, int s) {
    const int64_t n = ScenesOf(s);
    // With 0 per item every scene shares one mark, so a section is either all seen or not seen at
    // all.
    if (Value(SST::kRemiFlagParItem) == 0) return IsSceneSeen(game, s, 0) ? n : 0;
    int64_t seen = 0;
    for (int64_t k = 0; k < n && SeenIndex(s, k) < kSceneSeenCount; ++k)
        seen += IsSceneSeen(game, s, k);
    return seen;
}

// At most kExtrasTabs sections get tabs. A section counts as unlocked only inside the unlocked
// vector.
ExtrasSections RemiSections(const RemiScreen& r) {
    return {std::min(SectionCount(), kExtrasTabs),
            [&r](int s) {
                return s >= 0 && static_cast<size_t>(s) < r.unlocked.size() &&
                       r.unlocked[static_cast<size_t>(s)];
            },
            PagesOf};
}

void LoadRemiPictures(CTessera& game) {
    game.LoadBackgroundImage("remibase.bmp", nullptr);
    game.LoadChip("cgchip.kg", kScreenChipSlot, nullptr);
    game.LoadChip("remichip2.kg", kScreenSheet2Slot, nullptr);
    game.LoadChip("remichip3.kg", kScreenSheet4Slot, nullptr);
}

void SetUp(CTessera& game) {
    RemiScreen& r = game.m_remi;
    ExtrasPages& p = r.pages;
    LoadRemiPictures(game);
    p = ExtrasPages();
    for (CMaskedInt& c : r.clickable) c = 0;

    int64_t total = 0, seen = 0;
    const int sections = SectionCount();
    // A section whose flag mask is -1 is always unlocked; any other is unlocked only when its flag
    // is 1.
    r.unlocked.assign(static_cast<size_t>(sections), true);
    for (int s = 0; s < sections; ++s) {
        total += ScenesOf(s);
        seen += SeenScenes(game, s);
        const int32_t flag = SST::RemiFlagMask(s);
        r.unlocked[static_cast<size_t>(s)] = flag == -1 || game.SPTGetFlagValue(flag) == 1;
    }
    p.percent = ExtrasPercentage(seen, total);
    // Completion kind 2 is marked once every scene of every section has been seen.
    if (p.percent == 100) MarkExtrasComplete(game, 2);
    ShowExtrasPercent(game, p);
    game.ShowMessageWindow(false);

    // Rendering stays suspended until BuildPage has drawn the first page.
    game.m_renderSuspended = true;
    game.PlaySystemVoice(12);
    game.m_buttons.Push(kRemiContext);
    game.UpdateTaskbarButtons();
    game.PlayBGM(24);
}

void BuildPage(CTessera& game) {
    RemiScreen& r = game.m_remi;
    ExtrasPages& p = r.pages;
    const int s = p.section;
    game.m_buttons.ClearButtons();
    AddExtrasButtons(game, p, RemiSections(game.m_remi), 364);
    p.pageCount = PagesOf(s);
    r.appended.clear();
    SST::GetAppendItems(s, r.appended);
    const int64_t regularPages = RegularPages(s);
    // With 10 scenes there are 2 regular pages, so page 2 is the first appended page.
    r.appendedPage = p.page >= regularPages;
    char sheet[32];
    const int32_t sheetNumber =
        r.appendedPage && !r.appended.empty() ? r.appended[0].sheet : p.page;
    // Section 0, page 1, for example, loads RMTM0101.KG.
    snprintf(sheet, sizeof sheet, "RMTM%02d%02d.KG", s + 1, sheetNumber);
    game.LoadChip(sheet, kScreenBaseSlot, nullptr);
    BuildExtrasHeader(game, p, Portrait(s));

    for (int i = 0; i < kExtrasThumbs; ++i) {
        FreeExtrasThumb(game, p, i);
        r.clickable[i] = 0;
        bool button = false;
        if (r.appendedPage) {
            // With 2 regular pages, place 4 on page 3 is appended item 13.
            const int64_t j = (p.page - regularPages) * 9 + i;
            if (j >= static_cast<int64_t>(r.appended.size())) continue;
            const int32_t cell = r.appended[static_cast<size_t>(j)].thumbnail;
            DrawExtrasThumb(game, p, i, cell, 255);
            button = true;
        } else {
            const int64_t k = int64_t{p.page} * 9 + i;
            if (k >= ScenesOf(s)) continue;
            button = IsSceneSeen(game, s, k);
            // An unseen scene is drawn with cell -1 and gets no button; a seen one uses cell i of
            // the page's sheet.
            DrawExtrasThumb(game, p, i, button ? i : -1, button ? 255 : -1);
        }
        if (!button) continue;
        r.clickable[i] = 1;
        const ButtonDef def = ExtrasThumbButton(kFirstThumbId + i, i);
        game.m_buttons.Add(&def);
    }
    game.m_renderSuspended = false;
    for (int i = 0; i < GestureSet::kSlotCount; ++i) game.m_gestures.Reset(i);
}

// Plays the scene of place i; nothing when it cannot be played or its act does not load.
void Play(CTessera& game, int i, int32_t& step) {
    RemiScreen& r = game.m_remi;
    ExtrasPages& p = r.pages;
    int32_t act = 0, scene = 0, jump = 0;
    if (r.appendedPage) {
        // Appended items are played only when they lie within the list loaded by BuildPage.
        const int64_t j = (p.page - RegularPages(p.section)) * 9 + i;
        if (j < 0 || j >= static_cast<int64_t>(r.appended.size())) return;
        const AppendItem& item = r.appended[static_cast<size_t>(j)];
        act = item.act;
        scene = item.scene;
        jump = item.jump;
    } else {
        const int64_t k = int64_t{p.page} * 9 + i;
        // A regular scene must be both seen and marked clickable by BuildPage.
        if (!IsSceneSeen(game, p.section, k) || r.clickable[i].Get() != 1) return;
        // The act is stored as a letter, so 'A' becomes act 0. The scene and jump grow by fixed
        // steps per section and per scene.
        act = Value(SST::kRemiAct) - 'A';
        scene = static_cast<int32_t>(int64_t{Value(SST::kRemiSceneBase)} +
                                     int64_t{p.section} * Value(SST::kRemiSceneParChar));
        jump = static_cast<int32_t>(int64_t{Value(SST::kRemiChapterBase)} +
                                    k * Value(SST::kRemiChapterParItem));
    }
    game.StopBGM();
    game.BeginPlaySession();
    if (!game.m_script.LoadAct(act, scene, jump)) return;
    // Only regular scenes set extraPlay, which removes save and load from the right-click menu
    // during the replay.
    const uint8_t regular = r.appendedPage ? 0 : 1;
    game.m_run.replaying = regular;
    game.m_run.extraPlay = regular;
    // restartAtEnd stays 0 during the replay and is set back to 1 in AfterPlay.
    game.m_run.restartAtEnd = 0;
    game.WaitRenderIdle();
    game.m_state.step[kStageAdv] = kAdvStepStart;
    game.ResumeAdv();
    game.m_buttons.Push(kDummyContext);
    FreeExtrasSprites(game, p);
    // When the ADV stage comes back here, this step restores the screen and the next tick rebuilds
    // the page.
    step = kRemiAfterPlay;
}

void AfterPlay(CTessera& game) {
    ExtrasPages& p = game.m_remi.pages;
    game.m_run.replaying = 0;
    game.m_run.extraPlay = 0;
    game.m_run.restartAtEnd = 1;
    game.m_buttons.Pop();
    game.m_buttons.SetEnabled(true);
    game.StopBGM();
    game.StopVoice();
    game.StopSE();
    game.ShowMessageWindow(false);
    game.ShowStanding(false);
    game.ShowPictureInsert(false);
    LoadRemiPictures(game);
    game.m_renderSuspended = false;
    ShowExtrasPercent(game, p);
    game.UpdateTaskbarButtons();
    game.PlayBGM(24);
}

}  // namespace

void CTessera::ReminiscenceStage() {
    int32_t& step = m_state.step[kStageReminiscence];
    ExtrasPages& p = m_remi.pages;
    // Portrait steps are handled by the shared code, and a true result means this tick is used up.
    if (StepExtrasPortrait(*this, p, step)) return;
    switch (step) {
        case kExtrasSetUp:
            SetUp(*this);
            step = kExtrasBuild;
            break;
        case kExtrasBuild:
            BuildPage(*this);
            // The fade-in runs only on the first build; later builds go straight to input.
            step = p.firstShow ? kExtrasFadeIn : kExtrasInput;
            break;
        case kExtrasInput: {
            // The first three tab points are the gallery's; beyond them its places serve too.
            const std::vector<GamePoint> points =
                ExtrasPoints(kOtherPoints, std::min(SectionCount(), kExtrasTabs));
            const int id = ExtrasInput(*this, p, RemiSections(m_remi), points, kStageCGMode, step);
            const int i = id - kFirstThumbId;
            // Thumbnail ids are mapped back to page places, and other ids are left to ExtrasInput.
            if (i >= 0 && i < kExtrasThumbs) Play(*this, i, step);
            break;
        }
        case kRemiAfterPlay:
            AfterPlay(*this);
            step = kExtrasBuild;
            break;
        case kExtrasLeave:
            LeaveExtrasPages(*this, p, step);
            break;
        default:
            break;
    }
}
