// The game object: every long-lived object of the game is a member, and every function of the
// game core, the script engine and the screens is a member function. The member functions live
// in core/, script/ and screens/ by subject; this header lists them by subject, so it reads as
// the game's table of contents. The member records have headers of their own.
#pragma once

#include <atomic>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/CButtonManager.h"
#include "core/CMainWnd.h"
#include "core/FileTables.h"
#include "core/GameGlobals.h"
#include "core/GameStage.h"
#include "core/GameState.h"
#include "core/KGManager.h"
#include "core/ReplaceMap.h"
#include "core/RuntimeFlags.h"
#include "core/SaveData.h"
#include "core/Settings.h"
#include "core/SystemData.h"
#include "core/TextureSlots.h"
#include "core/TwitterClient.h"
#include "core/VoiceDivision.h"
#include "engine/CApp.h"
#include "engine/CD3D9.h"
#include "engine/CDD9Surface.h"
#include "engine/CDD9Texture.h"
#include "engine/CDIKeyboard.h"
#include "engine/CDIMouse.h"
#include "engine/CDSObj.h"
#include "engine/CFPKWMDX9Reader.h"
#include "engine/CMaskedInt.h"
#include "engine/COGGS.h"
#include "engine/CQnString.h"
#include "engine/CSoundWrap.h"
#include "engine/CTouchCtrl.h"
#include "engine/CVMRVideo.h"
#include "engine/FontHolder.h"
#include "engine/GestureSet.h"
#include "engine/RandomSequence.h"
#include "platform/Event.h"
#include "platform/WindowTypes.h"
#include "platform/WorkerThread.h"
#include "screens/BacklogScreen.h"
#include "screens/CGModeState.h"
#include "screens/ChoiceLocals.h"
#include "screens/ConfigState.h"
#include "screens/DateChange.h"
#include "screens/EndListScreen.h"
#include "screens/KGViewLocals.h"
#include "screens/LogoLocals.h"
#include "screens/PopupLocals.h"
#include "screens/QueryLocals.h"
#include "screens/RemiScreen.h"
#include "screens/SaveLoadLocals.h"
#include "screens/SongLocals.h"
#include "screens/StatusLocals.h"
#include "screens/StorySelectLocals.h"
#include "screens/TitleLocals.h"
#include "screens/TutorialLocals.h"
#include "screens/VoiceMessageLocals.h"
#include "script/AdvState.h"
#include "script/CSPChara.h"
#include "script/CScript.h"
#include "script/Calendar.h"
#include "script/CutIn.h"
#include "script/Decorations.h"
#include "script/DrawList.h"
#include "script/EffectState.h"
#include "script/MessageState.h"
#include "script/PictureInsert.h"
#include "script/SpriteSlot.h"
#include "script/StandingImageSlot.h"

struct LogoChoice;
struct GamePoint;
struct MapData;

class CTessera : public CApp {
public:
    CTessera();
    ~CTessera() override;
    CTessera(const CTessera&) = delete;
    CTessera& operator=(const CTessera&) = delete;

    // ---- Game object -------------------------------------------------------------------------
    // Start-up: false, after the failing step's box, ends the program without the exit step.
    bool Init(HINSTANCE instance, HINSTANCE previous, const char* commandLine,
              int showCommand) override;
    // After the main loop: saves the system data and stops the timer; 0.
    int Exit() override;
    // The exit step's write of the system data, as the last words of a process that ends
    // without its main loop (the display went away, a termination request not taken or not
    // carried out in time): the system data as the main thread last kept it (KeepSystemData),
    // nothing when start-up had not loaded it, so that defaults never replace the player's file.
    // Never reads the game object, which the main thread may be changing or have destroyed. By
    // the save folder's full path, never through the current folder, which is the main
    // thread's; a failure goes to standard error.
    static void WriteKeptSystemData();
    // The device, the surfaces and the message window.
    bool InitGraphics();
    bool InitMessageWindow();
    // Releases everything bound to the device, the device itself, sound and input.
    void ReleaseDeviceResources();
    // The common error box, caption "システムエラー".
    void ShowSystemError(const char* text);
    // Spins until the render thread has finished; called before anything it draws is freed,
    // loaded or replaced.
    void WaitRenderIdle();
    // Asks for the message fonts in another face; false for no face or the face in use.
    bool SetMessageFontName(const char* face, bool force);
    uint32_t GetFrameCount() const { return m_frameCount; }

    // ---- Main loop ---------------------------------------------------------------------------
    // Start-up, the main loop on the 16 ms tick, the exit step; -1 when start-up failed.
    int Run(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int showCommand);
    // Until WM_QUIT: one game tick per tick of the timer, then the message queue emptied.
    void RunMainLoop();
    // One game tick.
    void ProcessFrame();

    // ---- Game stages and the stage stack -----------------------------------------------------
    // Runs the handler of the current stage once.
    void DispatchStage();
    void ExitStage();
    void MinimizeStage();
    void NoticeStage();
    void PushStage(int32_t stage);
    void PopStage();
    void ClearStageStack();
    void SetStage(int32_t stage);
    void ResetGameState();
    void RestoreStageSnapshot();
    void RequestQuit(bool immediate);
    // A request to end from outside the game (a termination signal): the exit sequence from
    // its farewell, without the question, over whatever runs, a query included; nothing once
    // the farewell has begun.
    void Terminate();
    // The box for a stage without handler; shown on every tick the stage stays undefined.
    void ReportUndefinedStage();

