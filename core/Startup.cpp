// Start-up: every step in its order, each failure with its own message.
#include <climits>
#include <cstring>
#include <iterator>

#include "core/AddonArchives.h"
#include "core/CTessera.h"
#include "core/CrashDump.h"
#include "core/ErrorBox.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "platform/Cursor.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/StagedFile.h"
#include "platform/StagingNote.h"
#include "platform/Text.h"
#include "platform/Time.h"
#include "platform/Timer.h"
#include "platform/Window.h"
#include "screens/CGTable.h"
#include "screens/SpecialScene.h"
#include "script/Calendar.h"

using namespace platform;

namespace {

constexpr uint32_t kTickMs = 16;

// Back-buffer formats tried for the 1280 x 720 mode, in order; hicolor starts at the third.
constexpr D3DFORMAT kBackBufferFormats[] = {D3DFMT_X8R8G8B8, D3DFMT_R8G8B8,   D3DFMT_X1R5G5B5,
                                            D3DFMT_R5G6B5,   D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};

bool SameGuid(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The special-scene table: the base file, then each found add-on's on top, so add-ons extend
// and override it.
void LoadSpecialScenes(const int32_t (&addonFound)[kAddonItemCount]) {
    constexpr char kEntry[] = "specialscene.txt";
    CQnString text;
    if (text.LoadFromArchive(kEntry, "data.fpk")) {
        SST::Reset();
        SST::Parse(text.GetString());
    }
    for (int n = 0; n < kAddonItemCount; ++n) {
        if (addonFound[n] != 1 || !text.LoadFromArchive(kEntry, g_addonArchivePaths[n])) continue;
        if (!SST::IsInitialised()) SST::Reset();
        SST::Parse(text.GetString());
    }
}

}  // namespace

bool CTessera::Init(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                    int showCommand) {
    // The game's error boxes are real message boxes, over the main window once it exists.
    SetErrorBoxHandler([this](const char* text, const char* caption) {
        if (std::strcmp(caption, kSystemErrorCaption) == 0) {
            HWND owner = m_mainWnd.GetHwnd();
            if (owner && IsWindow(owner))
                m_mainWnd.MessageBox(text, caption, MB_ICONHAND | MB_SETFOREGROUND);
            else
                MessageBoxA(nullptr, text, caption, MB_ICONHAND | MB_SETFOREGROUND);
        } else {
            const UINT icon =
                std::strcmp(caption, kWarningCaption) == 0 ? MB_ICONEXCLAMATION : MB_ICONHAND;
            MessageBoxA(nullptr, text, caption, icon | MB_SYSTEMMODAL);
        }
    });
    SetActiveReplaceMap(&m_replaceMap);
    m_ownsErrorBox = true;

    if (!CApp::Init(instance, previous, commandLine, showCommand)) return false;
    g_quitRequested = false;

    if (!CD3D9::CheckD3DXVersion() &&
        MessageBoxA(nullptr,
                    "対応しないDirectXのバージョンです\n添付または最新のDirectXランタイムを"
                    "インストールしてください"_sj,
                    "DirectXランタイムエラー"_sj,
                    MB_OKCANCEL | MB_ICONHAND | MB_SETFOREGROUND) == IDOK)
        return false;

    // A program started by its path stands where its caller stood (a terminal in the home folder,
    // a launcher, a link in ~/bin), not in its own folder as on the desktop it was made for.
    // Where that folder holds no data, it starts as from its own folder.
    if (!FileExists("data.fpk")) SetCurrentDirectory(HostPathToGame(GetProgramDirectory()));
    m_cursorIndex = 0;
    for (HCURSOR& cursor : m_cursors) cursor = LoadCursorFromFileA("normal.cur");
    // Desktop composition cannot be asked about on the Linux desktops.
    m_dwmComposition = false;

    if (!LoadDataDefinition()) {
        ShowSystemError("データ定義ファイルの読み込みが失敗しました"_sj);
        return false;
    }
    if (!InitAppPaths()) {
        ShowSystemError("アプリケーション初期化が失敗"_sj);
        return false;
    }
    // Two programs on one save folder overwrite each other's saves, also when their runtime
    // folders, where the named lock lives, differ. Taken before anything there is touched.
    if (!LockFolder(ResolvePath(m_settings.saveFolder.GetString()))) return false;
    LoadSystemIni();
    ScanPatchArchives(m_settings.addonFound);
    m_replaceMap.Clear();
    m_replaceMap.LoadAllReplaceLists();
    m_voiceDivision.LoadVoiceDivision();
    LoadSpecialScenes(m_settings.addonFound);

    m_sessionStart = timeGetTime();
    SeedRandom(timeGetTime());
    // What a kill or a power cut left half-written in the folders this program writes to: the
    // save and install folders, the configuration folder (the ini copy), the Documents folder
    // and the desktop (a photo, the crash report), and those noted while a photo went elsewhere.
    // Only names of its own are removed: these folders are the player's.
    for (const std::string& folder :
         {std::string(m_settings.saveFolder.GetString()),
          std::string(m_settings.installFolder.GetString()), GetProgramConfigFolder(),
          GetUserFolder(UserFolder::Documents), GetUserFolder(UserFolder::Desktop)})
        if (!folder.empty()) RemoveStaleStagedFiles(folder);
    RemoveStaleStagingNotes(GetStagingNotesFolder());
    LoadSystemData();
    KeepSystemData();
    FollowSaveRings();
    SaveSystemData();
    if (!LoadFileTables()) {
        ShowSystemError("ファイルテーブルが読み込めませんでした"_sj);
        return false;
    }

    if (!m_mainWnd.Create(instance, m_settings.screenWidth, m_settings.screenHeight)) {
        ShowSystemError("メインウィンドウが作成できませんでした"_sj);
        return false;
    }
    KeepCrashBoxOver(m_mainWnd.GetHwnd());
    // A desktop too small for the window, frame included, shrinks it: in height as much as in
    // width (a panel and the caption take height), either leaves part of the screen unseen.
    RECT client;
    m_mainWnd.GetClientRect(&client);
    const bool shrunk = client.right - client.left != m_settings.screenWidth ||
                        client.bottom - client.top != m_settings.screenHeight;
    if (shrunk && m_sysData.scaleMode == 0) {
        m_mainWnd.MessageBox(
            "画面解像度が足りないためにスケールモードに変更します。ウィンドウモードに変更すると"
            "動作がおかしくなる可能性があります"_sj,
            "警告"_sj, MB_OK);
        m_sysData.scaleMode = 1;
    }
    m_mainWnd.m_moveLimit = m_settings.movelimit;
    m_mainWnd.ShowWindow(SW_SHOWDEFAULT);
    m_mainWnd.UpdateWindow();
    m_mainWnd.SetActiveWindow();
    m_mainWnd.SetForegroundWindow();
    MakeCGTable(*this);  // a bad or missing CG.DEF leaves the gallery empty; start-up goes on

    if (!InitGraphics()) {
        ShowSystemError("グラフィックの初期化が失敗しました"_sj);
        return false;
    }
    if (!m_dsound.Create(m_mainWnd.GetHwnd(), !m_settings.dsemu)) {
        ShowSystemError("サウンドの初期化が失敗しました"_sj);
        return false;
    }

    const bool mouseReady = m_mouse.Init(m_mainWnd.GetHwnd());
    if (!m_keyboard.Init(m_mainWnd.GetHwnd())) {
        m_mainWnd.MessageBox("キーボードの初期化が失敗しました"_sj, kSystemErrorCaption,
                             MB_ICONHAND | MB_SETFOREGROUND);
        ShowSystemError("入力の初期化が失敗しました"_sj);
        return false;
    }
    if (m_touch.init() != 0 && !mouseReady) {
        ShowSystemError("マウスの初期化が失敗しました"_sj);
        ShowSystemError("入力の初期化が失敗しました"_sj);
        return false;
    }
    m_touch.SetWindow(m_mainWnd.GetHwnd());
    m_touch.RegisterWindow();
    m_gestures.SetTouchSource(&m_touch);
    m_inputNow = m_inputPrev = 0;

    LoadKeyBindings();
    m_script.SetArchive();
    LoadBulletDefs();  // without them the bullets show nothing; start-up goes on
    m_frameCount = 0;
    m_timerId =
        timeSetEvent(kTickMs, kTickMs, &m_tickEvent, 0, TIME_PERIODIC | TIME_CALLBACK_EVENT_SET);
    StartTweetPosting();
    ResetGameState();
    return true;
}

bool CTessera::InitGraphics() {
    Settings& s = m_settings;
    m_d3d.SetWindow(m_mainWnd.GetHwnd());
    m_d3d.m_reference = s.ddemu != 0;
    m_d3d.m_singleTexture = s.singletex != 0;
    m_d3d.m_singleLayer = s.singlelayer != 0;
    m_d3d.m_managedPool = s.pool != 0;

    s.modeAvailable[0] = s.modeAvailable[1] = 0;
    s.windowAdapter = s.windowFormat = s.fullAdapter = s.fullFormat = -1;

    // The adapter for one kind of mode among the enumerated ones: the ini adapter when its GUID
    // matches, else the first with the ini GUID, else the first that can run that mode.
    auto chooseAdapter = [&](bool windowed) {
        const int count = static_cast<int>(m_d3d.m_adapters.size());
        auto usable = [&](int i) {
            const CD3D9::_ADAPTER_INFO& a = m_d3d.m_adapters[static_cast<size_t>(i)];
            return windowed ? a.windowed : a.fullScreen;
        };
        auto hasGuid = [&](int i) {
            return SameGuid(m_d3d.m_adapters[static_cast<size_t>(i)].identifier.DeviceIdentifier,
                            s.ddGuid);
        };
        if (s.adapter >= 0 && s.adapter < count && hasGuid(s.adapter) && usable(s.adapter))
            return s.adapter;
        if (s.guidGiven)
            for (int i = 0; i < count; ++i)
                if (hasGuid(i) && usable(i)) return i;
        for (int i = 0; i < count; ++i)
            if (usable(i)) return i;
        return -1;
    };
    const int first = s.hicolor ? 2 : 0;
    for (bool windowed : {true, false}) {
        for (int f = first; f < static_cast<int>(std::size(kBackBufferFormats)); ++f) {
            m_d3d.SetMode(s.screenWidth, s.screenHeight, kBackBufferFormats[f]);
            if (m_d3d.EnumerateAdapters() <= 0) continue;
            const int adapter = chooseAdapter(windowed);
            if (adapter < 0) continue;
            (windowed ? s.windowAdapter : s.fullAdapter) = adapter;
            (windowed ? s.windowFormat : s.fullFormat) = f;
            break;
        }
    }
    s.modeAvailable[0] = s.windowAdapter >= 0;
    s.modeAvailable[1] = s.fullAdapter >= 0;

    if (!s.modeAvailable[0] && !s.modeAvailable[1]) {
        MessageBoxA(nullptr, "使用できる画面モードがありません"_sj, "致命エラー"_sj,
                    MB_ICONHAND | MB_SETFOREGROUND);
        return false;
    }
    // The mode asked for in the ini file, or the other one when the player agrees.
    bool windowed = s.window != 0;
    if (!s.modeAvailable[windowed ? 0 : 1]) {
        const char* text = windowed ? "指定された画面モード「ウィンドウモード」では起動できません\n"
                                      "フルスクリーンになります"_sj
                                    : "指定された画面モード「フルスクリーン」では起動できません\n"
                                      "ウィンドウモードになります"_sj;
        if (MessageBoxA(nullptr, text, "画面モード指定エラー"_sj,
                        MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND) != IDOK)
            return false;
        windowed = !windowed;
    }

    const int format = windowed ? s.windowFormat : s.fullFormat;
    m_d3d.SetMode(s.screenWidth, s.screenHeight, kBackBufferFormats[format]);
    m_d3d.EnumerateAdapters();
    if (windowed) m_d3d.m_scaleFlags = m_sysData.scaleMode ? 1u : 0u;
    if (!m_d3d.CreateDevice(windowed ? s.windowAdapter : s.fullAdapter, windowed, 0)) return false;
    KeepCrashBoxOver(m_mainWnd.GetHwnd());  // the renderer may have made the window again
    if (!windowed) m_d3d.SetDialogBoxMode(true);

    m_surfaces[6].Create(&m_d3d, s.screenWidth, s.screenHeight, m_d3d.m_backBufferFormat, true);
    s.window = m_d3d.m_windowed ? 1 : 0;
    m_sysData.screenMode = !m_d3d.m_windowed ? 1 : (m_d3d.m_scaleFlags & 1) ? 2 : 0;
    // The software device always draws into the whole back buffer, the viewport asked for here.
    m_kgCache.SetDevice(&m_d3d);
    m_spChara.Load(&m_d3d);
    // No player check here: it would load the movie libraries, which the first movie loads.
    m_video.SetOwnerWindow(m_mainWnd.GetHwnd());
    return InitMessageWindow();
}

bool CTessera::InitMessageWindow() {
    if (!LoadChip("MesChip.kg", kMesChipSlot, nullptr)) {
        ShowSystemError("メッセージウィンドウが初期化できません"_sj);
        return false;
    }
    m_message = MessageState{};
    ResetMessageWindowLayout();
    for (int32_t& size : m_message.lineSize) size = kSizeMedium;
    for (StandingImageSlot& slot : m_standing) slot = StandingImageSlot{};
    char face[sizeof m_sysData.fontFace + 1] = {};
    std::memcpy(face, m_sysData.fontFace, sizeof m_sysData.fontFace);
    if (!CQnString(face).EqualNoCase(g_fontFace)) g_fontChangePending = true;
    // The screen is copied into these slots (effects, the yes/no query): only a render target
    // takes a copy of the back buffer, a texture of the managed pool would stay blank.
    const bool clamped = m_settings.economy || m_settings.singletex;
    for (int slot : {kEffectCaptureSlot, kEffectCapture2Slot}) {
        if (clamped)
            m_textures[slot].CreateClamped(&m_d3d, m_settings.screenWidth, m_settings.screenHeight,
                                           false, true, D3DFMT_UNKNOWN);
        else
            m_textures[slot].Create(&m_d3d, m_settings.screenWidth, m_settings.screenHeight, false,
                                    true, D3DFMT_UNKNOWN);
    }
    m_effect = EffectState{};
    m_calendarHud = CalendarHud{};
    m_backlog.entries.clear();
    m_backlog.cachedIndex = -1;
    m_drawList0.clear();
    m_drawList1.clear();
    for (SpriteSlot& sprite : m_layer0) sprite.used = 0;
    for (SpriteSlot& sprite : m_layer1) sprite.used = 0;
    m_buttons.PopToRoot();
    ShowMessageWindow(false);
    m_message.indicatorOn = 0;
    return true;
}
