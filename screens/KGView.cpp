// The character viewer, stage 25: up to three standing characters chosen by size, clothes and
// expression, a background, a speaker's face, name and three lines in a message window; the
// characters can be dragged, the panel hidden, and a photo of the picture saved as a file.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "core/ButtonSets.h"
#include "core/CTessera.h"
#include "core/HintText.h"
#include "core/InputMask.h"
#include "engine/COpenFileName.h"
#include "engine/CStringTable.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/MessageEditDialog.h"
#include "platform/StagingNote.h"
#include "platform/input/InputState.h"
#include "screens/KGViewConf.h"
#include "screens/ScreenPattern.h"

namespace {

// Step values; any other value makes a tick do nothing.
enum KGViewStep : int32_t {
    kKvSetup = 0,
    kKvInput = 100,
    kKvDrag = 300,
    kKvPhoto = 400,
    kKvPanelHidden = 500,
    kKvTitleAnswer = 800,
    kKvToTitle = 810,
    kKvBack = 900,
};

constexpr char kKGViewContext[] = "KGView";

using CharaSlot = KGViewLocals::CharaSlot;

constexpr int kSlotCount = KGViewLocals::kSlotCount;
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
// The kept text is cut to the smaller of the two limits, 255 bytes, and each of the three lines
// may hold at most 56 bytes.
constexpr int kMaxMessageBytes = 259;
constexpr int kMaxDialogBytes = 255;
constexpr int kMaxLineBytes = 56;
constexpr int kMaxLines = KGViewLocals::kMaxLines;
// Index into noConfirm and the kind passed to OpenQuery for the title question.
constexpr int kTitleConfirmKind = 6;
constexpr int kBgmViewer = 1;
constexpr int32_t kVoiceEventViewer = 31;

// Button ids.
enum : int {
    kIdExit = 1,
    kIdTitle = 2,
    kIdBack = 3,
    kIdHide = 4,
    kIdPhoto = 5,
    kIdDefault = 6,
    kIdText = 31,
    kIdWindow = 32,
    // Slot buttons follow from 33, one per slot; ids 7 to 30 belong to the stepping buttons of
    // kStepIds.
    kIdFirstSlot = 33,
};

// The five rows of stepping buttons, the ids of their -10, -1, +1 and +10 columns.
enum Row { kRowSize, kRowClothes, kRowExpression, kRowBackground, kRowFace, kRowCount };
// Row r and column c; the clothes row's +1 button, for example, is id 15.
constexpr int kStepIds[kRowCount][4] = {
    {19, 7, 13, 25}, {21, 9, 15, 27}, {22, 10, 16, 28}, {23, 11, 17, 29}, {24, 12, 18, 30}};
constexpr int kStepAmounts[4] = {-10, -1, 1, 10};
constexpr int kStepColumnX[4] = {113, 145, 232, 265};
constexpr int kRowY[kRowCount] = {97, 139, 181, 223, 265};

// kgchip.kg: the buttons below y 450 (the fixed pictures lie above and at the marker).
constexpr ButtonDef Def(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                        int32_t sy, int32_t hoverDy) {
    const ButtonRect normal{sx, sy, sx + w, sy + h};
    const ButtonRect hover{sx, sy + hoverDy, sx + w, sy + hoverDy + h};
    return ButtonDef{id,
                     {x, y, x + w, y + h},
                     0,
                     {kScreenChipSlot, kScreenChipSlot, kScreenChipSlot},
                     {normal, hover, normal},
                     {}};
}
constexpr ButtonDef kFixedDefs[] = {
    Def(kIdExit, 596, 15, 48, 48, 0, 450, 48),     Def(kIdTitle, 656, 15, 48, 48, 48, 450, 48),
    Def(kIdBack, 716, 15, 48, 48, 96, 450, 48),    Def(kIdHide, 9, 352, 96, 36, 144, 450, 36),
    Def(kIdPhoto, 9, 394, 96, 36, 240, 450, 36),   Def(kIdDefault, 9, 436, 96, 36, 336, 450, 36),
    Def(kIdText, 1112, 672, 100, 40, 432, 450, 40)};
// The message window switch: on and off looks.
constexpr ButtonDef kWindowDefs[2] = {Def(kIdWindow, 1229, 679, 40, 32, 572, 450, 32),
                                      Def(kIdWindow, 1229, 679, 40, 32, 532, 450, 32)};

// Slot k's button stands 80 pixels below slot k - 1, starting at y 131. Slots in use take their
// look from x 104k, unused ones 312 further right, so unused slot 2 starts at x 520.
ButtonDef SlotDef(int k, bool inUse) {
    return Def(kIdFirstSlot + k, 1168, 131 + 80 * k, 104, 72, (inUse ? 0 : 312) + 104 * k, 610, 72);
}
// The same looks serve every row: source x steps 26 per column at y 550.
ButtonDef StepDef(int row, int column) {
    return Def(kStepIds[row][column], kStepColumnX[column], kRowY[row], 26, 25, 26 * column, 550,
               25);
}

// The row and column of a stepping button id; false for other ids.
bool FindStep(int id, int& row, int& column) {
    // Row and column end out of range when nothing matches; callers use them only when true is
    // returned.
    for (row = 0; row < kRowCount; ++row)
        for (column = 0; column < 4; ++column)
            if (kStepIds[row][column] == id) return true;
    return false;
}

// Keys for the hint table. Ids 7 to 30 map by (id - 7) % 6 onto six names, so ids 7 and 13 both
// give the first; ids below 1 give an empty key.
const char* HintKey(int id) {
    static const char* const kFixed[] = {"",        "kgvExit",  "kgvTitle",  "kgvBack",
                                         "kgvHide", "kgvPhoto", "kgvDefault"};
    static const char* const kRows[] = {"kgvSize",    "kgvPosture",    "kgvClothes",
                                        "kgvEmotion", "kgvBackground", "kgvFace"};
    if (id >= 1 && id <= 6) return kFixed[id];
    if (id >= 7 && id <= 30) return kRows[(id - 7) % 6];
    if (id == kIdText) return "kgvText";
    if (id == kIdWindow) return "kgvMesWindow";
    if (id >= kIdFirstSlot) return "kgvChar";
    return "";
}

void FreeHeld(CTessera& game, std::vector<HeldSprite>& list) {
    // Also empties the list, so later builds push fresh entries.
    for (HeldSprite& h : list) game.FreeSprite(h.slot, h.layer);
    list.clear();
}

// Keeps an index within 0 to count - 1, and at 0 when count is 0 or less: Clamp(12, 10) is 9 and
// Clamp(-3, 0) is 0.
int Clamp(int value, int count) {
    return std::clamp(value, 0, std::max(count - 1, 0));
}

// The text split at its line feeds into the three lines (carriage returns dropped).
void SplitLines(const std::string& text, std::string (&lines)[kMaxLines]) {
    size_t pos = 0;
    for (std::string& line : lines) {
        // pos passes the end only after the last line feed is used, so lines beyond the text are
        // emptied and text past the third line is dropped. "a\nb" fills "a", "b" and "".
        if (pos > text.size()) {
            line.clear();
            continue;
        }
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
    }
}

}  // namespace

