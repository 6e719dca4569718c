// Voice messages, stage 7: eleven character buttons along the edges of a fixed background;
// pointing at a character slides its picture and name plate in, clicking plays its message.
#include <iterator>

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "screens/ScreenPattern.h"

namespace {

// Steps of the voice-message stage, kept in m_state.step[kStageVoiceMessage].
enum VoiceMessageStep : int32_t {
    kVoiceSetUp = 0,
    kVoiceShow = 50,
    kVoiceInput = 100,
    kVoiceLeave = 900,
};

constexpr char kVoiceMessageContext[] = "VoiceMessage";
// Quit is 1 and back is 19. Characters take ids 3..13, and id − 3 is the character's index into
// kPictures.
constexpr int32_t kBackId = 19;
constexpr int32_t kQuitId = 1;
constexpr int32_t kFirstCharacterId = 3;
constexpr int kCharacterCount = 11;
// Voice number passed to PlayVoice for every character's message.
constexpr int32_t kMessageVoice = 9100;
// Pictures and plates change over 30 frames; pictures slide 200 pixels as they do.
constexpr uint32_t kChangeFrames = 30;
constexpr int32_t kSlideDistance = 200;

// The hover look lies `hoverDy` below the normal look; the pressed look is the normal one.
constexpr ButtonDef Button(int32_t id, ButtonRect screen, int32_t sx, int32_t sy, int32_t hoverDy) {
    // The normal look is the screen rect's size placed at (sx, sy). For back, the 64 × 64 screen
    // rect gives normal {447, 224, 511, 288} and hover {447, 288, 511, 352}.
    const ButtonRect normal{sx, sy, sx + screen.right - screen.left,
                            sy + screen.bottom - screen.top};
    const ButtonRect hover{normal.left, normal.top + hoverDy, normal.right,
                           normal.bottom + hoverDy};
    return ButtonDef{
        id, screen, 0, {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot}, {normal, hover, normal},
        {}};
}

// Characters 3..10 sit in the left column and 11..13 in the right. Their 191 × 56 looks lie in
// five columns on rows 0, 112 and 224, each with its hover 56 below.
constexpr ButtonDef kButtons[] = {
    Button(kBackId, {1197, 642, 1261, 706}, 447, 224, 64),
    Button(kQuitId, {1149, 663, 1191, 705}, 405, 224, 42),
    Button(3, {2, 103, 193, 159}, 0, 0, 56),
    Button(4, {2, 169, 193, 225}, 191, 0, 56),
    Button(5, {2, 234, 193, 290}, 382, 0, 56),
    Button(6, {2, 300, 193, 356}, 573, 0, 56),
    Button(7, {2, 366, 193, 422}, 764, 0, 56),
    Button(8, {2, 432, 193, 488}, 0, 112, 56),
    Button(9, {2, 497, 193, 553}, 191, 112, 56),
    Button(10, {2, 563, 193, 619}, 382, 112, 56),
    Button(11, {1087, 202, 1278, 258}, 573, 112, 56),
    Button(12, {1087, 333, 1278, 389}, 764, 112, 56),
    Button(13, {1087, 465, 1278, 521}, 0, 224, 56),
};

// A picture's texture slot, where it is drawn on screen, and its source rect.
struct CharacterPicture {
    int32_t texture;
    GamePoint at;
    RECT source;
};
// Index 9 has no picture.
constexpr CharacterPicture kPictures[kCharacterCount] = {
    {kScreenChipSlot, {359, 102}, {405, 352, 956, 886}},
    {kScreenSheet2Slot, {398, 140}, {0, 0, 479, 496}},
    {kScreenSheet2Slot, {502, 79}, {479, 0, 838, 557}},
    {kScreenSheet2Slot, {492, 141}, {0, 496, 422, 991}},
    {kScreenSheet3Slot, {413, 106}, {0, 0, 388, 530}},
    {kScreenSheet3Slot, {445, 108}, {388, 0, 747, 528}},
    {kScreenSheet3Slot, {452, 106}, {702, 493, 1024, 1023}},
    {kScreenSheet4Slot, {361, 93}, {0, 0, 492, 543}},
    {kScreenSheet4Slot, {447, 144}, {492, 0, 832, 485}},
    {kScreenChipSlot, {0, 0}, {0, 0, 0, 0}},
    {kScreenSheet4Slot, {505, 127}, {492, 485, 763, 987}},
};
// Name plates 214 x 53 stacked in slot 8, shown at one place.
constexpr GamePoint kPlateAt{522, 654};
// Index 0 gives {191, 224, 405, 277}; index 2 gives {191, 330, 405, 383}.
constexpr RECT PlateSource(int index) {
    return {191, 224 + 53 * index, 405, 277 + 53 * index};
}

// Thirteen points inside the buttons: eight left characters top to bottom, three right ones, then
// back, then quit.
constexpr GamePoint kPoints[] = {{100, 120},  {100, 186},  {100, 252}, {100, 318},  {100, 384},
                                 {100, 450},  {100, 516},  {100, 582}, {1200, 220}, {1200, 351},
                                 {1200, 482}, {1210, 670}, {1170, 683}};

// A fresh sprite of the layer with the character's picture (layer 0) or name plate (layer 1).
HeldSprite ShowCharacter(CTessera& game, int layer, int index) {
    // SetSprite is called even when allocation failed; the caller then gets an empty HeldSprite
    // instead of a negative slot.
    const HeldSprite sprite{game.AllocSprite(layer, 0), layer};
    if (layer == 0) {
        const CharacterPicture& p = kPictures[index];
        game.SetSprite(layer, sprite.slot, p.texture, p.at.x, p.at.y, &p.source);
    } else {
        const RECT source = PlateSource(index);
        game.SetSprite(layer, sprite.slot, kScreenChipSlot, kPlateAt.x, kPlateAt.y, &source);
    }
    return sprite.slot < 0 ? HeldSprite() : sprite;
}

// Over `kChangeFrames` from now: the alpha from one end to the other and, for a picture, x
// from `dx` away from its place (or to it, for the outgoing one).
void Animate(CTessera& game, const HeldSprite& held, bool incoming, int32_t dx) {
    SpriteSlot* sprite = game.GetSprite(held.layer, held.slot);
    if (!sprite) return;
    sprite->animFlags = kSpriteAnimAlpha | (held.layer == 0 ? uint32_t{kSpriteAnimX} : 0u);
    sprite->startFrame = game.m_frameCount;
    sprite->endFrame = game.m_frameCount + kChangeFrames;
    const int32_t x = sprite->xFrom;
    sprite->xFrom = incoming ? x + dx : x;
    sprite->xTo = incoming ? x : x - dx;
    sprite->alphaFrom = incoming ? 0 : 255;
    sprite->alphaTo = incoming ? 255 : 0;
}

// Replaces the current picture and plate with still sprites and leaves any outgoing pair
// untouched.
void ShowSelection(CTessera& game) {
    VoiceMessageLocals& v = game.m_voiceMessage;
    game.ReleaseSprite(v.picture);
    v.picture = ShowCharacter(game, 0, v.current);
    game.ReleaseSprite(v.plate);
    v.plate = ShowCharacter(game, 1, v.current);
}

// All four sprites are released first, so quick hover changes never stack sprites. The previous
// character slides out and the current one slides in.
void ChangeCharacter(CTessera& game) {
    VoiceMessageLocals& v = game.m_voiceMessage;
    for (HeldSprite* s : {&v.picture, &v.plate, &v.outgoingPicture, &v.outgoingPlate})
        game.ReleaseSprite(*s);
    v.outgoingPicture = ShowCharacter(game, 0, v.previous);
    Animate(game, v.outgoingPicture, false, kSlideDistance);
    v.outgoingPlate = ShowCharacter(game, 1, v.previous);
    Animate(game, v.outgoingPlate, false, 0);
    v.picture = ShowCharacter(game, 0, v.current);
    Animate(game, v.picture, true, kSlideDistance);
    v.plate = ShowCharacter(game, 1, v.current);
    Animate(game, v.plate, true, 0);
}

}  // namespace

