// The CG gallery, stage 20: the event pictures seen, by character section, nine thumbnails a
// page; a thumbnail shows its seen variations full screen, scrolling those larger than the
// screen.
#include <algorithm>
#include <cstdio>

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "engine/CMaskedInt.h"
#include "screens/CGTable.h"
#include "screens/ExtrasPages.h"
#include "screens/SpecialScene.h"

namespace {

// Steps of the gallery's own view, stored in m_state.step[kStageCGMode] next to the shared kExtras
// steps.
enum CGModeStep : int32_t {
    kCgShow = 400,
    kCgView = 450,
    kCgViewEnd = 490,
};

constexpr char kCGModeContext[] = "CGMode";
constexpr char kDummyContext[] = "DUMMY";
constexpr int32_t kFirstThumbId = 23;
constexpr int kViewSurface = 3;
constexpr int kViewSpriteStart = 380;  // above every picture of the gallery

constexpr GamePoint kOtherPoints[] = {{740, 680},  {970, 680}, {1177, 688},
                                      {1237, 688}, {426, 50},  {562, 50}};

// False for any number outside the bank; seen only when the stored value is exactly 1.
bool IsCgSeen(CTessera& game, int64_t n) {
    return n >= 0 && n < kCgSeenCount && game.m_cgSeen[n].Get() == 1;
}

// The seen CG numbers of a run; only numbers of the bank can be seen.
int64_t SeenInRun(CTessera& game, const CGTableEntry& e) {
    // Counts the seen numbers from e.cg to e.cg + count - 1, clipped to the bank. For cg 10 and
    // count 3 that is 10, 11 and 12. The 64-bit sum cannot overflow.
    int64_t seen = 0;
    const int64_t last = std::min<int64_t>(int64_t{e.cg} + e.count - 1, kCgSeenCount - 1);
    for (int64_t n = std::max<int32_t>(e.cg, 0); n <= last; ++n) seen += IsCgSeen(game, n);
    return seen;
}

// Both lambdas answer out-of-range sections with locked and 0 pages instead of indexing past the
// arrays.
ExtrasSections CgSections() {
    return {g_cgSectionCount, [](int s) { return s >= 0 && s < kCgSections && g_cgUnlocked[s]; },
            [](int s) { return s >= 0 && s < kCgSections ? g_cgPages[s] : 0; }};
}

void LoadCgPictures(CTessera& game) {
    game.LoadBackgroundImage("cgbase.bmp", nullptr);
    game.LoadChip("cgchip.kg", kScreenChipSlot, nullptr);
    game.LoadChip("cgchip2.kg", kScreenSheet2Slot, nullptr);
    game.LoadChip("cgchip3.kg", kScreenSheet4Slot, nullptr);
}

void SetUp(CTessera& game) {
    ExtrasPages& p = game.m_cgMode.pages;
    LoadCgPictures(game);
    game.UpdateTaskbarButtons();
    game.PlayBGM(24);
    for (int i = 0; i < kExtrasThumbs; ++i) {
        game.m_cgMode.thumbShown[i] = 0;
        game.m_cgMode.thumbSeen[i] = 0;
        game.m_cgMode.thumbCount[i] = 1;
    }
    p = ExtrasPages();

    int64_t total = 0, seen = 0;
    for (auto& section : g_cgTable)
        for (auto& page : section)
            for (const CGTableEntry& e : page) {
                // Entries with cg -1 or no count are empty slots and count toward neither total
                // nor seen.
                if (e.cg == -1 || e.count <= 0) continue;
                total += e.count;
                seen += SeenInRun(game, e);
            }
    p.percent = ExtrasPercentage(seen, total);
    // At 100 percent, MarkExtrasComplete is called with 1.
    if (p.percent == 100) MarkExtrasComplete(game, 1);
    ShowExtrasPercent(game, p);

    for (int s = 0; s < kCgSections; ++s) {
        const int32_t flag = SST::CgFlagMask(s);
        // A flag mask of -1 leaves the section always unlocked. Otherwise the script flag must be
        // exactly 1. BuildPage reads the result through CgSections.
        g_cgUnlocked[s] = flag == -1 || game.SPTGetFlagValue(flag) == 1;
    }
    game.m_buttons.Push(kCGModeContext);
    // Rendering stays suspended until BuildPage ends.
    game.m_renderSuspended = true;
    game.PlaySystemVoice(11);
}

void BuildPage(CTessera& game) {
    ExtrasPages& p = game.m_cgMode.pages;
    game.m_buttons.ClearButtons();
    AddExtrasButtons(game, p, CgSections(), 262);
    p.pageCount = g_cgPages[p.section];
    char sheet[32];
    // Section 0, page 3 gives "CGTM0103.KG".
    snprintf(sheet, sizeof sheet, "CGTM%02d%02d.KG", p.section + 1, p.page);
    game.LoadChip(sheet, kScreenBaseSlot, nullptr);
    BuildExtrasHeader(game, p, kGalleryPortraits[p.section]);
    for (int i = 0; i < kExtrasThumbs; ++i) {
        FreeExtrasThumb(game, p, i);
        // Pages past the table's page count read a value-initialised entry instead of indexing
        // past the table.
        const CGTableEntry e =
            p.page < kCgPagesPerSection ? g_cgTable[p.section][p.page][i] : CGTableEntry{};
        if (e.cg == -1 || e.count <= 0) {
            game.m_cgMode.thumbShown[i] = 0;
            game.m_cgMode.thumbSeen[i] = 0;
            game.m_cgMode.thumbCount[i] = 0;
            continue;
        }
        const int64_t seen = SeenInRun(game, e);
        game.m_cgMode.thumbCount[i] = e.count;
        game.m_cgMode.thumbSeen[i] = static_cast<int32_t>(seen);
        game.m_cgMode.thumbShown[i] = seen > 0 ? 1 : 0;
        // With nothing seen, the thumbnail is drawn with -1 and gets no button, so it cannot be
        // opened.
        if (seen == 0) {
            DrawExtrasThumb(game, p, i, -1, -1);
            continue;
        }
        // The last argument scales with the share seen: 2 of 3 seen gives 255 * 2 / 3 = 170, and
        // all seen gives 255.
        DrawExtrasThumb(game, p, i, i,
                        seen >= e.count ? 255 : static_cast<int>(255 * seen / e.count));
        const ButtonDef def = ExtrasThumbButton(kFirstThumbId + i, i);
        game.m_buttons.Add(&def);
    }
    game.m_renderSuspended = false;
    // Every gesture slot is reset, so a gesture begun before the rebuild does not act on the new
    // page.
    for (int i = 0; i < GestureSet::kSlotCount; ++i) game.m_gestures.Reset(i);
}

void FreeViewSprites(CTessera& game) {
    for (HeldSprite& h : game.m_cgMode.viewSprites) game.ReleaseSprite(h);
}

// Allocates on layer 1 from slot kViewSpriteStart and records the slot in h for FreeViewSprites.
// Returns SetSprite's result, which callers test for a negative value.
int ViewSprite(CTessera& game, HeldSprite& h, int texture, int x, int y, const RECT& source) {
    h = {game.AllocSprite(1, kViewSpriteStart), 1};
    return game.SetSprite(1, h.slot, texture, x, y, &source);
}

void ShowVariation(CTessera& game, int32_t& step) {
    // Set while a picture is viewed; EndView clears it.
    game.m_run.noCgSeenMark = 1;
    game.WaitRenderIdle();
    FreeViewSprites(game);
    // Past the end of the bank nothing more can be seen.
    int32_t v = g_cgViewVariation;
    // Skips unseen variations: with base 100, variation 1, 101 unseen and 102 seen, 102 is shown
    // and the variation becomes 2.
    while (v < g_cgViewCount && int64_t{g_cgViewBase} + v < kCgSeenCount &&
           !IsCgSeen(game, int64_t{g_cgViewBase} + v))
        ++v;
    // The loop can also stop at the end of the run or of the bank without having found a seen
    // number, hence this check.
    if (v >= g_cgViewCount || !IsCgSeen(game, int64_t{g_cgViewBase} + v)) {
        step = kCgViewEnd;
        return;
    }
    g_cgViewVariation = v;
    const int32_t n = g_cgViewBase + v;
    const Settings& s = game.m_settings;
    const RECT screen{0, 0, s.screenWidth, s.screenHeight};
    // Stills go onto the view surface. Their size decides whether View scrolls, and cursor 2 is
    // shown while it can.
    if (game.m_cgTable[n].kind == kTableStill) {
        game.LoadCG(n, kViewSurface);
        if (ViewSprite(game, game.m_cgMode.viewSprites[0], kViewSurface, 0, 0, screen) >= 0)
            game.GetSprite(1, game.m_cgMode.viewSprites[0].slot)->kind = kSpriteSurface;
        const CDD9Surface& picture = game.m_surfaces[kViewSurface];
        g_cgViewSize[0] = picture.m_width;
        g_cgViewSize[1] = picture.m_height;
        g_cgViewScroll = picture.m_width > s.screenWidth || picture.m_height > s.screenHeight;
        g_cgScrollPos[0] = g_cgScrollPos[1] = 0;
        game.m_cursorIndex = g_cgViewScroll ? 2 : 0;
    } else {
        game.LoadKG(n, kScreenSheet3Slot);
        game.LoadCG(GameState::kBlackScreen, kViewSurface);
        if (ViewSprite(game, game.m_cgMode.viewSprites[0], kViewSurface, 0, 0, screen) >= 0)
            game.GetSprite(1, game.m_cgMode.viewSprites[0].slot)->kind = kSpriteSurface;
        const CDD9Texture& kg = game.m_textures[kScreenSheet3Slot];
        // The logical size is used when either side of it is set. The picture is centred over
        // black: 800 wide on a 1280 screen gives x 240.
        const bool logical = kg.m_logicalWidth != 0 || kg.m_logicalHeight != 0;
        const int32_t w = logical ? kg.m_logicalWidth : kg.m_width;
        const int32_t h = logical ? kg.m_logicalHeight : kg.m_height;
        ViewSprite(game, game.m_cgMode.viewSprites[1], kScreenSheet3Slot, (s.screenWidth - w) / 2,
                   (s.screenHeight - h) / 2, {0, 0, w, h});
        g_cgViewScroll = false;
    }
    game.m_renderSuspended = false;
    step = kCgView;
}

// One scroll axis: 2 pixels a tick near an edge, 8 right at it.
int32_t Scroll(int32_t position, int32_t pointer, int32_t screen, int32_t size) {
    // On a 1280-wide screen, pointer 50 moves by -2 and pointer 1270 by +8. The clamp keeps a
    // picture no larger than the screen at 0.
    if (pointer <= 16)
        position -= 8;
    else if (pointer < 100)
        position -= 2;
    else if (pointer >= screen - 16)
        position += 8;
    else if (pointer > screen - 100)
        position += 2;
    return std::clamp(position, 0, std::max(size - screen, 0));
}

void View(CTessera& game, int32_t& step) {
    // Goes back through kCgShow, which skips to the next seen variation or ends the view.
    if (game.IsKeyReleased(kInputLeftButton | kInputPage | kInputTouch)) {
        ++g_cgViewVariation;
        game.m_renderSuspended = true;
        step = kCgShow;
        return;
    }
    if (game.IsKeyReleased(kInputRightButton) || game.IsKeyTriggered(kInputCancel)) {
        step = kCgViewEnd;
        return;
    }
    // Only stills larger than the screen scroll; View moves the source rectangle of the first view
    // sprite.
    if (!g_cgViewScroll) return;
    game.m_cursorIndex = 2;
    const Settings& s = game.m_settings;
    g_cgScrollPos[0] = Scroll(g_cgScrollPos[0], game.m_mouseX, s.screenWidth, g_cgViewSize[0]);
    g_cgScrollPos[1] = Scroll(g_cgScrollPos[1], game.m_mouseY, s.screenHeight, g_cgViewSize[1]);
    if (SpriteSlot* sprite = game.GetSprite(1, game.m_cgMode.viewSprites[0].slot))
        sprite->sourceFrom = {g_cgScrollPos[0], g_cgScrollPos[1], g_cgScrollPos[0] + s.screenWidth,
                              g_cgScrollPos[1] + s.screenHeight};
}

// Undoes the view's setup: pops the context pushed when the thumbnail was chosen, clears the
// seen-mark flag and returns to the gallery input.
void EndView(CTessera& game, int32_t& step) {
    game.WaitRenderIdle();
    game.m_cursorIndex = 0;
    game.m_renderSuspended = false;
    FreeViewSprites(game);
    game.m_textures[kScreenSheet3Slot].Release();
    game.m_buttons.Pop();
    game.m_run.noCgSeenMark = 0;
    step = kExtrasInput;
}

}  // namespace

