// Reading and writing system.dat with its backups, and the defaults of new system data.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/TesseraIni.h"
#include "engine/Cp932Literal.h"
#include "engine/PathUtil.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/ProcessEnd.h"
#include "platform/StagedFile.h"
#include "platform/Text.h"
#include "platform/Time.h"

namespace {

constexpr const char kSystemDataFile[] = "system.dat";
constexpr const char kLastGoodBackup[] = "system.da_";
constexpr int kBackupCount = 10;
constexpr int32_t kDefaultVolume[7] = {100, 10, 100, 50, 27, 30, 70};
constexpr int kSceneSeenOnNewData = 57;
// The file is 32,180 bytes, and its header size field allows a larger header, which still
// loads. This bound, thirty times the file, leaves room for that; a file above it is damaged
// and is never read whole into memory.
constexpr int64_t kMaxSystemDataFile = 1 << 20;

void CopyText(char* field, size_t size, const char* text) {
    memset(field, 0, size);
    strncpy(field, text, size - 1);
}

std::string BackupName(int n) {
    return "system.da" + std::to_string(n);
}

// A file of the save folder by its full path: the same file whichever folder is current, and on
// whichever thread it is written.
std::string InFolder(const std::string& folder, std::string_view name) {
    char path[PATH_MAX];
    JoinPath(path, sizeof path, folder.c_str(), std::string(name).c_str());
    return path;
}

// Backups, in the save folder: system.da0 is the file before this write, da1 to da9 the writes
// before that; a missing one leaves the next name missing. Only a complete copy of system.dat,
// already on disk beside them, enters the rotation. Each backup, the oldest first, also takes the
// next name in one step while it keeps its own, so a full disk, a kill or the end's bound at any
// moment leaves one of them under two names at most, never a name missing between two, and loses
// only the oldest. A step that cannot be done ends the rotation there, without the copy.
void RotateBackups(const std::string& folder) {
    auto backup = [&](int n) { return InFolder(folder, BackupName(n)); };
    std::vector<uint8_t> current;
    if (!platform::ReadWholeFile(InFolder(folder, kSystemDataFile), current, kMaxSystemDataFile))
        return;
    platform::StagedFile copy;
    if (!copy.Write(backup(0), current.data(), current.size())) return;
    for (int n = kBackupCount - 2; n >= 0; --n) {
        if (!platform::FileExists(backup(n)))
            platform::DeleteFile(backup(n + 1));
        else if (!platform::DuplicateFile(backup(n), backup(n + 1)))
            return;
    }
    copy.Commit();
}

void WriteWindowSettingIn(const char* installFolder, bool window) {
    TesseraIni(installFolder).WriteString("general", "window", window ? "true" : "false");
}

// system.dat with its backups; `replacesDamaged` as CTessera::m_sysDataReplacesDamaged.
bool WriteSystemDataIn(const std::string& folder, const SystemDataImage& image,
                       bool& replacesDamaged) {
    // The current file is copied, not moved, so that a failed write leaves it in place. A
    // damaged one enters no backup: within ten writes it would push out the player's data.
    if (!replacesDamaged) RotateBackups(folder);
    const std::vector<uint8_t> file = EncodeSystemData(image, DrawScrambleSeed());
    const std::string target = InFolder(folder, kSystemDataFile);
    if (!replacesDamaged) return platform::WriteWholeFileAtomic(target, file.data(), file.size());
    // The damaged file is kept aside in the same step: at every moment system.dat is the damaged
    // file or the new one, so a kill or a failed write brings the same recovery back at the next
    // start.
    const bool ok = platform::ReplaceKeepingAside(target, file.data(), file.size());
    replacesDamaged = !ok;
    return ok;
}

// The system data as the main thread last kept it, for the last words.
struct KeptSystemData {
    std::mutex lock;
    bool kept = false;
    SystemDataImage image;
    // The game whose banks the image holds, none when they are to be taken whole.
    const CTessera* banksOf = nullptr;
    std::string saveFolder;
    std::string installFolder;
    bool window = false;
    bool replacesDamaged = false;
};

KeptSystemData& Kept() {
    // Never destroyed: last words may be said while the exit destroys the statics.
    static auto* kept = new KeptSystemData;
    return *kept;
}

}  // namespace