// Whether the text fits the window: at most three lines of at most 56 bytes each.
bool IsKGViewMessageValid(const std::string& text) {
    // Only the first 255 bytes count, as EditKGViewMessage keeps no more.
    const std::string shown = text.substr(0, kMaxDialogBytes);
    int lines = 0;
    // Going up to the size means an empty text, or one ending in a line feed, still counts a final
    // empty line: "x\n" is two lines.
    for (size_t pos = 0; pos <= shown.size();) {
        size_t end = shown.find('\n', pos);
        if (end == std::string::npos) end = shown.size();
        size_t length = end - pos;
        // A carriage return before the feed does not count toward the 56 bytes.
        if (length > 0 && shown[end - 1] == '\r') --length;
        if (++lines > kMaxLines || length > kMaxLineBytes) return false;
        pos = end + 1;
    }
    return true;
}

void CTessera::SetupKGViewButtons() {
    KGViewLocals& v = m_kgView;
    // The context is pushed only when it is not already on top, so calling again, as the Shift
    // reset does, refills the same context instead of stacking another.
    if (std::string(m_buttons.Top().name) != kKGViewContext) m_buttons.Push(kKGViewContext);
    m_buttons.ClearButtons();
    m_buttons.SetEnabled(true);
    for (const ButtonDef& def : kFixedDefs) m_buttons.Add(&def);
    for (int k = 0; k < kSlotCount; ++k) {
        const ButtonDef def = SlotDef(k, v.slots[k].inUse);
        m_buttons.Add(&def);
    }
    for (int row = 0; row < kRowCount; ++row)
        for (int column = 0; column < 4; ++column) {
            const ButtonDef def = StepDef(row, column);
            m_buttons.Add(&def);
        }
    m_buttons.Add(&kWindowDefs[v.window ? 1 : 0]);
}

