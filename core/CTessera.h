// The game object: every long-lived object of the game is a member, and every function of the
// game core, the script engine and the screens is a member function. The member functions live
// in core/, script/ and screens/ by subject; this header lists them by subject, so it reads as
// the game's table of contents. The member records have headers of their own.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/GameStage.h"
#include "core/GameState.h"
#include "core/SaveData.h"
#include "core/Settings.h"
#include "core/SystemData.h"
#include "engine/CApp.h"
#include "engine/CDIKeyboard.h"
#include "engine/CDIMouse.h"
#include "engine/CMaskedInt.h"
#include "engine/CQnString.h"
#include "engine/CTouchCtrl.h"
#include "engine/GestureSet.h"
#include "platform/Event.h"
#include "platform/WindowTypes.h"

class CTessera : public CApp {
public:
    CTessera();
    ~CTessera() override;
    CTessera(const CTessera&) = delete;
    CTessera& operator=(const CTessera&) = delete;

    // ---- Game object -------------------------------------------------------------------------
    // The common error box, caption "システムエラー".
    void ShowSystemError(const char* text);
    // Spins until the render thread has finished; called before anything it draws is freed,
    // loaded or replaced.
    void WaitRenderIdle();
    // Asks for the message fonts in another face; false for no face or the face in use.
    bool SetMessageFontName(const char* face, bool force);
    uint32_t GetFrameCount() const { return m_frameCount; }

    // ---- Game stages and the stage stack -----------------------------------------------------
    void PushStage(int32_t stage);
    void PopStage();
    void ClearStageStack();
    void SetStage(int32_t stage);
    void ResetGameState();
    void RestoreStageSnapshot();
    void RequestQuit(bool immediate);
    // The box for a stage without handler; shown on every tick the stage stays undefined.
    void ReportUndefinedStage();

    // ---- Settings, folders and the identity file ---------------------------------------------
    bool LoadDataDefinition();
    // Steps through the text of id.ddf: the six values, syntax errors, title and mode checks.
    bool ApplyDataDefinition(CQnString text);
    bool InitAppPaths();
    // The save folder below the application-data folder; false when none could be located.
    bool GetSaveFolder(CQnString& out);
    bool LoadSystemIni();

    // ---- System data -------------------------------------------------------------------------
    void InitSystemData();
    void SetDefaultConfig();
    bool SaveSystemData();
    bool LoadSystemData();
    // The header and the banks as they are now, for writing; play time counts this run.
    SystemDataImage BuildSystemDataImage();

    // ---- Save slots and return-point files ---------------------------------------------------
    // The parts of a slot record that come from the state of play: date and time, calendar
    // date, play time, display registers and game flags.
    void RecordPlayState(SaveRecord& record);
    // Writes the record into the slot of the file (null: gamesave.sav, whose slot information
    // and last manual save follow it).
    bool WriteSaveRecord(int slot, SaveRecord& record, const char* file);
    // The slot's record from the file (null: gamesave.sav), checked.
    bool ReadSaveRecord(int slot, const char* file, SaveRecord& out);
    // Puts back the display registers and game flags 20-999 of a record.
    void RestoreSaveRegisters(const SaveRecord& record);
    bool ReadSaveSlotInfo();
    bool CopySaveSlot(int from, int to);
    bool DeleteSaveSlot(int slot);
    bool WriteSaveSlotLock(int slot);

    // ---- Game flags --------------------------------------------------------------------------
    void SPTSetFlagValue(int32_t flag, int32_t value);
    int32_t SPTGetFlagValue(int32_t flag);

    // ---- Members -----------------------------------------------------------------------------
    // Game object
    platform::UINT m_taskbarButtonMsg = 0;  // the registered "TaskbarButtonCreated"
    uint8_t m_fileVersion[4] = {};          // major, minor, build, revision
    platform::HCURSOR m_cursors[3] = {};
    int32_t m_cursorIndex = 0;

    // Input
    CDIMouse m_mouse;
    CDIKeyboard m_keyboard;
    uint32_t m_inputNow = 0;
    uint32_t m_inputPrev = 0;
    uint8_t m_keyBindings[18] = {};
    CTouchCtrl m_touch;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    GestureSet m_gestures;

    // Main loop
    uint32_t m_frameCount = 0;
    platform::Event m_tickEvent{false, false};  // auto-reset, set by the 16 ms timer
    uint32_t m_timerId = 0;                     // 0: no timer

    // Frame composition
    int32_t m_renderFrame = 0;
    GameState m_renderState;

    // State of play
    GameState m_state;

    // Flag banks of the system data
    CMaskedInt m_cgSeen[kCgSeenCount];
    CMaskedInt m_sceneSeen[kSceneSeenCount];
    CMaskedInt m_textRead[kTextReadCount];
    CMaskedInt m_bankD[kBankDCount];
    CMaskedInt m_persistentFlags[kPersistentFlagCount];

    // Save slots
    SaveSlotInfo m_slotInfo[kSaveSlotCount];

    // Settings and folders
    Settings m_settings;
    SystemDataHeader m_sysData;
    uint32_t m_sessionStart = 0;  // timeGetTime at start-up; play time counts from it

    // Render thread hand-over
    std::atomic<bool> m_renderBusy{false};
    bool m_displayFlags[6] = {};
    bool m_renderSuspended = false;
};

// The one game object.
extern CTessera g_game;

// The face of the message fonts in use, and whether they are to be made again at the next frame.
extern CQnString g_fontFace;
extern bool g_fontChangePending;