void CTessera::SetDefaultConfig() {
    SystemDataHeader& h = m_sysData;
    memset(h.mute, 0, sizeof h.mute);
    memcpy(h.volume, kDefaultVolume, sizeof h.volume);
    h.voiceCancel = 0;
    h.voiceLoop = 0;
    memset(h.charaVoiceMute, 0, sizeof h.charaVoiceMute);
    for (int32_t& v : h.charaVoiceVolume) v = 100;
    h.unused124 = 0;
    h.skipUnread = 0;
    h.readColour = 1;
    h.unused127 = 0;
    h.fastEffects = 0;
    h.fastEffectsInSkip = 1;
    memset(h.noConfirm, 0, sizeof h.noConfirm);
    h.fontAntialias = 1;
    h.showDate = 1;
    h.calendarSlidOut = 0;
    h.unused13D = 1;
    h.keepAutoAfterChoice = 0;
    h.keepSkipAfterChoice = 0;
    h.fontShadow = 0;
    h.fontEdge = 0;
    h.autoCancel = 0;
    h.autoSaveAtChoice = 1;
    h.useBmp2 = 0;
    h.unused158 = 0;
    h.unused15C = 0;
    h.unused160 = 0;
    h.textSpeed[0] = h.textSpeed[1] = 2;
    h.autoWait[0] = h.autoWait[1] = 150;
    h.windowOpacity = 85;
    h.rightClickFunction = 0;
    h.finishMode = 0;
    h.choiceWindowShown = 1;
    h.showCount = 1;
    h.navigator = 0;
    m_state.flags[5] = 0;
    m_persistentFlags[5] = 0;
}

void CTessera::InitSystemData() {
    int32_t screenMode = m_sysData.screenMode;
    m_sysData = SystemDataHeader();
    m_sysData.size = SystemDataHeader::kSize;
    SetDefaultConfig();
    m_sysData.screenMode = screenMode;
    CopyText(m_sysData.userName, sizeof m_sysData.userName, platform::GetUserName().c_str());
    CopyText(m_sysData.computerName, sizeof m_sysData.computerName,
             platform::GetComputerName().c_str());
    CopyText(m_sysData.title, sizeof m_sysData.title, m_settings.ddfTitle.GetString());
    CopyText(m_sysData.mode, sizeof m_sysData.mode, m_settings.ddfMode.GetString());
    CopyText(m_sysData.dataVersion, sizeof m_sysData.dataVersion,
             m_settings.ddfVersion.GetString());
    CopyText(m_sysData.fontFace, sizeof m_sysData.fontFace, "ＭＳ ゴシック"_sj);
    m_sysData.saveLoadPage = 0;
    m_sysData.playSeconds = 0;
    m_sysData.quickSaveRing = -1;
    m_sysData.lastSaveSlot = -1;
    for (CMaskedInt& v : m_cgSeen) v = 0;
    for (CMaskedInt& v : m_sceneSeen) v = 0;
    for (CMaskedInt& v : m_textRead) v = 0;
    for (CMaskedInt& v : m_bankD) v = 0;
    for (CMaskedInt& v : m_persistentFlags) v = 0;
    m_sceneSeen[kSceneSeenOnNewData] = 1;
}

SystemDataImage CTessera::BuildSystemDataImage() const {
    SystemDataImage image;
    CopySystemDataHeader(image.header);
    CopySystemDataBanks(image);
    return image;
}

void CTessera::CopySystemDataHeader(SystemDataHeader& header) const {
    header = m_sysData;
    header.size = SystemDataHeader::kSize;
    // Only the copy counts this run, so repeated writes do not count it twice.
    header.playSeconds =
        AddPlaySeconds(header.playSeconds, platform::timeGetTime() - m_sessionStart);
}