    // ---- Input and game keys -----------------------------------------------------------------
    // Builds this tick's input mask and the pointer position in game coordinates; true.
    bool PollInput();
    bool IsKeyDown(uint32_t mask) const { return (m_inputNow & mask) != 0; }
    bool IsKeyTriggered(uint32_t mask) const { return (m_inputNow & ~m_inputPrev & mask) != 0; }
    bool IsKeyReleased(uint32_t mask) const { return (~m_inputNow & m_inputPrev & mask) != 0; }
    // The 18 default bindings, each replaced by its [keyboard] value of Tessera.ini.
    void LoadKeyBindings();
    // Alt+Enter as the window received it: the screen-mode switch outside the stages that lock
    // it, and never a game key.
    void OnAltEnter();
    // The button manager's tick; the id clicked in this tick, -1 none.
    int UpdateButtons();

    // ---- Main window and screen mode ---------------------------------------------------------
    bool ChangeScreenMode(bool windowed, bool scaled, bool force);
    // Window to scaled window; full screen or scaled window to the window.
    void ToggleScreenMode();
    // The taskbar thumbnail buttons after auto, skip or the stage changed.
    void UpdateTaskbarButtons();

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
    // The key "window" of Tessera.ini, and system.dat with its backups in the save folder by
    // its full path; false when system.dat could not be written. No box.
    void WriteWindowSetting();
    bool WriteSystemDataFile();
    // Keeps a copy of the system data as it is now for the last words (after start-up's load,
    // every tick and every save), or forgets it when start-up fails: the program then ends
    // without its exit step.
    void KeepSystemData();
    void ForgetKeptSystemData();
    // True when the game goes on with stored data: system.dat, or a backup in place of a
    // damaged one.
    bool LoadSystemData();
    // The header and the banks as they are now, for writing; play time counts this run. Reads
    // the banks without counting the reads, so that keeping a copy every tick draws no keys.
    SystemDataImage BuildSystemDataImage() const;
    // Its two parts, each filled in place.
    void CopySystemDataHeader(SystemDataHeader& header) const;
    void CopySystemDataBanks(SystemDataImage& image) const;

    // ---- Save slots and return-point files ---------------------------------------------------
    // The parts of a slot record that come from the state of play: date and time, calendar
    // date, play time, display registers and game flags.
    void RecordPlayState(SaveRecord& record);
    // Writes the record into the slot of the file (null: gamesave.sav, whose slot information
    // and last manual save follow it). A file whose header cannot be read is kept beside it
    // under a name of its own, and the record starts a new file.
    bool WriteSaveRecord(int slot, SaveRecord& record, const char* file);
    // The slot's record from the file (null: gamesave.sav), checked.
    bool ReadSaveRecord(int slot, const char* file, SaveRecord& out);
    // Puts back the display registers and game flags 20-999 of a record.
    void RestoreSaveRegisters(const SaveRecord& record);
    bool ReadSaveSlotInfo();
    // The positions of the quick-save and automatic-save rings live in system.dat, which a save
    // does not write: after a kill they can lag behind the slots. At start-up a position whose
    // slot holds a record that reads back moves on along the ring over the records saved after
    // it (newer by play time and by clock alike, as either alone can mislead); a position that
    // names no such slot (none stored yet, or its record lost) takes the newest slot by the
    // records' times.
    void FollowSaveRings();
    // A quick save into the next slot of the ring; the ring moves on only once it is written.
    bool WriteQuickSave();
    // The slot a quick load takes: the ring's own, which every quick save of the run keeps
    // current. Walking on over the records could reach saves of an earlier play whose clock
    // ran ahead of this one.
    int QuickLoadSlot() const;
    bool CopySaveSlot(int from, int to);
    bool DeleteSaveSlot(int slot);
    bool WriteSaveSlotLock(int slot);
    // The state of play into the slot of the file (null: gamesave.sav) with the comment.
    bool SaveGame(int slot, const char* comment, const char* file);
    // The slot's state of play back, the script positioned at the saved command.
    bool LoadGame(int slot, const char* file);
    // The standing characters of a record, with their decorations and the aura pictures.
    void RestoreStanding(const SaveRecord& record);

    // ---- Game flags --------------------------------------------------------------------------
    void SPTSetFlagValue(int32_t flag, int32_t value);
    int32_t SPTGetFlagValue(int32_t flag);

