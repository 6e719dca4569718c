// The cut-in: banners and character pictures from "cutin.fpk" as layer 1 sprites whose position
// and alpha follow static keyframe tables; the ADV stage waits in its cut-in step until it is
// over.
#include "script/CutIn.h"

#include <cstdio>

#include "core/CTessera.h"
#include "script/PictureInsert.h"

namespace {

constexpr char kCutInArchive[] = "cutin.fpk";
constexpr char kBannerSheet[] = "cutinbase.kg";
constexpr int kCutInLayer = 1;
// The two picture textures sit in consecutive slots starting at kCutInPictureSlot.
constexpr int kCutInPictureSlots[2] = {kCutInPictureSlot, kCutInPictureSlot + 1};
constexpr int32_t kCutInCount = 50;
// Frame 269: UpdateCutIn reports the end only once the elapsed frames exceed it.
constexpr int32_t kLastFrame = CutInState::kLength - 1;

// Sprites by track: the banners and the pictures of characters 1 and 2.
enum { kBanner1, kBanner2, kPicture1, kPicture2 };

// The banner's x runs 1920, 953, 808, 740, 680, 645, 639 between frames 12 and 90. Its alpha rises
// from 0 to 255 over frames 12 to 38 and drops to 0 at frame 269.
constexpr KeyframeTrack kBannerFromRight[] = {
    {0, 1, kKeyX, 1920, 1920},     {0, 1, kKeyAlpha, 0, 0},   {12, 18, kKeyX, 1920, 953},
    {18, 22, kKeyX, 953, 808},     {22, 28, kKeyX, 808, 740}, {28, 38, kKeyX, 740, 680},
    {38, 60, kKeyX, 680, 645},     {60, 90, kKeyX, 645, 639}, {12, 38, kKeyAlpha, 0, 255},
    {269, 270, kKeyAlpha, 255, 0}, {-1, 0, 0, 0, 0}};
// The mirror of the right-hand table: it starts at x -640 and ends at the same 639.
constexpr KeyframeTrack kBannerFromLeft[] = {
    {0, 1, kKeyX, -640, -640},     {0, 1, kKeyAlpha, 0, 0},   {12, 18, kKeyX, -640, 327},
    {18, 22, kKeyX, 327, 472},     {22, 28, kKeyX, 472, 540}, {28, 38, kKeyX, 540, 600},
    {38, 60, kKeyX, 600, 635},     {60, 90, kKeyX, 635, 639}, {12, 38, kKeyAlpha, 0, 255},
    {269, 270, kKeyAlpha, 255, 0}, {-1, 0, 0, 0, 0}};
// Pictures come later than the banners: they move in over frames 50 to 78 and fade in over frames
// 50 to 70.
constexpr KeyframeTrack kPictureFromRight[] = {
    {0, 1, kKeyX, 1920, 1920},   {0, 1, kKeyAlpha, 0, 0},       {50, 60, kKeyX, 1920, 774},
    {60, 70, kKeyX, 774, 678},   {70, 72, kKeyX, 678, 670},     {72, 78, kKeyX, 670, 639},
    {50, 70, kKeyAlpha, 0, 255}, {269, 270, kKeyAlpha, 255, 0}, {-1, 0, 0, 0, 0}};
constexpr KeyframeTrack kPictureFromLeft[] = {
    {0, 1, kKeyX, -640, -640},   {0, 1, kKeyAlpha, 0, 0},       {50, 60, kKeyX, -640, 506},
    {60, 70, kKeyX, 506, 602},   {70, 72, kKeyX, 602, 610},     {72, 78, kKeyX, 610, 639},
    {50, 70, kKeyAlpha, 0, 255}, {269, 270, kKeyAlpha, 255, 0}, {-1, 0, 0, 0, 0}};

bool IsCutInNumber(int32_t n) {
    return n >= 0 && n < kCutInCount;
}

// Each track's sprite is released and its layer set to -1, so the track reads as holding no sprite
// until it is placed again.
void FreeCutInSprites(CTessera& game) {
    CutInState& c = game.m_cutIn;
    for (int i = 0; i < CutInState::kTracks; ++i) {
        game.ReleaseSprite(c.sprite[i], c.layer[i]);
        c.layer[i] = -1;
    }
}

}  // namespace