void CTessera::CopySystemDataBanks(SystemDataImage& image) const {
    // Through the buffers' own pointers: a byte stored through the image's vectors could, for
    // all the compiler knows, change the vectors themselves.
    uint8_t* cgSeen = image.cgSeen.data();
    uint8_t* sceneSeen = image.sceneSeen.data();
    uint16_t* textRead = image.textRead.data();
    for (int i = 0; i < kCgSeenCount; ++i) cgSeen[i] = static_cast<uint8_t>(m_cgSeen[i].Peek());
    for (int i = 0; i < kSceneSeenCount; ++i)
        sceneSeen[i] = static_cast<uint8_t>(m_sceneSeen[i].Peek());
    for (int i = 0; i < kTextReadCount; ++i)
        textRead[i] = static_cast<uint16_t>(m_textRead[i].Peek());
    for (int i = 0; i < kBankDCount; ++i) image.bankD[i] = static_cast<uint32_t>(m_bankD[i].Peek());
    for (int i = 0; i < kPersistentFlagCount; ++i)
        image.persistent[i] = static_cast<uint32_t>(m_persistentFlags[i].Peek());
}

void CTessera::WriteWindowSetting() {
    WriteWindowSettingIn(m_settings.installFolder.GetString(), m_settings.window != 0);
}

bool CTessera::WriteSystemDataFile() {
    return WriteSystemDataIn(m_settings.saveFolder.GetString(), BuildSystemDataImage(),
                             m_sysDataReplacesDamaged);
}

bool CTessera::SaveSystemData() {
    bool ok = false;
    // For the line that says so when a bound gives the save up.
    platform::NameSavedFile(
        platform::ResolvePath(InFolder(m_settings.saveFolder.GetString(), kSystemDataFile))
            .c_str());
    {
        const platform::MainThreadWrite writing;
        // Outside the save folder nothing is written: it is gone, or cannot be entered.
        const bool inSaveFolder = platform::SetCurrentDirectory(m_settings.saveFolder.GetString());
        WriteWindowSetting();
        ok = inSaveFolder && WriteSystemDataFile();
        platform::SetCurrentDirectory(m_settings.installFolder.GetString());
        // Last words that wait for this write then find what it wrote.
        KeepSystemData();
    }
    if (!ok) ShowSystemError("SystemDataの書き出しに失敗しました"_sj);
    return ok;
}

void CTessera::KeepSystemData() {
    KeptSystemData& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    kept.saveFolder = m_settings.saveFolder.GetString();
    kept.installFolder = m_settings.installFolder.GetString();
    // Filled in place. The header every time: it is small, and its play time counts on. The
    // banks, nearly fifty times larger, only when a cell was assigned since this game's last copy:
    // while the title stands, none is.
    CopySystemDataHeader(kept.image.header);
    const uint64_t changes = CMaskedInt::Changes();
    if (kept.banksOf != this || m_keptCellChanges != changes) {
        CopySystemDataBanks(kept.image);
        kept.banksOf = this;
        m_keptCellChanges = changes;
    }
    kept.window = m_settings.window != 0;
    kept.replacesDamaged = m_sysDataReplacesDamaged;
    kept.kept = true;
}

void CTessera::ForgetKeptSystemData() {
    KeptSystemData& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    kept.kept = false;
    kept.banksOf = nullptr;
}

void CTessera::WriteKeptSystemData() {
    KeptSystemData& kept = Kept();
    const std::lock_guard<std::mutex> hold(kept.lock);
    if (!kept.kept) return;
    WriteWindowSettingIn(kept.installFolder.c_str(), kept.window);
    if (!WriteSystemDataIn(kept.saveFolder, kept.image, kept.replacesDamaged))
        platform::MessageBoxA(nullptr, "SystemDataの書き出しに失敗しました"_sj, kSystemErrorCaption,
                              platform::MB_ICONHAND | platform::MB_SETFOREGROUND);
}