    // ---- Frame composition -------------------------------------------------------------------
    // End of every tick: builds the frame and starts the render thread that draws it, unless
    // rendering is suspended or the previous frame is still being drawn (this one is dropped).
    void BeginFrameRender();
    // The snapshot the render thread draws: render copies and the two draw lists. Returns 1.
    int BuildFrame();
    // Render thread: draws and presents the built frame.
    void RenderFrame(int frame);
    // The six display switches.
    void ShowMessageLayer(bool on) { m_displayFlags[0] = on; }
    void ShowStanding(bool on) { m_displayFlags[1] = on; }
    void ShowPictureInsert(bool on) { m_displayFlags[2] = on; }
    void ShowDrawList1(bool on) { m_displayFlags[3] = on; }
    void ShowDrawList0(bool on) { m_displayFlags[4] = on; }
    void ShowBackground(bool) { m_displayFlags[5] = true; }  // every caller asks for it on
    void SetRenderSuspended(bool on) { m_renderSuspended = on; }
    // Makes the six message fonts in the face of the configuration; false when one failed.
    bool RecreateFonts();
    // Copies the last frame into a texture slot (33, 34 effects and query, 17 menu, 45
    // thumbnails); false without a back buffer.
    bool CaptureScreen(int slot);
    // Slot 45 at the screen size, then the capture into it.
    bool CaptureThumbnail();

    // Sprites of the two layers. Slots from a full layer are -1: every call below that is given
    // slot -1 (or any slot outside the layer) changes nothing and returns -1, false or null.
    int AllocSprite(int layer, int startSlot);
    void FreeSprite(int slot, int layer);
    // Frees a sprite its holder keeps, and marks it as not held.
    void ReleaseSprite(int& slot, int layer);
    void ReleaseSprite(HeldSprite& sprite);
    int SetSprite(int layer, int slot, int texture, int x, int y, const RECT* source);
    int SetTextSprite(int layer, int slot, int font, int x, int y, CQnString text);
    bool SetSpriteColor(int layer, int slot, int red, int green, int blue, int alpha);
    SpriteSlot* GetSprite(int layer, int slot);
    // Frame build: the slot evaluated for the frame being built, appended to draw list 0 or 1.
    bool AddSpriteDrawItem(const SpriteSlot* sprite, int list);

    // Draw items.
    void DrawDrawList(int list);  // render thread
    // Frame build: the buttons of the top context (a copy of each) into draw list 1.
    void AddButtonDrawItems();
    void AddButtonDrawItem(ButtonItem button);
    void MakePictureItem(DrawItem* item, int texture, int x, int y, const RECT* source, int alpha);

    // The message window from the render copy of the message state (render thread).
    void DrawMessageWindow();
    // The page's text: -1 all of it, else at most `count` characters and inline pictures.
    void DrawMessageText(int count);

    // ---- Screen effects ----------------------------------------------------------------------
    // The length of the next effect: game flag 41 (milliseconds, used once) or the default.
    uint32_t GetEffectFrames(int defaultFrames);
    void BeginEffect(int type, int frames);
    // Stops the star and petal overlays, then ends a running effect and frees what it holds.
    void EndEffect();
    // Once per tick while an effect is active.
    void UpdateEffect();
    bool IsEffectActive() const { return m_effect.active; }
    // Fast effects are on, or fast effects while skipping and skip runs.
    bool IsSkipping() const;
    void StopPersistentEffect();
    // Restarts the overlay recorded in the ADV stage's copy of flags 48/49, and the picture
    // insert.
    void ReapplyPersistentEffect();
    // Cut-in of pictures 0-49 (the second -1 for one picture); false, with nothing changed, for
    // other numbers.
    bool StartCutIn(int cutIn1, int cutIn2);
    // Once per tick while the ADV stage waits for it: true once it is over or when none runs.
    bool UpdateCutIn();
    void EndCutIn();
    // Picture insert: recorded by the script, loaded and animated by stage 14, drawn by the frame
    // build into draw list 1.
    void SetPictureInsert(int pictureNo, int mode, int direction);
    void PictureInsertStage();
    void DrawPictureInsert();
    // "bfx.txt" of data.fpk; false (after the box) when it cannot be read.
    bool LoadBulletDefs();
    // The definitions of a text; bad lines are reported and skipped.
    void ParseBulletDefs(CQnString text);

    // Start functions; a transition's CG (or the black or white screen) becomes the pending
    // background.
    void StartCrossFade(int32_t cg);
    void StartMaskTransition(int mask, int32_t cg);
    void StartRadialZoom();
    bool StartWaveOverlay(int variant);
    void StartBullet(int n);
    void StartBlinds(int variant, int32_t cg);
    void StartGradientWipe(int direction, int32_t cg);
    void StartRays();
    void StartSceneSlide(int direction, int32_t cg);
    void StartShake(int variant);
    void StartDarkFlash();
    void StartWhiteFlash();
    void StartIrisMask(int mode, int shape, int x, int y);
    void StartZoomBurst();
    void StartZoomFlash();
    void StartZoomFlash2();
    bool StartSpecialOverlay(int number, int period);
    void StartTremor();

    // Viewport: the rectangle of the background stretched over the screen.
    void ResetViewport();
    void SetViewport(int left, int top, int right, int bottom);
    void AnimateViewport(int left, int top, int right, int bottom, int frames);
    // Applies game flag 30 (whole screen, or the four flags it names).
    void ViewportFromFlags();
    // The frame build's step of the viewport animation.
    void UpdateViewportAnimation();

