#include "core/CrashDump.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "core/Settings.h"
#include "engine/Cp932Literal.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/MessageBox.h"
#include "platform/Process.h"
#include "platform/ProcessEnd.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace {

constexpr char kMakerTag[] = "varentioEx dev";  // 14 characters
constexpr int kStackLines = 8;
constexpr int kMaxFrames = 80;
constexpr int kBacktraceFrames = 64;

constexpr auto& kAbnormalEndCaption = "例外処理"_sj;
// The arguments with which this program only shows the abnormal-end box.
constexpr char kCrashBoxArgument[] = "--crash-box";

// This program started afresh to show the box: its arguments and a copy of the environment.
struct CrashBoxProgram {
    std::string name;
    std::vector<std::string> environment;
    std::vector<char*> argv;
    std::vector<char*> envp;
};

// Everything the signal handler needs is formatted here beforehand.
int g_dumpFd = -1;
char g_dumpPath[PATH_MAX] = "VARENTIOEXdump.txt";
// Where the report file is not there yet, the report is written beside it under a temporary name
// of the staged files' pattern, locked as theirs are, and takes the file's name once whole: a
// report given up leaves no file but a dead writer's temporary, which the next start removes.
// Its last six letters are drawn at the crash.
char g_tempPath[PATH_MAX + 16] = ".VARENTIOEXdump.txt.vxtmp-XXXXXX";
bool g_writingTemp = false;
// What a bound that gives the report up says: before the report file is opened, for a new file,
// and for one appended to.
char g_givenUpUnopened[PATH_MAX + 128] = "";
char g_givenUpNew[PATH_MAX + 128] = "";
char g_givenUpAppended[PATH_MAX + 128] = "";
char g_applicationLine[256] = " ver 1.0.0.0";
char g_abnormalEndText[1024] = "";
// The box as standard error shows it, "[caption] text" in UTF-8.
char g_abnormalEndLine[4096] = "";
// Never destroyed: a fault may come while the exit destroys the statics.
CrashBoxProgram* g_boxProgram = nullptr;
// The game's window on the display, which the box is kept over, as GetWindowNameOnDisplay names
// it: written in turns, so that the box's arguments always point at a whole name.
char g_boxOwner[2][32] = {};
int g_boxOwnerNext = 0;

void Put(const platform::SignalSafeText& text) {
    if (g_dumpFd >= 0) platform::WriteAll(g_dumpFd, text.Data(), text.Size());
}

void Put(const char* text) {
    if (g_dumpFd >= 0) platform::WriteAll(g_dumpFd, text, strlen(text));
}

// The Documents folder, made where it is missing, since the box tells the player to look there;
// else the desktop, else the current folder at the time of the crash.
void ChooseDumpPath() {
    for (platform::UserFolder which :
         {platform::UserFolder::Documents, platform::UserFolder::Desktop}) {
        std::string folder = platform::GetUserFolder(which);
        if (folder.empty()) continue;
        if (which == platform::UserFolder::Documents) platform::CreateDirectory(folder);
        if (!platform::DirectoryExists(folder)) continue;
        std::string host = platform::ResolvePath(folder + "/" + kCrashDumpFileName);
        if (host.size() < sizeof g_dumpPath) {
            memcpy(g_dumpPath, host.c_str(), host.size() + 1);
            return;
        }
    }
    snprintf(g_dumpPath, sizeof g_dumpPath, "%s", kCrashDumpFileName);
}

void PrepareReportFiles() {
    const char* slash = strrchr(g_dumpPath, '/');
    const int folder = slash ? static_cast<int>(slash + 1 - g_dumpPath) : 0;
    snprintf(g_tempPath, sizeof g_tempPath, "%.*s.%s.vxtmp-XXXXXX", folder, g_dumpPath,
             g_dumpPath + folder);
    snprintf(g_givenUpUnopened, sizeof g_givenUpUnopened,
             "The crash report did not end in time and was given up: %s is kept as it was.\n",
             g_dumpPath);
    snprintf(g_givenUpNew, sizeof g_givenUpNew,
             "The crash report did not end in time and was given up: %s is not made.\n",
             g_dumpPath);
    snprintf(g_givenUpAppended, sizeof g_givenUpAppended,
             "The crash report did not end in time and was given up: %s keeps the reports before "
             "it.\n",
             g_dumpPath);
}

