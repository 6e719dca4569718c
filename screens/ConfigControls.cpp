// The configuration screen's controls beyond buttons: the sliders with their value digits, the
// list of message font faces, the help line and the animated text sample.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/CTessera.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "platform/font/FontMatch.h"
#include "screens/ConfigState.h"

// Only the arrays without in-class initializers are set here. The value -1 marks each knob, digit
// and marker sprite as not held, so the first SetKnob or ShowSliderDigits call for a slider
// allocates its sprite.
ConfigSprites::ConfigSprites() {
    for (int& k : knobs) k = -1;
    for (auto& row : digits)
        for (int& d : row) d = -1;
    for (int& m : markers) m = -1;
}

namespace {

// The value ranges are 0-300 for kWait, 0-30 for kSpeed and 0-100 for kPercent. The wait and speed
// sliders run reversed, with value 0 at the right end of the track. Percent sliders grow from left
// to right.
enum SliderKind { kWait, kSpeed, kPercent };

// Here page is compared with g_configPage to decide which sliders are shown. The three value
// digits start at digitsX and are spaced 9 px apart.
struct ConfigSlider {
    int page;
    SliderKind kind;
    RECT track;
    int digitsX, digitsY;
};

// The four character-voice sliders of page 2 are stacked 55 px apart. For example, k = 1 gives the
// track {1007, 172, 1197, 197} with its digits at (1211, 172).
constexpr ConfigSlider CharacterSlider(int k) {
    return {2, kPercent, {1007, 117 + 55 * k, 1197, 142 + 55 * k}, 1211, 117 + 55 * k};
}

// The table is indexed by slider number, and the order must match SliderField and the cases of
// DragConfigSlider: 0-1 are auto wait, 2-3 text speed, 4 window opacity, 5-10 the six volumes, and
// 11-14 the character voice volumes.
constexpr ConfigSlider kSliders[kConfigSliderCount] = {
    {1, kWait, {993, 278, 1211, 303}, 1204, 265},
    {1, kWait, {993, 362, 1211, 387}, 1204, 349},
    {1, kSpeed, {993, 110, 1211, 135}, 1204, 97},
    {1, kSpeed, {993, 194, 1211, 219}, 1204, 181},
    {1, kPercent, {993, 446, 1211, 471}, 1204, 433},
    {2, kPercent, {307, 257, 578, 282}, 575, 244},
    {2, kPercent, {307, 321, 578, 346}, 575, 308},
    {2, kPercent, {307, 386, 578, 411}, 575, 372},
    {2, kPercent, {307, 450, 578, 475}, 575, 436},
    {2, kPercent, {307, 516, 578, 541}, 575, 500},
    {2, kPercent, {307, 580, 578, 605}, 575, 564},
    CharacterSlider(0),
    CharacterSlider(1),
    CharacterSlider(2),
    CharacterSlider(3),
};

// The pointer may begin a drag this far left of the track's left end and right of its right end.
constexpr int kKnobHalf = 9;
constexpr RECT kKnob{918, 58, 936, 83};
// The dragged look is the same 18-px knob found 25 px lower on the sheet.
constexpr RECT kKnobDragged{918, 83, 936, 108};
constexpr RECT kSampleWindow{0, 177, 910, 306};
// The face name is a Shift-JIS literal so that it compares directly with the enumerated face
// names. It selects the fallback face when the configured one is not installed.
constexpr auto& kDefaultFace = "ＭＳ ゴシック"_sj;

// This returns a reference, so reading a value for display and writing it while dragging both go
// through this one mapping. For example, slider 7 maps to volume[kSoundSysSe] and slider 12 to
// charaVoiceVolume[1]. Callers check IsSlider first.
int32_t& SliderField(SystemDataHeader& h, int slider) {
    static constexpr int kVolumeOf[6] = {kSoundBgm,   kSoundSe,    kSoundSysSe,
                                         kSoundMovie, kSoundVoice, kSoundBgVoice};
    switch (slider) {
        case 0:
        case 1:
            return h.autoWait[slider];
        case 2:
        case 3:
            return h.textSpeed[slider - 2];
        case 4:
            return h.windowOpacity;
        default:
            if (slider <= 10) return h.volume[kVolumeOf[slider - 5]];
            return h.charaVoiceVolume[slider - 11];
    }
}

// The track width is 218 px for the page-1 sliders, 271 px for the page-2 volumes and 190 px for
// the character sliders.
int Width(int slider) {
    return kSliders[slider].track.right - kSliders[slider].track.left;
}

int MaxValue(SliderKind kind) {
    return kind == kWait ? 300 : kind == kSpeed ? 30 : 100;
}

bool IsSlider(int slider) {
    return slider >= 0 && slider < kConfigSliderCount;
}

// The three digits of a slider's value; leading zeros blank.
void ShowSliderDigits(CTessera& game, int slider) {
    // The value is clamped to 0-999 so that three digits always suffice. For example, 45 gives {0,
    // 4, 5} with the first digit blank, which is drawn as " 45".
    const int value = std::clamp<int32_t>(SliderField(game.m_sysData, slider), 0, 999);
    const int digits[3] = {value / 100, value / 10 % 10, value % 10};
    const ConfigSlider& s = kSliders[slider];
    for (int j = 0; j < 3; ++j) {
        int& sprite = game.m_configSprites.digits[slider][j];
        if (sprite == -1) sprite = game.AllocSprite(1, 0);
        const bool blank = (j == 0 && value < 100) || (j == 1 && value < 10);
        const int d = digits[j];
        // Digit d is 9×8 px at x = 912 + 9d on the chip sheet. A blank digit keeps its sprite but
        // gets an empty source.
        const RECT source = blank ? RECT{0, 0, 0, 0} : RECT{912 + 9 * d, 0, 921 + 9 * d, 8};
        game.SetSprite(1, sprite, kScreenChipSlot, s.digitsX + 9 * j, s.digitsY, &source);
    }
}

// The offset is measured from the left end of the track. Drawing the 18-px knob kKnobHalf further
// left centres it on that offset.
void SetKnob(CTessera& game, int slider, int offset, bool dragged) {
    int& sprite = game.m_configSprites.knobs[slider];
    if (sprite == -1) sprite = game.AllocSprite(1, 0);
    const RECT& track = kSliders[slider].track;
    game.SetSprite(1, sprite, kScreenChipSlot, track.left - kKnobHalf + offset, track.top,
                   dragged ? &kKnobDragged : &kKnob);
}

// The help key of a button of a page.
const char* HintKey(int page, int id) {
    // Ids 1-10 are shared by every page. Index 0 is never reached here.
    static const char* const kCommon[11] = {
        "",        "cfgChangeGen", "cfgChangeTxt", "cfgChangeSnd", "cfgShortCut", "cfgDefault",
        "cfgSave", "cfgLoad",      "cfgBack",      "cfgTitle",     "cfgEndGame"};
    if (id >= 1 && id <= 10) return kCommon[id];
    switch (page) {
        case 0: {
            static const char* const kConfirm[13] = {
                "cfgGenQCSave",      "cfgGenQCLoad",  "cfgGenQCQSave",   "cfgGenQCQLoad",
                "cfgGenQCOverWrite", "cfgGenQCTitle", "cfgGenQCEndGame", "cfgGenQCDefault",
                "cfgGenQCCopy",      "cfgGenQCMove",  "cfgGenQCDelete",  "cfgGenQCInitAll",
                "cfgGenQCJump"};
            // Ids 11 and 13 are the two screen-mode entries.
            if (id == 11 || id == 13) return "cfgGraMode";
            if (id >= 16 && id <= 31) {
                static const char* const kPairs[8] = {
                    "cfgGraFx",          "cfgGraSkipFx",     "cfgGenSelAuto", "cfgGenSelSkip",
                    "cfgGenSelAutoSave", "cfgTxtAutoCancel", "cfgGenBmp2",    "cfgGenCount"};
                // Ids 16-31 form pairs that share one key; for example, 18 and 19 both give
                // kPairs[1].
                return kPairs[(id - 16) / 2];
            }
            if (id >= 35 && id <= 47) return kConfirm[id - 35];
            // These are the right-click function entries.
            if (id == 49 || (id >= 51 && id <= 56)) return "cfgGenRButton";
            return "";
        }
        case 1: {
            static const char* const kPairs[6] = {"cfgGenSkip", "cfgGenColor",  "cfgGraAnti",
                                                  "cfgGraEdge", "cfgGraShadow", "cfgGraFont"};
            // Pairs of ids share a key here too; for example, 13 and 14 both give "cfgGenColor".
            if (id >= 11 && id <= 22) return kPairs[(id - 11) / 2];
            return "";
        }
        case 2: {
            static const char* const kMutes[6] = {"cfgSndBGM",   "cfgSndSE", "cfgSndSysSE",
                                                  "cfgSndMovie", "cfgSndCV", "cfgSndBGV"};
            if (id >= 11 && id <= 16) return kMutes[id - 11];
            if (id == 18) return "cfgSndSE";
            if (id == 19) return "cfgSndSysSE";
            if (id == 20) return "cfgSndBGV";
            if (id == 21 || id == 22) return "cfgSndCVCancel";
            if (id == 23 || id == 24) return "cfgSndVoiceLoop";
            if (id >= 25 && id <= 27) return "cfgSndSysSEChar";
            // These are the voice-test and volume ids of the four voice characters.
            if ((id >= 37 && id <= 40) || (id >= 49 && id <= 52)) return "cfgSndChara";
            return "";
        }
        default:
            return "";
    }
}

// Keeps the fixed-pitch vector and TrueType faces of the Shift-JIS set, vertical faces left out.
int EnumFontProc(const ENUMLOGFONTEXA* font, const NEWTEXTMETRICEXA* metrics, uint32_t,
                 intptr_t configuredFace) {
    const char* face = font->elfLogFont.lfFaceName;
    const uint8_t pitch = metrics->ntmTm.tmPitchAndFamily;
    // In TEXTMETRIC, a set TMPF_FIXED_PITCH bit means variable pitch, so this test keeps only
    // fixed-pitch faces. Rejected faces still return 1 so the enumeration goes on.
    if (metrics->ntmTm.tmCharSet != SHIFTJIS_CHARSET || face[0] == '@' || face[0] == '$' ||
        (pitch & (TMPF_VECTOR | TMPF_TRUETYPE)) == 0 || (pitch & TMPF_FIXED_PITCH) != 0)
        return 1;
    const CQnString name(face);
    // This is the index the face will have once it is pushed below.
    const int index = static_cast<int>(g_configFonts.size());
    const char* configured = reinterpret_cast<const char*>(configuredFace);
    // Only the first case-insensitive match sets the index, so a repeated name later in the
    // enumeration does not move it.
    if (g_configFontIndex == -1 && configured && name.EqualNoCase(configured))
        g_configFontIndex = index;
    if (g_configDefaultFontIndex == -1 && name.EqualNoCase(kDefaultFace))
        g_configDefaultFontIndex = index;
    g_configFonts.push_back(name);
    return 1;
}

}  // namespace