// Every slot as default, the first slot current, the first background, speaker and face.
void CTessera::ResetKGView() {
    KGViewLocals& v = m_kgView;
    for (CharaSlot& s : v.slots) s = CharaSlot();
    // order lists slots from bottom to top for drawing.
    for (int k = 0; k < kSlotCount; ++k) v.order[k] = k;
    v.current = 0;
    v.background = 0;
    v.face = 0;
    v.speaker = 0;
    const KGViewConf& conf = KGViewTables();
    v.name = conf.names.empty() ? "" : conf.names[0];
    v.text.clear();
    for (std::string& line : v.lines) line.clear();
}

void CTessera::LoadKGViewSlot(int k) {
    CharaSlot& s = m_kgView.slots[k];
    // Character k's texture slot is kFirstViewerCharaSlot + k. texture stays -1 when the table has
    // no picture for the choice or the load fails, and PlaceKGViewSlots then treats the slot as
    // unused.
    const std::string* name = KGViewTables().Picture(k, s.size, s.clothes, s.expression);
    s.texture = -1;
    if (name && LoadChip(name->c_str(), kFirstViewerCharaSlot + k, "kg.fpk"))
        s.texture = kFirstViewerCharaSlot + k;
}

void CTessera::LoadKGViewFace() {
    const KGViewConf& conf = KGViewTables();
    const KGViewLocals& v = m_kgView;
    // A face index at or past the speaker's count loads nothing and leaves kFaceSlot as it was.
    if (v.face < conf.FaceCount(v.speaker))
        LoadChip(conf.faces[v.speaker][v.face].c_str(), kFaceSlot, "fcg.fpk");
}

void CTessera::LoadKGViewBackground() {
    const KGViewConf& conf = KGViewTables();
    const int b = m_kgView.background;
    // An index outside the list leaves the current background.
    if (b >= 0 && b < static_cast<int>(conf.backgrounds.size()))
        LoadBackgroundImage(conf.backgrounds[b].c_str(), "cg.fpk");
}

// One sprite per slot in layer 0, taken bottom to top so that the last is drawn on top.
void CTessera::PlaceKGViewSlots() {
    KGViewLocals& v = m_kgView;
    // Rendering must be idle before the sprites are released and allocated again.
    WaitRenderIdle();
    for (HeldSprite& h : v.slotSprites) ReleaseSprite(h);
    for (int k : v.order) {
        const CharaSlot& s = v.slots[k];
        HeldSprite& h = v.slotSprites[k];
        h = {AllocSprite(0, 0), 0};
        // Unused or unloaded slots still get a sprite, with colour and alpha 0, so every slot
        // holds one.
        if (!s.inUse || s.texture < 0) {
            SetSprite(0, h.slot, kFirstViewerCharaSlot + k, 0, 0, nullptr);
            SetSpriteColor(0, h.slot, 0, 0, 0, 0);
            continue;
        }
        const CDD9Texture& picture = m_textures[s.texture];
        // (x, y) is the picture's bottom centre: a 400-by-600 picture at (640, 720) starts at
        // (440, 120).
        SetSprite(0, h.slot, s.texture, s.x - picture.m_width / 2, s.y - picture.m_height, nullptr);
        // While the panel shows, slots other than the current one get tint 128; hiding the panel
        // re-places them without it.
        if (v.panel && k != v.current) {
            if (SpriteSlot* sprite = GetSprite(0, h.slot)) sprite->tintFrom = 128;
        }
    }
}