    // Particle overlays in texture slot 31.
    bool StartPetals(int variant);
    void UpdatePetals();
    void StopPetals();
    void StartStarEffect(int position);
    void UpdateStarEffect();
    void StopStarEffect();

    // ---- Script engine -----------------------------------------------------------------------
    // Game flags and operands
    void SetResultRegister(int32_t value) { m_state.result = value; }
    // An operand (type 0 flag reference or -1 the result register, type 1 immediate); false,
    // after the box, for a flag number of 1000 or more or an unknown type.
    bool DecodeScriptOperand(int32_t type, int32_t value, int32_t& out);
    bool IsAutoPageOnVoiceEnd();

    // ADV stage
    void AdvStage();
    void BeginPlaySession();
    bool ResumeAdv();

    // Script commands: runs one command of an execution pass; true when the pass goes on.
    bool RunScriptCommand(const ScriptCommand& command, ExecutionPass& pass);

    // Script functions: runs function `function` with the command's B and A values; true when
    // the execution pass goes on.
    bool RunScriptFunction(int32_t function, int32_t b, int32_t a, ExecutionPass& pass);
    // A script's error: the format with a and b to the system error box.
    void ShowScriptError(const char* format, int32_t a, int32_t b);
    // The window hidden (or shown again) by the script: message cleared, bar as the setting.
    void SetMessageWindowHidden(bool hidden);

    // Calendar display
    void ShowCalendar(bool show);
    bool IsCalendarShown() const;
    // False only when layer 1 has no free slot for the plate.
    bool BuildCalendar();
    void HideCalendar();
    void SlideCalendar(int percent, bool outward);
    int32_t GetCalendarMonth() const;
    int32_t GetCalendarDay() const;
    void SetCalendarMonth(int32_t m);  // 90-98 are stored as 99
    void SetCalendarDay(int32_t d);
    void SetCalendarPlace(int32_t p);      // 0-25, else the box and 0
    void SetCalendarTimeOfDay(int32_t t);  // 0-8, else the box and 0

    // Message page
    void SetMessagePage(const ScriptCommand& command);
    void ClearMessage();
    void SetSpeakerName(const char* text);
    void ShowMessageWindow(bool show);
    void ResetMessageWindowLayout();
    void ApplyMessageWindowType();
    void ShowTimedIndicator();
    void HideTimedIndicator();
    // The page-end icon moves on one of its frames when 6 frames have passed since its last step.
    void StepWaitIcon();
    bool IsTextInstant() const;
    bool IsSkipAllowed() const;

    // Message markup
    bool SetMessageLine(int line, const CQnString& text);
    void RecordRubyTags(int line, const char* text);
    // ---- Definition tables and loaders -------------------------------------------------------
    // The five tables of data.fpk; false when one of them could not be read.
    bool LoadFileTables();
    // CG n (or the black or white screen) into surface 0-6.
    bool LoadCG(int32_t n, int32_t surface);
    // CG-table picture n into texture slot 0-69.
    bool LoadKG(int32_t n, int32_t slot);
    // A named picture into texture slot 0-69 (archive null: "chip.fpk").
    bool LoadChip(const char* name, int32_t slot, const char* archive);
    // Face picture n of "fcg.fpk" into texture slot 44.
    bool LoadFCG(int32_t n);
    // A named still picture into surface 0 (archive null: "chip.fpk").
    bool LoadBackgroundImage(const char* name, const char* archive);
    bool LoadBGM(int32_t n);
    bool LoadSE(int32_t n);
    bool LoadSysSE(int32_t n);
    bool LoadVoice(int32_t character, int32_t voice, bool system);
    bool LoadBGCV(int32_t n);
    // Movie n of movie.tbl into the movie player: from "movie.fpk", else as a loose file.
    bool LoadVideo(int32_t n);
    // The archive path of a CG-table row's source, made absolute with the install folder.
    CQnString CgArchivePath(int32_t source) const;

    // ---- Standing characters -----------------------------------------------------------------
    // Puts picture `kg` on the slot with position `key`, else on the first free slot; false,
    // after the box, when none is left. Flags: bit 0 shake, bit 1 aura.
    bool SetKG(int32_t kg, int32_t key, int32_t flags);
    // Empties slot 0-5; other numbers do nothing. The decoration texture stays loaded.
    void ClearKG(int slot);
    void ClearAllStanding();
    // The used slot standing at `key`, -1 none.
    int FindStandingSlot(int32_t key) const;
    // SC_CHARAMOVE: the character at `key` moves to `target`, changing to `kg` (-1 keep) when
    // the move ends; false, after the box, when nobody stands there.
    bool MoveStanding(int32_t key, int32_t target, int32_t kg);
    // A used slot still has a target position.
    bool IsStandingMoving() const;
    int GetCharaMoveFrames();
    int SkipScaledFrames(int frames) const;
    // Once per tick after the stage handler: finished moves and motions take effect.
    void UpdateStandingCharacters();
    // The picture of decoration `id` into texture slot 35 + position.
    bool LoadDecorationTexture(int position, int32_t id);
    // Render thread: the standing characters of the render copies in drawing order.
    void DrawStanding(int frame);