// Only the source rectangle changes; the knob keeps its position. If the knob is not held, nothing
// is drawn.
void SetConfigKnobLook(CTessera& game, int slider, bool dragged) {
    if (!IsSlider(slider)) return;
    if (SpriteSlot* knob = game.GetSprite(1, game.m_configSprites.knobs[slider]))
        knob->sourceFrom = dragged ? kKnobDragged : kKnob;
}

void FreeConfigSprite(CTessera& game, int& slot) {
    game.ReleaseSprite(slot, 1);
}

// This frees the sprites of all sliders, not only those of the current page.
void FreeConfigSliders(CTessera& game) {
    for (int s = 0; s < kConfigSliderCount; ++s) {
        FreeConfigSprite(game, game.m_configSprites.knobs[s]);
        for (int& d : game.m_configSprites.digits[s]) FreeConfigSprite(game, d);
    }
}

int ConfigFontNameX(const CQnString& face) {
    // This assumes 7 px per byte of the name. For example, a 12-byte face gives 466 − 42 = 424.
    return 466 - face.GetLength() * 7 / 2;
}

const char* SelectedConfigFont() {
    // This returns null when the list is empty or the index is out of range, so callers must
    // handle a missing face.
    if (g_configFontIndex < 0 || g_configFontIndex >= static_cast<int>(g_configFonts.size()))
        return nullptr;
    return g_configFonts[static_cast<size_t>(g_configFontIndex)].GetString();
}

