// The application base: module instance, single-instance guard, message pumps (blocking and
// polling) and the quit flag. The game object derives from it.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "platform/Message.h"
#include "platform/SingleInstance.h"
#include "platform/WindowTypes.h"

class CApp {
public:
    CApp();
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    virtual HINSTANCE GetInstance();
    // Init (false → -1), then PumpMessage and OnIdle until the quit flag, then Exit.
    virtual int RunMessageLoop(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                               int showCommand);
    // The same with PeekAndPump.
    virtual int RunPeekLoop(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                            int showCommand);
    // Keeps the instance and takes the single-instance lock (a second instance is told so, and
    // so is a player whose lock file can neither be made nor opened).
    virtual bool Init(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
                      int showCommand);
    // Lets the locks go; 0.
    virtual int Exit();
    // Waits for one message; false (quit flag set) for WM_QUIT.
    virtual bool PumpMessage();
    // Takes one waiting message; false when there was none. WM_QUIT sets the quit flag.
    virtual bool PeekAndPump();
    virtual void OnIdle();

    // The single-instance lock once more, in a file of that folder (host path): one program
    // per folder, whichever runtime folder holds the named lock. False, after the
    // second-instance box, when another program holds it; a folder where the lock file cannot
    // be made stops nothing.
    bool LockFolder(const std::string& folder);

    bool IsQuitting() const { return m_quit; }
    // Modeless dialogs whose messages go to IsDialogMessageA first.
    void AddDialog(HWND dialog) { m_dialogs.push_back(dialog); }
    void RemoveDialog(HWND dialog) { m_dialogs.remove(dialog); }

protected:
    // Init, then the pump (virtual through the pointer) and OnIdle until quit, then Exit.
    int RunLoop(bool (CApp::*pump)(), HINSTANCE instance, HINSTANCE previous,
                const char* commandLine, int showCommand);
    void ShowAlreadyRunning() const;
    // The box for a lock file that cannot be had (host path), worded by why.
    void ShowLockUnusable(const std::string& lockPath,
                          const platform::InstanceLock::Failure& failure) const;

    HINSTANCE m_hInstance = nullptr;
    std::unique_ptr<platform::InstanceLock> m_hMutex;
    std::unique_ptr<platform::InstanceLock> m_folderLock;
    char m_appName[256];
    char m_mutexName[256];
    bool m_quit = false;
    bool m_skipMutex = false;
    std::list<HWND> m_dialogs;
};