// The panel, the current-slot marker and the five index displays (panel on), or nothing.
void CTessera::BuildKGViewPanel() {
    KGViewLocals& v = m_kgView;
    FreeHeld(*this, v.panelSprites);
    if (!v.panel) return;
    auto picture = [&](int x, int y, const RECT* source, int slot) {
        HeldSprite h{AllocSprite(1, 0), 1};
        SetSprite(1, h.slot, slot, x, y, source);
        v.panelSprites.push_back(h);
    };
    picture(0, 0, nullptr, kScreenSheet2Slot);
    // Marker height per slot, matching the slot buttons' rows.
    static constexpr int kMarkerY[kSlotCount] = {131, 212, 291};
    const RECT marker{672, 716, 780, 792};
    picture(1168, kMarkerY[v.current], &marker, kScreenChipSlot);
    const CharaSlot& s = v.slots[v.current];
    const int values[kRowCount] = {s.size, s.clothes, s.expression, v.background, v.face};
    for (int row = 0; row < kRowCount; ++row) {
        // The shown index is one-based and at most 999. Digits are drawn right to left from x 210,
        // 17 apart, so 12 puts 2 at 210 and 1 at 193; 0 still draws one digit.
        int number = std::clamp(values[row] + 1, 0, 999);
        int x = 210;
        do {
            const int d = number % 10;
            const RECT digit{365 + 18 * d, 170, 383 + 18 * d, 194};
            picture(x, kRowY[row] - 1, &digit, kScreenChipSlot);
            x -= 17;
            number /= 10;
        } while (number > 0);
    }
}

void CTessera::ShowKGViewHint(int id) {
    KGViewLocals& v = m_kgView;
    // Hints are released at every hover change and shown again only with the panel on and a table
    // loaded; id -1 only clears them.
    for (HeldSprite& h : v.hints) ReleaseSprite(h);
    if (id < 0 || !v.panel || !v.hintTable) return;
    const std::string text = v.hintTable->Get(HintKey(id));
    const HintLines split = SplitHintLines(text);
    const std::string* lines[2] = {&split.first, &split.second};
    for (int i = 0; i < 2; ++i) {
        HeldSprite& h = v.hints[i];
        h = {ShowHintLine(*this, 835, 24 + 20 * i, *lines[i]), 1};
        if (SpriteSlot* sprite = GetSprite(1, h.slot)) {
            sprite->blend = 1;  // outlined in the colour of the source's left, top and right
            sprite->sourceFrom = {255, 255, 255, 0};
        }
    }
}