void BuildConfigFontList(const char* configuredFace) {
    g_configFonts.clear();
    // Both indices must be -1 before the enumeration, because EnumFontProc fills each one only
    // while it is still -1.
    g_configFontIndex = g_configDefaultFontIndex = -1;
    // The enumeration needs no device context here: the installed faces are the same for every
    // display.
    LOGFONTA logFont{};
    logFont.lfCharSet = SHIFTJIS_CHARSET;
    EnumFontFamiliesExA(&logFont, EnumFontProc, reinterpret_cast<intptr_t>(configuredFace), 0);
    // The fallback order is the configured face, then the default face, then the first face
    // listed. An empty list leaves the index at -1.
    if (!g_configFonts.empty() && g_configFontIndex == -1)
        g_configFontIndex = g_configDefaultFontIndex != -1 ? g_configDefaultFontIndex : 0;
}

void CTessera::ShowConfigSliders() {
    // Freeing every slider first removes the knobs and digits of the page being left.
    FreeConfigSliders(*this);
    for (int s = 0; s < kConfigSliderCount; ++s) {
        if (kSliders[s].page != g_configPage) continue;
        SetKnob(*this, s, ConfigSliderOffset(s), false);
        ShowSliderDigits(*this, s);
    }
}

// For the reversed kinds, a larger value moves the knob further left. For example, a wait of 150
// on a 218-px track gives 218 − 150 × 218 / 300 = 109, and a speed of 30 gives 0. A percent value
// of 50 on a 271-px track gives 135.
int CTessera::ConfigSliderOffset(int slider) {
    if (!IsSlider(slider)) return 0;
    const int w = Width(slider);
    // The value comes from system.dat and may be anything; the knob stays on its track.
    const int v = std::clamp(SliderField(m_sysData, slider), 0, MaxValue(kSliders[slider].kind));
    switch (kSliders[slider].kind) {
        case kWait:
            return w - v * w / 300;
        case kSpeed:
            return w - v * w / 30;
        default:
            return v * w / 100;
    }
}

