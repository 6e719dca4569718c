/*
 * Runs the application. Init stores the instance and takes a lock file named after m_mutexName.
 * RunLoop then alternates one pump step with OnIdle until m_quit is set, and Exit drops both
 * locks. The blocking pump ends on WM_QUIT or on an error from GetMessage; the polling pump ends
 * only on WM_QUIT. Registered modeless dialogs see messages before normal dispatch. LockFolder can
 * take a second, per-folder lock later, and m_skipMutex bypasses both lock steps.
 */
#include "engine/CApp.h"

#include <cstdio>

#include "engine/Cp932Literal.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

using namespace platform;

CApp::CApp() {
    // These are the name shown in the boxes and the name the lock files are built from. A derived
    // class can replace both before Init.
    std::snprintf(m_appName, sizeof(m_appName), "%s", "BriskenDefaultAPP");
    std::snprintf(m_mutexName, sizeof(m_mutexName), "%s", "BriskenDefaultMutex");
}

CApp::~CApp() = default;

HINSTANCE CApp::GetInstance() {
    return m_hInstance;
}

int CApp::RunLoop(bool (CApp::*pump)(), HINSTANCE instance, HINSTANCE previous,
                  const char* commandLine, int showCommand) {
    // A failed Init returns -1 without entering the loop or calling Exit.
    if (!Init(instance, previous, commandLine, showCommand)) {
        return -1;
    }
    while (!m_quit) {
        (this->*pump)();
        OnIdle();
    }
    return Exit();
}

int CApp::RunMessageLoop(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                         int showCommand) {
    return RunLoop(&CApp::PumpMessage, instance, previous, commandLine, showCommand);
}

int CApp::RunPeekLoop(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                      int showCommand) {
    return RunLoop(&CApp::PeekAndPump, instance, previous, commandLine, showCommand);
}

bool CApp::Init(HINSTANCE instance, HINSTANCE /*previous*/, const char* /*commandLine*/,
                int /*showCommand*/) {
    m_hInstance = instance;
    if (m_skipMutex) {
        return true;
    }
    bool alreadyRunning = false;
    const std::string lockPath = InstanceLockPath(m_mutexName);
    InstanceLock::Failure failure;
    m_hMutex = InstanceLock::CreateAt(lockPath, &alreadyRunning, &failure);
    // A null lock means the file could neither be made nor used. failure says which, and that
    // choice picks the box's wording.
    if (m_hMutex == nullptr) {
        ShowLockUnusable(lockPath, failure);
        return false;
    }
    if (alreadyRunning) {
        ShowAlreadyRunning();
        // This instance drops the handle it opened; the running instance keeps its own lock.
        m_hMutex.reset();
        return false;
    }
    return true;
}

bool CApp::LockFolder(const std::string& folder) {
    if (m_skipMutex) {
        return true;
    }
    bool alreadyRunning = false;
    // No failure record is asked for here. A lock that cannot be made leaves m_folderLock null,
    // and the call still returns true.
    m_folderLock = InstanceLock::CreateAt(folder + "/" + m_mutexName + ".lock", &alreadyRunning);
    if (alreadyRunning) {
        ShowAlreadyRunning();
        m_folderLock.reset();
        return false;
    }
    return true;
}

void CApp::ShowAlreadyRunning() const {
    char text[512];
    std::snprintf(text, sizeof(text), "%s\nは既に実行されています\n複数起動することはできません"_sj,
                  m_appName);
    MessageBoxA(nullptr, text, "多重起動エラー"_sj, MB_ICONHAND | MB_SETFOREGROUND);
}

void CApp::ShowLockUnusable(const std::string& lockPath,
                            const InstanceLock::Failure& failure) const {
    // The file stays after its process, so an entry under its name that cannot be opened would
    // keep every later start out: the box names it, so that it can be removed. A file that
    // opens and cannot be locked, or none that can be made, is not cured that way.
    const std::string path = HostPathToGame(lockPath);
    const std::string text =
        failure.IsUnopenableEntry()
            ? std::string("多重起動の確認用ファイルが開けません\n"_sj) + path +
                  "\nこのファイルを削除してから起動してください"_sj
            : std::string("多重起動の確認用ファイルが作成できません\n"_sj) + path;
    MessageBoxA(nullptr, text.c_str(), "システムエラー"_sj, MB_ICONHAND | MB_SETFOREGROUND);
}

int CApp::Exit() {
    m_hMutex.reset();
    m_folderLock.reset();
    return 0;
}

bool CApp::PumpMessage() {
    MSG msg;
    const int result = GetMessage(&msg, nullptr, 0, 0);
    // GetMessage returns 0 for WM_QUIT and -1 on error, and both end the loop.
    if (result == 0 || result == -1) {
        m_quit = true;
        return false;
    }
    // Each registered dialog is tried in turn, whatever window the message is addressed to. The
    // first dialog that takes the message ends the step.
    for (HWND dialog : m_dialogs) {
        if (IsDialogMessageA(dialog, &msg)) {
            return true;
        }
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

bool CApp::PeekAndPump() {
    MSG msg;
    // Returns false at once when nothing is waiting, so the loop reaches OnIdle without blocking.
    if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        return false;
    }
    if (msg.message == WM_QUIT) {
        m_quit = true;
        return true;
    }
    for (HWND dialog : m_dialogs) {
        // Only the dialog the message is addressed to is offered it. A message that dialog does
        // not take goes on to normal translation and dispatch.
        if (dialog == msg.hwnd) {
            if (IsDialogMessageA(dialog, &msg)) {
                return true;
            }
            break;
        }
    }
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    return true;
}

void CApp::OnIdle() {}