void CTessera::CGModeStage() {
    int32_t& step = m_state.step[kStageCGMode];
    ExtrasPages& p = m_cgMode.pages;
    // The portrait handling sees each tick first and can take the whole tick.
    if (StepExtrasPortrait(*this, p, step)) return;
    switch (step) {
        case kExtrasSetUp:
            SetUp(*this);
            step = kExtrasBuild;
            break;
        case kExtrasBuild:
            BuildPage(*this);
            step = p.firstShow ? kExtrasFadeIn : kExtrasInput;
            break;
        case kExtrasInput: {
            const int id =
                ExtrasInput(*this, p, CgSections(), ExtrasPoints(kOtherPoints, g_cgSectionCount),
                            kStageReminiscence, step);
            const int i = id - kFirstThumbId;
            // Only thumbnails with a seen variation respond.
            if (i < 0 || i >= kExtrasThumbs || m_cgMode.thumbShown[i].Get() != 1) break;
            const CGTableEntry& e = g_cgTable[p.section][p.page][i];
            PlaySysSE(0);
            g_cgViewEntry = i;
            g_cgViewBase = e.cg;
            g_cgViewCount = e.count;
            g_cgViewVariation = 0;
            // Pushed over the gallery's context while viewing; EndView pops it.
            m_buttons.Push(kDummyContext);
            m_renderSuspended = true;
            step = kCgShow;
            break;
        }
        case kCgShow:
            ShowVariation(*this, step);
            // Once the picture is set up, its input is read in the same tick.
            if (step == kCgView) View(*this, step);
            break;
        case kCgView:
            View(*this, step);
            break;
        case kCgViewEnd:
            EndView(*this, step);
            break;
        case kExtrasLeave:
            // The view sprites and the view surface are freed before the shared leaving code runs.
            WaitRenderIdle();
            FreeViewSprites(*this);
            m_surfaces[kViewSurface].Release();
            LeaveExtrasPages(*this, p, step);
            break;
        default:
            break;
    }
}