bool CTessera::HitConfigSlider(int slider) {
    if (!IsSlider(slider)) return false;
    const RECT& t = kSliders[slider].track;
    // The hit area extends kKnobHalf past both ends of the track, so a knob at either end can
    // still be grabbed. The right and bottom edges are exclusive.
    if (m_mouseX < t.left - kKnobHalf || m_mouseX >= t.right + kKnobHalf || m_mouseY < t.top ||
        m_mouseY >= t.bottom)
        return false;
    // A drag starts only on a press in this tick while no other slider is being dragged. Plain
    // hovering still returns true.
    if (g_configDragSlider == -1 && IsKeyTriggered(kInputLeftButton | kInputTouch)) {
        g_configDragSlider = slider;
        SetConfigKnobLook(*this, slider, true);
    }
    return true;
}

void CTessera::DragConfigSlider(int slider, int pointerX) {
    if (!IsSlider(slider)) return;
    const ConfigSlider& s = kSliders[slider];
    const int w = Width(slider);
    const int offset = std::clamp(pointerX - static_cast<int>(s.track.left), 0, w);
    const int max = MaxValue(s.kind);
    // This is the inverse of ConfigSliderOffset, truncated. For example, pointerX 1100 on a speed
    // slider with left 993 gives offset 107, then (218 − 107) × 30 / 218 = 15. The knob follows
    // the pointer offset, not the rounded value.
    const int value = s.kind == kPercent ? offset * max / w : (w - offset) * max / w;
    SliderField(m_sysData, slider) = value;
    // Only some sliders apply their value to the sound at once. The others are only stored in the
    // header; UpdateConfigSample reads window opacity (slider 4) on each call.
    switch (slider) {
        case 5:
            SetBGMVolume(value);
            break;
        case 6:
            SetSEVolume(value);
            break;
        case 7:
            SetSystemSoundVolume(value);
            break;
        case 9:
            // The character from the last voice test is passed, or -1 if none has been played on
            // this screen.
            SetVoiceVolume(value, g_configLastVoiceTest >= 0
                                      ? kConfigVoiceCharacters[g_configLastVoiceTest]
                                      : -1);
            break;
        case 10:
            SetBackgroundVoiceVolume(value);
            break;
        case 11:
        case 12:
        case 13:
        case 14:
            // Moving a character slider reapplies the general voice volume together with that
            // slider's character.
            SetVoiceVolume(m_sysData.volume[kSoundVoice], kConfigVoiceCharacters[slider - 11]);
            break;
        default:
            break;
    }
    SetKnob(*this, slider, offset, true);
    ShowSliderDigits(*this, slider);
}