    // ---- Screen capture ----------------------------------------------------------------------
    // The picture of a texture (the capture texture) written to a file as JPEG at quality 80.
    bool SaveScreenCapture(CDD9Texture& texture, const CQnString& fileName);

    // ---- Posting a screenshot ----------------------------------------------------------------
    // Start-up: loads the posting library and hands it its settings; posting stays unavailable,
    // silently, without the library or the credentials of the build.
    void StartTweetPosting();
    // The store folder, the credentials (25 and 50 alphanumerics) scrambled with the session
    // key and the status text to the loaded library; false, handing nothing, otherwise.
    bool HandOverTweetSettings(std::string_view key, std::string_view secret);
    // Exit: the library and its session key are let go.
    void StopTweetPosting();
    // The watermarked screen saved as "twitter.png" and the library's dialog; false when
    // posting is unavailable.
    bool TweetScreenshot();

    // ---- Game sound --------------------------------------------------------------------------
    int PlayBGM(int32_t n);
    int PlayBGMOnce(int32_t n);
    void StopBGM();
    void ChangeBGM(int32_t n);
    int SetBGMVolume(int32_t percent);
    int SetSEVolume(int32_t percent);
    int SetSystemSoundVolume(int32_t percent);
    int SetBackgroundVoiceVolume(int32_t percent);
    int SetMovieVolume(int32_t percent);
    int SetVoiceVolume(int32_t percent, int32_t voiceCharacter);
    int PlaySE(int32_t n);
    int PlayLoopSE(int32_t n);
    void StopSE();
    int PlayVoice(int32_t voiceCharacter, int32_t voiceNo, bool loop);
    void StopVoice();
    int PlaySysVoice(int32_t voiceCharacter, int32_t voiceNo);
    int PlaySysSE(int32_t n);
    int PlaySystemVoice(int32_t event);
    int PlayBackgroundVoice(int32_t n, bool loop);
    void StopBackgroundVoice();
    // Once per tick before the stage handler: the old BGM fades out, then the new one starts.
    void UpdateBGMFade();
    // Once per tick after the stage handler: the background voice pauses under a character
    // voice and resumes after it.
    void UpdateBackgroundVoicePause();

    // ---- Screens -----------------------------------------------------------------------------
    // Button sets: each pushes its named context and adds the definitions that apply now.
    void SetupMessageButtons();
    void SetExtraMessageButton(bool show);
    void SetupTitleButtons(int menu);  // 0 "Title", 1 "Omake", 2 "Init"
    void SetupSelectButtons(bool barShown, bool reducedBar);
    void SetupSaveLoadButtons(bool saveMode, int page);
    void AddSaveSlotButton(int index, bool locked);
    // "STATUS": every tab but the character's own, hit through "status.hmp".
    void SetupStatusButtons(int character);

    // Keyboard navigation: the system cursor onto a game point (letterbox and window applied).
    void WarpCursorToGamePoint(int32_t x, int32_t y);

    // Yes/no query (stage 12): the caller sets its waiting step, then opens it.
    void OpenQuery(int32_t question, int32_t kind);
    void QueryStage();

    // Choice stage (5) and the return points of the branches.
    void SelectStage();
    void ChoiceInput();
    void DrawChoiceLabels();
    // The remaining time of a timed choice beside its timer icon.
    void DrawChoiceCountdown();
    bool IsChoiceTargetRead(int option);
    int ChoiceButtonCount() const;
    std::span<const GamePoint> ChoicePoints() const;
    void PushChoiceButtons();
    // Shows the choice to the player: the question's voice, then the buttons.
    void OfferChoice();
    // A choice with nothing left to take ends play as a scene that cannot be followed does.
    void AbandonChoice();
    void LeaveChoice();
    // The pending automatic save into the ring of slots 136-151.
    void WriteAutoSave();
    bool HasReturnPoint();
    void IncrementReturnDepth();
    bool SaveReturnPoint();

    // Return points: the state at the last branch point back (the return function); false,
    // after the box, when it could not be loaded and play went back to the title.
    bool LoadReturnPoint(int32_t fileNo, int32_t slot);
    bool ReturnToBranchPoint();

    // Right-click menu (9)
    void PopupStage();
    // Date change screen (15): the new and the current date as month × 100 + day.
    void SetDateChange(int newDate, int currentDate);
    void DateChangeStage();

    // Map stage (6)
    void SetMapData(const MapData* data);
    void SetupMapButtons(const MapData* data);
    void LoadMapPictures();
    void MapStage();

    // Backlog (16)
    void BacklogStage();
    void BuildBacklogRows();
    void BacklogInput();
    void CloseBacklog();
    void JumpBackToPage();