bool CTessera::LoadSystemData() {
    bool result = false;
    bool inSaveFolder = platform::SetCurrentDirectory(m_settings.saveFolder.GetString());
    InitSystemData();
    const char* title = m_settings.ddfTitle.GetString();
    const char* mode = m_settings.ddfMode.GetString();
    auto take = [&](const SystemDataImage& image) {
        m_sysData = image.header;
        m_sysData.ClampSettings();
        for (int i = 0; i < kCgSeenCount; ++i) m_cgSeen[i] = image.cgSeen[i];
        for (int i = 0; i < kSceneSeenCount; ++i) m_sceneSeen[i] = image.sceneSeen[i];
        for (int i = 0; i < kTextReadCount; ++i) m_textRead[i] = image.textRead[i];
        for (int i = 0; i < kBankDCount; ++i) m_bankD[i] = static_cast<int32_t>(image.bankD[i]);
        for (int i = 0; i < kPersistentFlagCount; ++i)
            SPTSetFlagValue(i, static_cast<int32_t>(image.persistent[i]));
    };

    const char* damage = nullptr;
    platform::File f;
    if (inSaveFolder && f.Open(kSystemDataFile, platform::OpenMode::Read)) {
        const int64_t size = f.Size();
        std::vector<uint8_t> bytes;
        if (size < static_cast<int64_t>(SystemDataHeader::kSize) || size > kMaxSystemDataFile) {
            damage = "SystemDataが異常です"_sj;
        } else if (bytes.resize(static_cast<size_t>(size)),
                   f.Read(bytes.data(), bytes.size()) != size) {
            damage = "SystemDataの読み込みが失敗しました"_sj;
        } else {
            SystemDataImage image;
            switch (DecodeSystemData(bytes, title, mode, image)) {
                case SystemDataStatus::TooShort:
                    damage = "SystemDataが異常です"_sj;
                    break;
                case SystemDataStatus::Broken: {
                    // The folder as the desktop names it, for the player to find it.
                    const std::string folder = platform::HostPathToGame(
                        platform::ResolvePath(m_settings.saveFolder.GetString()));
                    CQnString message;
                    message.Format(
                        "SystemDataが破損しています\nバックアップされたSystemDataを「system."
                        "dat」とリネームしてください\n\n"
                        "セーブフォルダ: %s\n\tsystem.da0: 最新のバックアップ(推奨)\n\tsystem.da_: "
                        "最後に正常に起動した時のバックアップ"_sj,
                        folder.c_str());
                    ShowSystemError(message.GetString());
                    std::exit(-1);
                }
                case SystemDataStatus::OtherTitle:
                    // Another game's data is no damage: the next write makes it a backup.
                    ShowSystemError("異なるタイトル/バージョンのSystemDataです"_sj);
                    break;
                case SystemDataStatus::OldVersion:
                    // Nor is an older version's: the next write makes it a backup.
                    ShowSystemError("SystemDataのバージョンが違います"_sj);
                    break;
                case SystemDataStatus::Ok:
                    take(image);
                    result = true;
                    // The copy of the last good start, replaced in one step.
                    {
                        const platform::MainThreadWrite writing;
                        platform::WriteWholeFileAtomic(kLastGoodBackup, bytes.data(), bytes.size());
                    }
                    break;
            }
        }
        f.Close();
    } else if (inSaveFolder && platform::PathExists(kSystemDataFile)) {
        // There, but not a file that opens for reading: replaced unkept, it would take the
        // player's newest data with it.
        damage = "SystemDataの読み込みが失敗しました"_sj;
    }
    if (damage) {
        // The game goes on with the newest backup that loads, the player's own data, rather
        // than with new data that would soon replace every backup: system.da0 is the file
        // before the latest write, system.da_ that of the last good start, older still.
        std::string taken;
        for (int n = 0; n <= kBackupCount && taken.empty(); ++n) {
            const std::string name = n < kBackupCount ? BackupName(n) : kLastGoodBackup;
            std::vector<uint8_t> backup;
            SystemDataImage image;
            if (platform::ReadWholeFile(name, backup, kMaxSystemDataFile) &&
                DecodeSystemData(backup, title, mode, image) == SystemDataStatus::Ok) {
                take(image);
                taken = name;
                result = true;
            }
        }
        if (taken.empty()) {
            ShowSystemError(damage);
        } else {
            CQnString message;
            ShowSystemError(
                message.Format("%s\nバックアップ「%s」を読み込みました"_sj, damage, taken.c_str())
                    .GetString());
        }
    }
    // A damaged file stays where it is until the next write keeps it aside.
    m_sysDataReplacesDamaged = damage != nullptr;
    platform::SetCurrentDirectory(m_settings.installFolder.GetString());
    return result;
}