void CTessera::BuildKGViewWindow() {
    KGViewLocals& v = m_kgView;
    FreeHeld(*this, v.windowSprites);
    if (!v.window) return;
    auto picture = [&](int x, int y, int slot, const RECT* source) {
        HeldSprite h{AllocSprite(1, 0), 1};
        SetSprite(1, h.slot, slot, x, y, source);
        v.windowSprites.push_back(h);
        return h.slot;
    };
    // Window opacity in percent becomes 0 to 256 and is clamped to 255 below: 50 gives 128, and
    // 100 gives 256, shown as 255.
    const int alpha = m_sysData.windowOpacity * 256 / 100;
    const RECT left{0, 0, 1024, 166}, right{700, 246, 956, 412};
    // The frame has two pieces: 1024 pixels from the sheet's left, then 256 more from (700, 246),
    // together covering the 1280-pixel width.
    for (auto [x, source] : {std::pair{0, &left}, {1024, &right}}) {
        const int slot = picture(x, 554, kScreenChipSlot, source);
        SetSpriteColor(1, slot, 243, 174, 54, std::clamp(alpha, 0, 255));
        if (SpriteSlot* sprite = GetSprite(1, slot)) sprite->tintFrom = 255;
    }
    picture(0, 486, kFaceSlot, nullptr);
    const RECT plate{700, 200, 980, 236};
    picture(185, 518, kScreenChipSlot, &plate);
    auto text = [&](int x, int y, const std::string& s) {
        HeldSprite h{AllocSprite(1, 0), 1};
        SetTextSprite(1, h.slot, 2, x, y, s.c_str());
        if (SpriteSlot* sprite = GetSprite(1, h.slot)) {
            sprite->blend = 1;
            sprite->sourceFrom = {56, 11, 11, 0};
        }
        v.windowSprites.push_back(h);
    };
    // The name is centred on x 325 at 7 pixels per byte.
    text(325 - 7 * static_cast<int>(v.name.size()), 522, v.name);
    for (int i = 0; i < kMaxLines; ++i) text(247, 571 + 40 * i, v.lines[i]);
}

// Pictures, panel and window of the whole screen, after a reset or a change of several parts.
void CTessera::RebuildKGView() {
    // All textures load before placing, because placement reads their new sizes.
    for (int k = 0; k < kSlotCount; ++k) LoadKGViewSlot(k);
    LoadKGViewBackground();
    LoadKGViewFace();
    PlaceKGViewSlots();
    BuildKGViewPanel();
    BuildKGViewWindow();
}

void CTessera::FreeKGViewSprites() {
    KGViewLocals& v = m_kgView;
    for (HeldSprite& h : v.slotSprites) ReleaseSprite(h);
    FreeHeld(*this, v.panelSprites);
    FreeHeld(*this, v.windowSprites);
    for (HeldSprite& h : v.hints) ReleaseSprite(h);
    ReleaseSprite(v.watermark);
}

void CTessera::LeaveKGView() {
    WaitRenderIdle();
    // The context is popped only when it is on top; a failed set-up leaves through here without
    // having pushed it.
    if (std::string(m_buttons.Top().name) == kKGViewContext) m_buttons.Pop();
    FreeKGViewSprites();
    for (int slot :
         {kScreenChipSlot, kScreenSheet2Slot, kFirstViewerCharaSlot, kFirstViewerCharaSlot + 1,
          kFirstViewerCharaSlot + 2, kFaceSlot, kWatermarkSlot})
        m_textures[slot].Release();
    // The tables' backgrounds and faces are emptied and the hint table freed.
    KGViewTables().backgrounds.clear();
    KGViewTables().faces.clear();
    m_kgView.hintTable.reset();
}

// The panel, its hints and markers off, the buttons disabled.
void CTessera::HideKGViewPanel() {
    KGViewLocals& v = m_kgView;
    v.panel = false;
    for (HeldSprite& h : v.hints) ReleaseSprite(h);
    BuildKGViewPanel();
    PlaceKGViewSlots();
    m_buttons.SetEnabled(false);
}

void CTessera::ShowKGViewPanel() {
    m_kgView.panel = true;
    BuildKGViewPanel();
    PlaceKGViewSlots();
    m_buttons.SetEnabled(true);
}