    void LogoStage();
    void ShowLogo(const LogoChoice& choice);
    void PlayLogoVoice(const LogoChoice& choice);
    void TitleStage();
    // The hidden SE test of the extras menu: the next SE of the table with a name and a kind.
    void TestNextSE();
    // The extras menu's unlock rule of a button id (whether its screen exists is apart).
    bool IsOmakeButtonUnlocked(int32_t id);
    void FreeTitleSprites();
    void ResetTitleScene(bool stopEverySound);
    void ResetTitleGestures();
    void StartTitlePlay();
    void DeleteAllSaveFiles();
    // Save and load screen (17).
    void SetSaveLoadMode(bool save, bool locked);
    void SaveLoadStage();
    void ShowSaveLoadHint(int id);
    int SaveLoadSprite(int layer);
    void FreeSaveLoadSprites();
    void SaveLoadPicture(int layer, int x, int y, RECT source);
    void SaveLoadDigits(int value, std::span<const int> xs, int y);
    bool CanChooseSlot(int index) const;
    void BuildSaveLoadPage();
    void UpdatePlayTime(bool build);
    void ReleaseSaveLoadScreen();
    void RebuildSaveLoadContext();
    void ConfirmSaveLoad(int question, int kind, int32_t answerStep, int32_t actionStep);
    void SaveLoadSlotChosen(int index);
    void SaveLoadInput();
    // Music room (18).
    void SongStage();
    void SongInput();
    // Voice messages (7).
    void VoiceMessageStage();
    // Scene select (32).
    void StorySelectStage();
    void SetupStorySelectButtons(int tab);
    void ShowStorySelectHint(int id);
    void FreeStorySelectSprites();
    void BuildStorySelectTab();
    bool StartStorySelectEntry(int entry);
    // Appended scenarios (31).
    void AppendScenarioStage();
    void SetupAppendScenarioButtons();
    void LoadAppendScenarioPictures();
    bool StartAppendScenario(int k);
    // Character viewer and photo mode (25).
    void KGViewStage();
    void KGViewInput();
    void SetupKGViewButtons();
    void ResetKGView();
    void LoadKGViewSlot(int k);
    void LoadKGViewFace();
    void LoadKGViewBackground();
    void PlaceKGViewSlots();
    void BuildKGViewPanel();
    void ShowKGViewHint(int id);
    void BuildKGViewWindow();
    void RebuildKGView();
    void FreeKGViewSprites();
    void LeaveKGView();
    void HideKGViewPanel();
    void ShowKGViewPanel();
    void StepKGView(int row, int amount);
    void EditKGViewMessage();
    void ChooseKGViewSlot(int k);
    // The screen with its watermark into a file the player names, in the Documents folder.
    void SavePhoto();
    // CG gallery (20), scene reminiscence (21) and ending list (23).
    void CGModeStage();
    void ReminiscenceStage();
    void EndListStage();
    // Configuration screen (8): pages 0 general, 1 text, 2 sound, 3 key list.
    void ConfigStage();
    void SetupConfigButtons(int page);
    void AddConfigOptionButton(int page, int id);
    void FreeConfigSprites();
    void ShowConfigSliders();
    int ConfigSliderOffset(int slider);
    bool HitConfigSlider(int slider);
    void DragConfigSlider(int slider, int pointerX);
    void ShowConfigHint(int id);
    void HideConfigHint();
    void UpdateConfigSample();
    void ShowConfigFontName();
    void ApplyConfigFont();
    void ConfigInput();
    void ConfigPageClicked(int id);
    void ConfigSwitchClicked(int id);
    void ConfigMuteChanged(int id);
    void ReleaseConfigSlider();
    void ReleaseConfigScreen();
    void CloseConfig();
    // Status screen (30).
    void StatusStage();
    // Tutorial list (22).
    void TutorialStage();
    // Movie stage (24) and the movie CG played once before a CG (stage 29).
    void MovieStage();
    void PlayMovieCG(int32_t cgNo, int32_t nextCgNo);
    void MovieCGStage();

    // ---- Members -----------------------------------------------------------------------------
    // Game object
    CMainWnd m_mainWnd{this};
    UINT m_taskbarButtonMsg = 0;    // the registered "TaskbarButtonCreated"
    uint8_t m_fileVersion[4] = {};  // major, minor, build, revision

    // Graphics: [0] the background CG, [6] the main render surface
    CD3D9 m_d3d;
    CDD9Surface m_surfaces[7];
    CDD9Texture m_textures[kTextureSlotCount];

    // Sound
    CDSObj m_dsound;
    CSoundWrap m_bgm;
    CSoundWrap m_se;
    CSoundWrap m_voice2;  // interface SE and system voices
    COGGS m_voice;        // character voices, decoded whole
    CSoundWrap m_bgVoice;

    // Movies: the player of the movie stage and the reader of movie CGs. Both decode on threads
    // of their own into the device and the sound device, so they are declared after them.
    CVMRVideo m_video;
    CFPKWMDX9Reader m_movieReader;
    bool m_videoPlayingSnap = false;  // the player's playing flag for the frame being built
    bool m_fullScreenMovie = false;   // the movie stage runs

    HCURSOR m_cursors[3] = {};  // from "normal.cur"
    int32_t m_cursorIndex = 0;  // 0 normal, 1 left button held; screens set others

    // Input
    CDIMouse m_mouse;
    CDIKeyboard m_keyboard;
    uint32_t m_inputNow = 0;
    uint32_t m_inputPrev = 0;
    uint8_t m_keyBindings[18] = {};
    bool m_enterIsModeKey = false;  // the Enter held came with Alt: the screen-mode switch
    CTouchCtrl m_touch;
    int32_t m_mouseX = 0;
    int32_t m_mouseY = 0;
    GestureSet m_gestures;