// The report file open for appending, when it is there; -1 with errno ENOENT when it is not.
int OpenReportFile() {
    // As every file of the program: never waited on, and only a regular file.
    errno = 0;
    const int fd = platform::OpenRegularHostFile(g_dumpPath, platform::OpenMode::ReadWrite);
    if (fd >= 0 && fcntl(fd, F_SETFL, O_APPEND) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A new temporary file beside the report file, locked; -1 when none can be made.
int CreateTemporaryReport() {
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    char* unique = g_tempPath + strlen(g_tempPath) - 6;
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 20 ^
                    static_cast<uint64_t>(getpid()) << 40;
    for (int attempt = 0; attempt < 16; ++attempt) {
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005u + 1442695040888963407u;
            unique[i] = kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        const int fd = open(g_tempPath, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd >= 0) flock(fd, LOCK_EX | LOCK_NB);
        return fd;
    }
    return -1;
}

// Appends the whole temporary report to the report file another process made meanwhile.
void AppendTemporaryReport() {
    const int to = OpenReportFile();
    if (to < 0) return;
    char buffer[4096];
    ssize_t n = 0;
    lseek(g_dumpFd, 0, SEEK_SET);
    while ((n = read(g_dumpFd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0 && !platform::WriteAll(to, buffer, static_cast<size_t>(n))) break;
    close(to);
}

// The whole temporary report takes the report file's name, never replacing one that another
// process made meanwhile: that one gets it appended.
void NameTemporaryReport() {
    bool named = link(g_tempPath, g_dumpPath) == 0;
    // Where the file system has no hard links.
    if (!named && errno != EEXIST)
        named = syscall(SYS_renameat2, AT_FDCWD, g_tempPath, AT_FDCWD, g_dumpPath,
                        RENAME_NOREPLACE) == 0;
    if (!named && errno == EEXIST) AppendTemporaryReport();
    unlink(g_tempPath);
}

void OnFault(const platform::CrashInfo& info) {
    EndWithCrashReport(info);
}

void OnTerminate() {
    platform::ClaimEndForCrash(0);
    platform::CrashInfo info;
    platform::CaptureRegisters(info.registers);
    EndWithCrashReport(info);
}

// Words of the register size, as many digits as the platform's addresses have.
constexpr int kWordDigits = static_cast<int>(sizeof(uintptr_t) * 2);

}  // namespace

void InstallCrashReport() {
    ChooseDumpPath();
    PrepareReportFiles();
    // Until the identity file is read, the program's own name.
    SetCrashReportDisplayName(kGameId);
    platform::InstallCrashHandler(OnFault);
    std::set_terminate(OnTerminate);
}

void UseOwnProgramForCrashBox(const char* programName) {
    auto* program = new CrashBoxProgram;
    program->name = programName;
    for (char** entry = environ; *entry; ++entry) program->environment.emplace_back(*entry);
    program->argv = {program->name.data(), const_cast<char*>(kCrashBoxArgument), g_abnormalEndText,
                     g_boxOwner[1 - g_boxOwnerNext], nullptr};
    for (std::string& entry : program->environment) program->envp.push_back(entry.data());
    program->envp.push_back(nullptr);
    g_boxProgram = program;
}

void KeepCrashBoxOver(HWND window) {
    char* name = g_boxOwner[g_boxOwnerNext];
    snprintf(name, sizeof g_boxOwner[0], "%s", platform::GetWindowNameOnDisplay(window).c_str());
    g_boxOwnerNext = 1 - g_boxOwnerNext;
    if (g_boxProgram) std::atomic_ref<char*>(g_boxProgram->argv[3]).store(name);
}

bool ShowCrashBoxIfAsked(int argc, char* argv[]) {
    if (argc != 4 || strcmp(argv[1], kCrashBoxArgument) != 0) return false;
    platform::MessageBoxOverWindow(argv[3], argv[2], kAbnormalEndCaption,
                                   platform::MB_ICONHAND | platform::MB_SYSTEMMODAL);
    platform::ShutdownPlatform();
    return true;
}

void SetCrashReportDisplayName(const char* displayName) {
    snprintf(g_applicationLine, sizeof g_applicationLine, "%s%s%s ver %s", displayName, "", "",
             "1.0.0.0");
    snprintf(
        g_abnormalEndText, sizeof g_abnormalEndText,
        "異常エラーが発生しましたので「%s」は終了します\n\n異常終了の情報はマイドキュメント内「%"
        "s」に出力されていますので、サポートに問い合わせる場合は、メールに添付してください"_sj,
        displayName, kCrashDumpFileName);
    snprintf(g_abnormalEndLine, sizeof g_abnormalEndLine, "[%s] %s\n",
             platform::Cp932ToUtf8(kAbnormalEndCaption).c_str(),
             platform::Cp932ToUtf8(g_abnormalEndText).c_str());
}

void WriteCrashDumpHeader(const char* applicationLine) {
    platform::SetCrashReportGivenUpLine(g_givenUpUnopened);
    g_dumpFd = OpenReportFile();
    g_writingTemp = g_dumpFd < 0 && errno == ENOENT;
    if (g_writingTemp) g_dumpFd = CreateTemporaryReport();
    if (g_dumpFd < 0) return;
    platform::SetCrashReportGivenUpLine(g_writingTemp ? g_givenUpNew : g_givenUpAppended);
    platform::CrashTime t;
    platform::GetCrashTime(t);
    platform::SignalSafeText line;
    line.Text("============================= ");
    line.Dec(static_cast<uint64_t>(t.year % 100), 2)
        .Text("/")
        .Dec(static_cast<uint64_t>(t.month), 2);
    line.Text("/").Dec(static_cast<uint64_t>(t.day), 2).Text(" ");
    line.Dec(static_cast<uint64_t>(t.hour), 2).Text(":").Dec(static_cast<uint64_t>(t.minute), 2);
    line.Text(":").Dec(static_cast<uint64_t>(t.second), 2).Text(".");
    line.Dec(static_cast<uint64_t>(t.millisecond), 3).Text(" ").Text(kMakerTag).Text(" ");
    Put(line);
    Put(applicationLine);
    Put("\r\n");
}

void WriteCrashDumpContext(const platform::CrashInfo& context) {
    const platform::CrashRegisters& r = context.registers;
    platform::SignalSafeText line;
    if (context.signal != 0) {
        line.Text("signal ").Dec(static_cast<uint64_t>(context.signal), 1).Text(" address=");
        line.Hex(reinterpret_cast<uintptr_t>(context.faultAddress), kWordDigits).Text("\r\n");
        Put(line);
    }
    if (!r.valid) {
        Put("registers unavailable\r\n");
    } else {
        const struct {
            const char* name;
            uint64_t value;
        } first[] = {{"rax=", r.rax},  {" rbx=", r.rbx}, {" rcx=", r.rcx},
                     {" rdx=", r.rdx}, {" rsi=", r.rsi}, {" rdi=", r.rdi},
                     {" rbp=", r.rbp}, {" rsp=", r.rsp}, {" rip=", r.rip}},
          second[] = {{"r8=", r.r8},    {" r9=", r.r9},   {" r10=", r.r10}, {" r11=", r.r11},
                      {" r12=", r.r12}, {" r13=", r.r13}, {" r14=", r.r14}, {" r15=", r.r15}};
        line.Clear();
        for (const auto& reg : first) line.Text(reg.name).Hex(reg.value, 16);
        Put(line.Text("\r\n"));
        line.Clear();
        for (const auto& reg : second) line.Text(reg.name).Hex(reg.value, 16);
        Put(line.Text("\r\n"));
    }

    // Stack: 32 bytes a line from the stack pointer, up to the first unreadable line.
    Put("Stack Dump\r\n");
    constexpr int kWordsPerLine = 32 / sizeof(uintptr_t);
    for (int i = 0; r.valid && i < kStackLines; ++i) {
        uintptr_t words[kWordsPerLine];
        const auto* at = reinterpret_cast<const uint8_t*>(r.rsp) + i * 32;
        if (!platform::SafeReadMemory(at, words, sizeof words)) break;
        line.Clear();
        for (int w = 0; w < kWordsPerLine; ++w) {
            if (w) line.Text(" ");
            line.Hex(words[w], kWordDigits);
        }
        Put(line.Text("\r\n"));
    }

    // Frame-pointer chain: saved frame pointer, return address, ten parameter words, and the
    // first code bytes at the return address.
    Put("FramePtr ReturnAd Param#01 Param#02 Param#03 Param#04 Param#05 Param#06 Param#07 "
        "Param#08 Param#09 Param#10 MachineCode\r\n");
    uintptr_t frame = r.valid ? static_cast<uintptr_t>(r.rbp) : 0;
    for (int i = 0; i < kMaxFrames && frame != 0; ++i) {
        uintptr_t words[12];
        if (!platform::SafeReadMemory(reinterpret_cast<const void*>(frame), words, sizeof words))
            break;
        line.Clear();
        for (uintptr_t w : words) line.Hex(w, kWordDigits).Text(" ");
        uint8_t code[8];
        if (platform::SafeReadMemory(reinterpret_cast<const void*>(words[1]), code, sizeof code)) {
            for (int b = 0; b < 8; ++b) {
                if (b) line.Text(" ");
                line.Hex(code[b], 2);
            }
        }
        Put(line.Text("\r\n"));
        frame = words[0];
    }

    // Optimised code keeps no frame-pointer chain, so the unwinder's view follows.
    Put("Backtrace\r\n");
    void* frames[kBacktraceFrames];
    int count = platform::CaptureBacktrace(frames, kBacktraceFrames);
    if (g_dumpFd >= 0) platform::WriteBacktrace(frames, count, g_dumpFd);
    Put("\r\n");
}

void CloseCrashDump() {
    Put("\r\n\r\n");
    if (g_dumpFd >= 0 && g_writingTemp) NameTemporaryReport();
    if (g_dumpFd >= 0) close(g_dumpFd);
    g_dumpFd = -1;
}

void EndWithCrashReport(const platform::CrashInfo& context) {
    // The game's dialogs go with it before its box comes up.
    platform::EndRunningPrograms();
    platform::ReleaseReservedDescriptors();
    WriteCrashDumpHeader(g_applicationLine);
    WriteCrashDumpContext(context);
    CloseCrashDump();
    // Asked to end before the fault or while the report was written (a log-out, the display
    // gone): nobody is there to answer the box, and its text goes to standard error as every box
    // on the way out.
    if (!platform::CrashReportWritten()) {
        platform::WriteAll(STDERR_FILENO, g_abnormalEndLine, strlen(g_abnormalEndLine));
        platform::EndProcessNow();
    }
    // A box needs the allocator, SDL and the display, none of which may be used here (the fault
    // may have come with any of their locks held): this program started afresh shows it, and
    // this one waits until it is answered. Without one, its text goes to standard error.
    if (!g_boxProgram || platform::RunProgramAndWait("/proc/self/exe", g_boxProgram->argv.data(),
                                                     g_boxProgram->envp.data()) != 0)
        platform::WriteAll(STDERR_FILENO, g_abnormalEndLine, strlen(g_abnormalEndLine));
    platform::EndProcessNow();
}