// A stepping button: the level's index moves and is clamped, the lower levels follow.
void CTessera::StepKGView(int row, int amount) {
    KGViewLocals& v = m_kgView;
    const KGViewConf& conf = KGViewTables();
    CharaSlot& s = v.slots[v.current];
    const int k = v.current;
    switch (row) {
        case kRowSize:
        case kRowClothes:
        case kRowExpression:
            // Character rows do nothing for a slot that is not in use.
            if (!s.inUse) return;
            if (row == kRowSize) s.size = Clamp(s.size + amount, conf.SizeCount(k));
            if (row == kRowClothes)
                s.clothes = Clamp(s.clothes + amount, conf.ClothesCount(k, s.size));
            if (row == kRowExpression)
                s.expression =
                    Clamp(s.expression + amount, conf.ExpressionCount(k, s.size, s.clothes));
            // After any of the three rows, the lower levels are clamped to the counts of the new
            // choice, since changing size can shrink the clothes count, and changing clothes the
            // expression count.
            s.clothes = Clamp(s.clothes, conf.ClothesCount(k, s.size));
            s.expression = Clamp(s.expression, conf.ExpressionCount(k, s.size, s.clothes));
            LoadKGViewSlot(k);
            PlaceKGViewSlots();
            break;
        case kRowBackground:
            v.background = Clamp(v.background + amount, static_cast<int>(conf.backgrounds.size()));
            LoadKGViewBackground();
            break;
        // The face row, stepping within the current speaker's faces.
        default:
            v.face = Clamp(v.face + amount, conf.FaceCount(v.speaker));
            LoadKGViewFace();
            break;
    }
    BuildKGViewPanel();
}

// The message dialog until it is confirmed with a text that fits, or cancelled.
void CTessera::EditKGViewMessage() {
    KGViewLocals& v = m_kgView;
    const KGViewConf& conf = KGViewTables();
    platform::MessageEditFields fields;
    fields.names = conf.names;
    fields.selected = v.speaker;
    fields.text = v.text;
    // The dialog reopens with the entered text after an over-long entry; cancelling leaves
    // everything as it was.
    for (;;) {
        if (!platform::ShowMessageEditDialog("メッセージウィンドウの内容を編集"_sj, fields)) return;
        if (IsKGViewMessageValid(fields.text)) break;
        platform::MessageBoxA(m_mainWnd.GetHwnd(), "文字数がオーバーしています"_sj, "入力エラー"_sj,
                              platform::MB_OK | platform::MB_ICONHAND);
    }
    WaitRenderIdle();
    v.text = fields.text.substr(0, std::min<size_t>(kMaxDialogBytes, kMaxMessageBytes));
    SplitLines(v.text, v.lines);
    // The selected index is clamped to the name list; a new speaker resets the face to 0 and loads
    // it.
    const int speaker = std::clamp(fields.selected, 0, std::max(0, int(conf.names.size()) - 1));
    if (speaker != v.speaker) {
        v.speaker = speaker;
        v.name = conf.names.empty() ? "" : conf.names[speaker];
        v.face = 0;
        LoadKGViewFace();
    }
    BuildKGViewWindow();
    BuildKGViewPanel();
}

void CTessera::ChooseKGViewSlot(int k) {
    KGViewLocals& v = m_kgView;
    // Clicking the current slot toggles whether it is in use. Another slot becomes current, is put
    // in use and moves to the end of order so it is drawn on top, with the rest keeping their
    // order: {0, 1, 2} with 0 chosen gives {1, 2, 0}.
    if (k == v.current) {
        v.slots[k].inUse = !v.slots[k].inUse;
    } else {
        v.current = k;
        v.slots[k].inUse = true;
        std::stable_partition(std::begin(v.order), std::end(v.order),
                              [k](int slot) { return slot != k; });
    }
    // The button is replaced so it shows the in-use or unused look.
    m_buttons.Remove(kIdFirstSlot + k);
    const ButtonDef def = SlotDef(k, v.slots[k].inUse);
    m_buttons.Add(&def);
    BuildKGViewPanel();
    PlaceKGViewSlots();
}