void CTessera::HideConfigHint() {
    for (int& h : m_configSprites.hints) FreeConfigSprite(*this, h);
}

void CTessera::ShowConfigHint(int id) {
    HideConfigHint();
    if (id == -1) return;
    // Ids outside 0-99 fall back to 0, whose key is empty. An id of -1 only hides the hint.
    if (id < 0 || id > 99) id = 0;
    // With no hint table loaded, the text is empty.
    const std::string text = g_configHints ? g_configHints->Get(HintKey(g_configPage, id)) : "";
    const HintLines split = SplitHintLines(text);
    m_configSprites.hints[0] = ShowHintLine(*this, 402, 663, split.first);
    m_configSprites.hints[1] = ShowHintLine(*this, 402, 683, split.second);
}

// All three sample sprites are rebuilt on every call. Sample k reveals its n two-byte characters
// one per speed frames, holds for wait frames, then switches to the other sample. For example,
// with n = 20, speed 3 and wait 120, the text is complete at frame 60 and the sample switches once
// elapsed exceeds 180.
void CTessera::UpdateConfigSample() {
    const int k = g_configSampleIndex;
    const int32_t speed = m_sysData.textSpeed[k];
    const int32_t wait = m_sysData.autoWait[k];
    for (int& s : m_configSprites.sample) FreeConfigSprite(*this, s);
    // The unsigned subtraction keeps elapsed correct across a wrap of the frame counter.
    const uint32_t elapsed = m_frameCount - g_configSampleStart;
    std::string text = g_configHints ? g_configHints->Get(k == 0 ? "cfgSample" : "cfgSample2") : "";
    const int64_t n = static_cast<int64_t>(text.size() / 2);
    // The 64-bit arithmetic keeps the sums from overflowing with any wait and speed read from the
    // header.
    if (int64_t{elapsed} > int64_t{wait} + n * speed) {
        g_configSampleStart = m_frameCount;
        g_configSampleIndex = k == 0 ? 1 : 0;
    } else if (speed != 0 && int64_t{elapsed} < n * speed) {
        // The text is cut at a multiple of 2 bytes. For example, at elapsed 10 with speed 3, 3
        // characters remain (6 bytes). A speed of 0 shows the whole text at once.
        text.resize(static_cast<size_t>(elapsed / static_cast<uint32_t>(speed)) * 2);
    }

    int& window = m_configSprites.sample[0];
    window = AllocSprite(1, 0);
    SetSprite(1, window, kScreenChipSlot, 185, 501, &kSampleWindow);
    // The opacity percentage is scaled by 256/100, so 50 gives 128.
    SetSpriteColor(1, window, 0, 0, 0, m_sysData.windowOpacity * 256 / 100);
    // Red, green and blue of the edge colour ride in the source rectangle of an edged text.
    const RECT edgeColour{56, 11, 11, 0};
    // The shadow is the same text 2 px right and down in the edge colour. When it is off,
    // sample[1] stays freed.
    if (m_sysData.fontShadow) {
        int& shadow = m_configSprites.sample[1];
        shadow = AllocSprite(1, 0);
        SetTextSprite(1, shadow, 2, 202, 517, text.c_str());
        SetSpriteColor(1, shadow, 56, 11, 11, 255);
    }
    int& line = m_configSprites.sample[2];
    line = AllocSprite(1, 0);
    SetTextSprite(1, line, 2, 200, 515, text.c_str());
    SetSpriteColor(1, line, 255, 255, 255, 255);
    if (SpriteSlot* sprite = GetSprite(1, line)) {
        sprite->blend = 1;
        sprite->sourceFrom = edgeColour;
    }
}