void CTessera::VoiceMessageStage() {
    int32_t& step = m_state.step[kStageVoiceMessage];
    VoiceMessageLocals& v = m_voiceMessage;
    switch (step) {
        case kVoiceSetUp:
            // The renderer is drained before the locals and texture slots are reset.
            WaitRenderIdle();
            // Starts on character 0 with no previous one, so set-up shows character 0 still.
            v = VoiceMessageLocals();
            LoadChip("VMChip.kg", kScreenChipSlot, nullptr);
            LoadChip("VMChip2.kg", kScreenSheet2Slot, nullptr);
            LoadChip("VMChip3.kg", kScreenSheet3Slot, nullptr);
            LoadChip("VMChip4.kg", kScreenSheet4Slot, nullptr);
            ChangeBGM(-1);
            m_buttons.Push(kVoiceMessageContext);
            for (const ButtonDef& def : kButtons) m_buttons.Add(&def);
            // The background loads on the next tick; rendering resumes once the selection is
            // shown.
            m_renderSuspended = true;
            step = kVoiceShow;
            break;

        case kVoiceShow:
            LoadBackgroundImage("VMBase.bmp", nullptr);
            ShowSelection(*this);
            m_renderSuspended = false;
            step = kVoiceInput;
            break;

        case kVoiceInput: {
            const int id = UpdateButtons();
            // Only hovering a character other than the current one animates. Hovering back, quit
            // or nothing keeps the current character. Example: hovering id 7 with current 0 gives
            // previous 0 and current 4.
            const int hovered = m_buttons.GetHoveredId();
            if (hovered >= kFirstCharacterId && hovered < kFirstCharacterId + kCharacterCount &&
                hovered - kFirstCharacterId != v.current) {
                v.previous = v.current;
                v.current = hovered - kFirstCharacterId;
                ChangeCharacter(*this);
            }
            // Up or left steps back through kPoints; down or right steps forward.
            NavigatePoints(*this, v.point, kPoints, IsKeyTriggered(kInputUp | kInputLeft),
                           IsKeyTriggered(kInputDown | kInputRight));
            // Leaving is tested before the click, so a click on the same tick is ignored.
            if (IsKeyReleased(kInputRightButton) || IsKeyTriggered(kInputCancel) || id == kBackId) {
                step = kVoiceLeave;
                break;
            }
            if (id == kQuitId) {
                // Quit only raises the request; this stage keeps its input step and reads no
                // answer.
                PlaySysSE(0);
                RequestQuit(false);
            } else if (id >= kFirstCharacterId && id < kFirstCharacterId + kCharacterCount) {
                // Character numbers for PlayVoice are one-based: id 3 plays character 1.
                PlayVoice(id - kFirstCharacterId + 1, kMessageVoice, false);
                ShowSelection(*this);
            }
            break;
        }

        case kVoiceLeave:
            WaitRenderIdle();
            // All four held sprites go, including any pair still sliding out.
            for (HeldSprite* s : {&v.picture, &v.plate, &v.outgoingPicture, &v.outgoingPlate})
                ReleaseSprite(*s);
            m_buttons.Pop();
            // Besides the four sheets loaded at set-up, two portrait slots are released.
            for (int slot : {kScreenChipSlot, kScreenSheet2Slot, kScreenSheet3Slot,
                             kScreenSheet4Slot, kFirstPortraitSlot + 1, kFirstPortraitSlot + 2})
                m_textures[slot].Release();
            // Reset so the next entry starts from set-up.
            step = 0;
            m_renderSuspended = true;
            PopStage();
            break;

        default:
            break;
    }
}