void CTessera::SavePhoto() {
    // Nothing is saved when the capture fails.
    if (!CaptureThumbnail()) return;
    const std::string folder = platform::GetUserFolder(platform::UserFolder::Documents);
    if (folder.empty()) {
        platform::MessageBoxA(m_mainWnd.GetHwnd(), "ドキュメントフォルダを取得できませんでした"_sj,
                              "システムエラー"_sj, platform::MB_OK | platform::MB_ICONHAND);
        return;
    }
    platform::CreateDirectory(folder);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // The suggested file name comes from the local date and time.
    std::snprintf(name, sizeof name, "VARENTIO2_(%04d%02d%02d)_(%02d%02d%02d).png",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec);
    COpenFileName dialog;
    OPENFILENAMEA* ofn = dialog.GetOFN();
    dialog.SetFilter();
    dialog.SetDefExt();
    ofn->hwndOwner = m_mainWnd.GetHwnd();
    ofn->lpstrInitialDir = folder.c_str();
    // The name is written into the dialog's file buffer, cut to its size.
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", name);
    if (!dialog.Show()) return;
    // The player may choose a folder that no start looks into: noted while the photo is written,
    // so that the next start removes what a kill leaves of it there.
    const platform::StagingNote note(platform::GetStagingNotesFolder(), ofn->lpstrFile);
    SaveScreenCapture(m_textures[kThumbnailSlot], ofn->lpstrFile);
}

void CTessera::KGViewStage() {
    int32_t& step = m_state.step[kStageKGView];
    KGViewLocals& v = m_kgView;
    switch (step) {
        case kKvSetup: {
            WaitRenderIdle();
            // Held sprites are made empty before anything is built.
            for (HeldSprite& h : v.slotSprites) h = HeldSprite();
            v.panelSprites.clear();
            v.windowSprites.clear();
            v.hints[0] = v.hints[1] = v.watermark = HeldSprite();
            // A failed definition load shows an error and goes to the title, passing through
            // LeaveKGView.
            if (!LoadKGViewConf()) {
                ShowSystemError("定義ファイルの読み込みが失敗しました"_sj);
                step = kKvToTitle;
                break;
            }
            v.hintTable = std::make_unique<CStringTable>();
            v.hintTable->Load(ReadHintText());
            LoadChip("kgbase.kg", kScreenSheet2Slot, nullptr);
            LoadChip("kgchip.kg", kScreenChipSlot, nullptr);
            LoadChip("kgwatermark.kg", kWatermarkSlot, nullptr);
            v.hoveredId = -1;
            v.panel = true;
            v.window = false;
            ResetKGView();
            RebuildKGView();
            ShowDrawList1(true);
            SetupKGViewButtons();
            PlayBGM(kBgmViewer);
            PlaySystemVoice(kVoiceEventViewer);
            m_renderSuspended = false;
            step = kKvInput;
            break;
        }

        case kKvInput:
            KGViewInput();
            break;

        case kKvDrag: {
            // Releasing the left button ends the drag.
            if (!IsKeyDown(kInputLeftButton)) {
                step = kKvInput;
                break;
            }
            CharaSlot& s = v.slots[v.current];
            const int w = s.texture >= 0 ? m_textures[s.texture].m_width : 0;
            const int h = s.texture >= 0 ? m_textures[s.texture].m_height : 0;
            // The slot follows the mouse's travel since the press. x may range from -w/2 to 1280 +
            // w/2, letting the picture leave sideways until one edge touches the screen's; y from
            // 720 to 720 + h keeps its bottom at or below the screen's bottom.
            s.x = std::clamp(v.dragX + m_mouseX - v.dragMouseX, -w / 2, kScreenWidth + w / 2);
            s.y = std::clamp(v.dragY + m_mouseY - v.dragMouseY, kScreenHeight, kScreenHeight + h);
            PlaceKGViewSlots();
            break;
        }

        // The panel was hidden and the watermark placed on the previous tick; after the save or a
        // cancel, the watermark goes and the panel returns.
        case kKvPhoto:
            WaitRenderIdle();
            SavePhoto();
            ReleaseSprite(v.watermark);
            ShowKGViewPanel();
            step = kKvInput;
            break;

        case kKvPanelHidden:
            // Releasing the right button brings the panel back.
            if (IsKeyReleased(kInputRightButton)) {
                ShowKGViewPanel();
                step = kKvInput;
            }
            break;

        case kKvTitleAnswer:
            // 1 leaves for the title; any other answer returns to input.
            step = g_queryAnswer == 1 ? kKvToTitle : kKvInput;
            break;

        case kKvToTitle:
            LeaveKGView();
            PopStage();
            step = kKvSetup;
            // The title starts from its first step.
            m_state.step[kStageTitle] = 0;
            SetStage(kStageTitle);
            // A running BGM fade gets -1 as its pending value instead of an immediate stop.
            if (g_bgmFade.fading)
                g_bgmFade.pending = -1;
            else
                StopBGM();
            m_state.display.bgm = -1;
            break;

        case kKvBack:
            LeaveKGView();
            // Back to the stage below, which is left to draw again.
            m_renderSuspended = true;
            PopStage();
            step = kKvSetup;
            break;

        default:
            break;
    }
}