    // Main loop
    uint32_t m_frameCount = 0;
    platform::Event m_tickEvent{false, false};  // auto-reset, set by the 16 ms timer
    uint32_t m_timerId = 0;                     // 0: no timer
    // Cursor hiding: the pointer as last seen, the tick it last moved or a button was used.
    POINT m_cursorLastPos{-1, -1};
    uint32_t m_cursorMoveTick = 0;
    bool m_cursorHidden = false;

    // Buttons: the context stack, built with its root context "ROOT CONTEXT"
    CButtonManager m_buttons;

    // KG picture cache
    KGManager m_kgCache;

    // Script viewport and the movie CG
    RECT m_viewport{0, 0, 1280, 720};
    bool m_viewportAnimating = false;
    bool m_viewportSet = false;
    bool m_movieCgPlaying = false;
    // What the frame build saw of the viewport, for the render thread.
    RECT m_renderViewport{0, 0, 1280, 720};
    bool m_renderViewportSet = false;

    // Screen effects, the viewport animation and the particle overlays
    EffectState m_effect;
    std::vector<BulletDef> m_bulletDefs = std::vector<BulletDef>(30);
    ViewportAnim m_viewportAnim;
    bool m_petalEffectOn = false;
    bool m_petalsSetUp = false;
    PetalEmitter m_petals[2][kPetalGroupSize];  // [0] group A (layer 1), [1] group B (layer 0)
    bool m_starEffectOn = false;
    StarParticle m_stars[kStarCount];
    RECT m_starBand{};

    // Message fonts and inline pictures, drawn by the render thread like the surfaces and
    // textures: release, load or replace any of them only after WaitRenderIdle.
    FontHolder m_fonts[6];
    CSPChara m_spChara;

    // Standing characters and the decoration definitions
    StandingImageSlot m_standing[GameState::kPositions];
    StandingImageSlot m_renderStanding[GameState::kPositions];
    DecorationTable m_decorations;

    // Frame composition
    int32_t m_renderFrame = 0;
    GameState m_renderState;
    SpriteSlot m_layer0[kSpriteSlotCount];
    SpriteSlot m_layer1[kSpriteSlotCount];
    SpriteSlot m_spriteTop;  // drawn after layer 1
    DrawList m_drawList0;
    DrawList m_drawList1;
    int32_t m_builtFrame = 0;
    // The shake of standing pictures, drawn by the render thread only: the game's sequence
    // belongs to the main thread.
    RandomSequence m_shakeRandom{1};
    bool m_buttonFadeOn = false;
    // An unknown markup code met by the render thread, reported by the main thread once per
    // page (the page is told by the frame its typing started).
    bool m_markupErrorSeen = false;
    uint32_t m_markupErrorPage = 0;
    bool m_markupReported = false;
    uint32_t m_markupReportedPage = 0;

    // State of play
    GameState m_state;

    // Flag banks of the system data
    CMaskedInt m_cgSeen[kCgSeenCount];
    CMaskedInt m_sceneSeen[kSceneSeenCount];
    CMaskedInt m_textRead[kTextReadCount];
    CMaskedInt m_bankD[kBankDCount];
    CMaskedInt m_persistentFlags[kPersistentFlagCount];

    // Save slots, and the damaged records of gamesave.sav already reported to the player (those
    // of a slot, and the number of those whose directory entry names no slot)
    SaveSlotInfo m_slotInfo[kSaveSlotCount];
    std::bitset<kSaveSlotCount> m_damagedSlotsReported;
    uint32_t m_unslottedRecordsReported = 0;

    // Definition tables and the voice archives of each voice character
    TableEntry m_charaTable[kCharaTableSize];
    TableEntry m_cgTable[kCgTableSize];
    TableEntry m_bgmTable[kBgmTableSize];
    TableEntry m_seTable[kSeTableSize];
    TableEntry m_movieTable[kMovieTableSize];
    // The player was told that the second CG table is missing (once a run).
    bool m_secondCgTableMissingTold = false;
    VoiceDivision m_voiceDivision;
    ReplaceMap m_replaceMap;

    // Settings and folders
    Settings m_settings;
    SystemDataHeader m_sysData;
    // system.dat was found damaged at start-up and is still there: the next write keeps it aside
    // as it puts the new file in its place, and rotates no backup (they hold the player's data).
    bool m_sysDataReplacesDamaged = false;
    // CMaskedInt::Changes() when this game last copied its banks for the last words; none
    // before its first copy.
    std::optional<uint64_t> m_keptCellChanges;
    uint32_t m_sessionStart = 0;  // timeGetTime at start-up; play time counts from it