bool CTessera::StartCutIn(int cutIn1, int cutIn2) {
    // Waits for the renderer before textures and sprites are replaced.
    WaitRenderIdle();
    CutInState& c = m_cutIn;
    // The -1 markers are set once here because the arrays start at 0, so the first
    // FreeCutInSprites has nothing to release.
    if (!c.initialised) {
        for (int i = 0; i < CutInState::kTracks; ++i) c.sprite[i] = c.layer[i] = -1;
        c.initialised = true;
    }
    // Cut-in numbers run 0 to 49, and -1 as the second number means a single picture; a refused
    // number leaves the previous state as it was.
    if (!IsCutInNumber(cutIn1) || (cutIn2 != -1 && !IsCutInNumber(cutIn2))) return false;
    c.single = cutIn2 == -1;
    // UpdateCutIn measures elapsed frames from this start.
    c.startFrame = m_frameCount;
    c.cutIn[0] = cutIn1;
    c.cutIn[1] = cutIn2;

    LoadChip(kBannerSheet, kCutInBannerSlot, kCutInArchive);
    const int pictures = c.single ? 1 : 2;
    for (int k = 0; k < pictures; ++k) {
        char name[16];
        // Cut-in 7 loads CUTIN0007.KG.
        snprintf(name, sizeof name, "CUTIN%04d.KG", c.cutIn[k]);
        LoadChip(name, kCutInPictureSlots[k], kCutInArchive);
        PictureSize(m_textures[kCutInPictureSlots[k]], c.width[k], c.height[k]);
    }

    // All twelve lists are emptied, so unused tracks and the second pair of a single cut-in keep
    // no old keyframes.
    for (KeyframeList& list : c.tracks) list.clear();
    InsertKeyframes(kBannerFromRight, &c.tracks[kBanner1]);
    InsertKeyframes(kPictureFromRight, &c.tracks[kPicture1]);
    if (!c.single) {
        InsertKeyframes(kBannerFromLeft, &c.tracks[kBanner2]);
        InsertKeyframes(kPictureFromLeft, &c.tracks[kPicture2]);
    }
    // The sprites of a previous cut-in are released here, after the new textures are loaded.
    FreeCutInSprites(*this);

    // Each sprite in layer 1 at its place; a full layer leaves it out.
    auto place = [&](int index, int texture, int y, const RECT* source, int pivotX, int pivotY) {
        c.sprite[index] = AllocSprite(kCutInLayer, 0);
        c.layer[index] = kCutInLayer;
        // On a full layer the track keeps sprite -1 and layer 1, and no position is set for it.
        if (c.sprite[index] < 0) return;
        SetSprite(kCutInLayer, c.sprite[index], texture, 0, y, source);
        SpriteSlot* sprite = GetSprite(kCutInLayer, c.sprite[index]);
        sprite->pivotXFrom = pivotX;
        sprite->pivotYFrom = pivotY;
    };
    // The banner sheet holds two banners stacked: the first in rows 0 to 306, the second in rows
    // 306 to 612.
    const RECT banner1 = {0, 0, 1018, 306};
    const RECT banner2 = {0, 306, 1018, 612};
    // Banners pivot about 508, 152 of their 1018 × 306 cell; pictures pivot about their own
    // centre.
    place(kBanner1, kCutInBannerSlot, 183, &banner1, 508, 152);
    if (!c.single) place(kBanner2, kCutInBannerSlot, 535, &banner2, 508, 152);
    place(kPicture1, kCutInPictureSlots[0], 183, nullptr, c.width[0] / 2, c.height[0] / 2);
    if (!c.single)
        place(kPicture2, kCutInPictureSlots[1], 535, nullptr, c.width[1] / 2, c.height[1] / 2);
    c.active = true;
    return true;
}

bool CTessera::UpdateCutIn() {
    CutInState& c = m_cutIn;
    if (!c.initialised || !c.active) return true;
    const auto t = static_cast<int>(m_frameCount - c.startFrame);
    for (int i = 0; i < CutInState::kTracks; ++i) {
        if (SpriteSlot* sprite = GetSprite(c.layer[i], c.sprite[i]))
            EvaluateKeyframes(t, &c.tracks[i], sprite);
    }
    // True from frame 270 on; an inactive cut-in also returns true, so a caller's wait ends at
    // once.
    return t > kLastFrame;
}

void CTessera::EndCutIn() {
    WaitRenderIdle();
    CutInState& c = m_cutIn;
    // Without an active cut-in nothing is released.
    if (!c.initialised || !c.active) return;
    FreeCutInSprites(*this);
    c.active = false;
    // The banner and picture textures are released; the next start loads them again.
    m_textures[kCutInBannerSlot].Release();
    for (int slot : kCutInPictureSlots) m_textures[slot].Release();
    for (KeyframeList& list : c.tracks) list.clear();
}