void CTessera::KGViewInput() {
    int32_t& step = m_state.step[kStageKGView];
    KGViewLocals& v = m_kgView;
    int id = UpdateButtons();
    const int hovered = m_buttons.GetHoveredId();
    // The hint is rebuilt only when the hovered id changes, not every tick.
    if (hovered != v.hoveredId) {
        v.hoveredId = hovered;
        ShowKGViewHint(hovered);
    }
    // Releasing the right button acts as the hide button.
    if (IsKeyReleased(kInputRightButton)) id = kIdHide;
    int row = 0, column = 0;
    if (id == kIdExit) {
        PlaySysSE(0);
        RequestQuit(false);
    } else if (id == kIdTitle) {
        PlaySysSE(0);
        // When noConfirm is set for this kind, the question is skipped.
        if (m_sysData.noConfirm[kTitleConfirmKind]) {
            step = kKvToTitle;
        } else {
            step = kKvTitleAnswer;
            OpenQuery(0, kTitleConfirmKind);
        }
    } else if (id == kIdBack) {
        PlaySysSE(0);
        step = kKvBack;
    } else if (id == kIdHide) {
        HideKGViewPanel();
        step = kKvPanelHidden;
    } else if (id == kIdPhoto) {
        WaitRenderIdle();
        HideKGViewPanel();
        // A layer-1 watermark over the whole screen from (0, 0); the photo step releases it.
        v.watermark = {AllocSprite(1, 0), 1};
        SetSprite(1, v.watermark.slot, kWatermarkSlot, 0, 0, nullptr);
        step = kKvPhoto;
    } else if (id == kIdDefault) {
        WaitRenderIdle();
        const uint8_t* keys = platform::input::KeyState();
        if ((keys[0x2A] | keys[0x36]) & 0x80) {  // either Shift key
            // With Shift, the whole view resets and the buttons are rebuilt; without it, only the
            // current slot returns to default and its button to the unused look.
            ResetKGView();
            SetupKGViewButtons();
        } else {
            v.slots[v.current] = CharaSlot();
            m_buttons.Remove(kIdFirstSlot + v.current);
            const ButtonDef def = SlotDef(v.current, false);
            m_buttons.Add(&def);
        }
        RebuildKGView();
    } else if (FindStep(id, row, column)) {
        StepKGView(row, kStepAmounts[column]);
    } else if (id == kIdText) {
        EditKGViewMessage();
    } else if (id == kIdWindow) {
        v.window = !v.window;
        BuildKGViewWindow();
        BuildKGViewPanel();
        m_buttons.Remove(kIdWindow);
        m_buttons.Add(&kWindowDefs[v.window ? 1 : 0]);
    } else if (id >= kIdFirstSlot && id < kIdFirstSlot + kSlotCount) {
        ChooseKGViewSlot(id - kIdFirstSlot);
    } else if (id < 0 && hovered < 0 && v.panel && v.slots[v.current].inUse &&
               IsKeyTriggered(kInputLeftButton)) {
        v.dragMouseX = m_mouseX;
        v.dragMouseY = m_mouseY;
        v.dragX = v.slots[v.current].x;
        v.dragY = v.slots[v.current].y;
        step = kKvDrag;
    }
}