    // Script engine
    CScript m_script;
    RuntimeFlags m_run;
    MessageState m_message;
    MessageState m_renderMessage;
    BacklogList m_backlog;
    CQnString m_choiceTexts[RuntimeFlags::kChoiceCount];
    int32_t m_choiceTimeLimit = 0;  // seconds, 0 = not timed
    int32_t m_choiceOptionCount = 0;
    int32_t m_choiceLayout = 0;      // choice button rows: 0 five, 1 three
    uint32_t m_choiceTimer[3] = {};  // start, end and next icon step (frames)
    bool m_autoBeforeChoice = false;
    bool m_skipBeforeChoice = false;
    bool m_choiceSaveLoadMode = false;
    uint8_t m_autoSaveRequest = 0;
    DisplayDelta m_displayDelta;
    uint32_t m_indicatorEnd = 0;  // frame at which the timed indicator goes off
    AdvStageLocals m_advLocal;
    // Map stage: keyboard point (-1 none), chosen destination, end of the closing wait.
    int32_t m_mapPoint = -1;
    int32_t m_mapChoice = 0;
    uint32_t m_mapEndFrame = 0;
    CutInState m_cutIn;
    PictureInsertState m_pictureInsert;
    CalendarHud m_calendarHud;

    // Screens: what each keeps between its ticks
    StageSnapshot m_stageSnapshot;  // where the backlog returns to
    uint32_t m_noticeDeadline = 0;
    DateChangeState m_dateChange;
    ConfigSprites m_configSprites;
    CGModeState m_cgMode;
    SaveLoadLocals m_saveLoad;
    KGViewLocals m_kgView;
    int m_appendContextsBelow = 1;  // contexts under the add-on scenario screen's
    RemiScreen m_remi;
    LogoLocals m_logo;
    BacklogScreen m_backlogScreen;
    StorySelectLocals m_storySelect;
    StatusLocals m_statusScreen;
    PopupLocals m_popup;
    TitleLocals m_title;
    TutorialLocals m_tutorial;
    SongLocals m_song;
    VoiceMessageLocals m_voiceMessage;
    QueryLocals m_queryScreen;
    ChoiceLocals m_choiceScreen;
    EndListScreen m_endList;
    TwitterClient m_twitterClient;  // the posting library, when it was found

    // Render thread hand-over
    std::atomic<bool> m_renderBusy{false};
    bool m_displayFlags[6] = {};
    bool m_renderSuspended = false;
    bool m_dwmComposition = false;  // desktop composition was on at start-up
    // The render thread, started with the first frame and kept; declared after everything it
    // draws, so that it is joined before they are destroyed.
    platform::WorkerThread m_renderThread;

private:
    // ---- Script engine: steps and helpers ----------------------------------------------------
    bool CheckCgNumber(int32_t cg);
    void MarkCgSeen(int32_t cg);
    bool RunJump(const ScriptCommand& command, ExecutionPass& pass);
    bool RunFunc(const ScriptCommand& command);
    // SC_EFFECT: true for the effects the pass waits for.
    bool StartScriptEffect(int32_t n);
    // SC_CGEFFECT: false for an unknown transition.
    bool StartTransition(int32_t n, int32_t cg);
    bool RunComp(const ScriptCommand& command);

    int32_t ReadMarkIndex() const;  // read-mark entry of the current record, -1 none
    // The read-mark entry of record `index` of the loaded table for `act`, -1 none.
    int32_t ReadMarkIndex(int32_t act, int32_t index) const;
    void MarkCurrentSceneRead();
    int32_t PageTextSpeed() const;
    bool IsSkipRunning() const;  // skip mode or the skip key held
    bool IsPageVoiceAudible(const BacklogEntry& entry) const;
    void SetAutoDeadline(bool voiced);

    void CopyOverlayEffect();
    // Copies flags 48/49 and starts their overlay again when no effect runs.
    void RestoreOverlayEffect();
    void AdvStartScene();
    bool AdvSetupChoice(const SceneRecord& record, bool requestAutoSave);
    void AdvSetupMap(const SceneRecord& record, bool requestAutoSave);
    void AdvExecutionPass();
    void AdvWaitEffect();
    void AdvBuildPage();
    void AdvStartVoice();
    // The newest page's voice, unless skipping.
    void StartPageVoice();
    void AdvTypePage();
    void AdvPageInput();
    // The function of this tick, starting from the bar button clicked (-1 none).
    int32_t SelectAdvFunction(int32_t clicked, int taskbarCommand);
    void RunAdvFunction(int32_t function);
    void OpenAdvScreen(int32_t stage);
    void StopSkip();
    void StopReplayedVoice();  // a voice replayed looping
    void TurnPage();
    void AdvEndOfFile();
    void ResetToStart();
    void AdvQuickSave();
    void AdvQuickLoad();

    // What this object installed for the whole program; taken back by the destructor.
    bool m_ownsErrorBox = false;
};

// The voice setting slot (0-3) of a voice character, -1 for none.
int GetVoiceSlot(int32_t voiceCharacter);
// The voice character of a navigator setting, -1 for none (settings outside 1-12 have none).
int32_t NavigatorVoiceCharacter(int32_t navigator);
// Hundredths of a decibel for a volume in percent (0-100): 0 is silence (-10000).
int32_t VolumeToDecibels(int32_t percent);

// The character viewer's message text fits its window: three lines of at most 56 bytes.
bool IsKGViewMessageValid(const std::string& text);
