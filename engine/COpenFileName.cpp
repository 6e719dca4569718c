#include "engine/COpenFileName.h"

#include <cstring>
#include <utility>
#include <vector>

#include "engine/Cp932Literal.h"
#include "platform/DialogProgram.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace {

// The filter as the dialog list shows it: "画像ファイル" for *.png, and every file.
constexpr auto& kFilter = "画像ファイル\0*.png\0全てのファイル\0"_sj;

struct FilterEntry {
    std::string description;  // UTF-8
    std::string pattern;
};

// The description/pattern pairs of a filter list; an entry without a pattern matches every file.
std::vector<FilterEntry> ParseFilter(const char* filter) {
    std::vector<FilterEntry> entries;
    if (!filter) return entries;
    for (const char* p = filter; *p;) {
        FilterEntry entry;
        entry.description = platform::Cp932ToUtf8(p);
        p += std::strlen(p) + 1;
        entry.pattern = *p ? p : "*";
        if (*p) p += std::strlen(p) + 1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The bytes that UTF-8 text of Latin-1 characters spells; false for any other text.
bool Latin1FromUtf8(std::string& text) {
    std::u32string chars;
    if (!platform::Utf8ToUtf32(text, chars)) return false;
    std::string bytes;
    for (char32_t c : chars) {
        if (c > 0xFF) return false;
        bytes.push_back(static_cast<char>(c));
    }
    text = std::move(bytes);
    return true;
}

std::string FileNameOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace

COpenFileName::COpenFileName() {
    m_save = true;
    Init();
}

COpenFileName::~COpenFileName() = default;

void COpenFileName::Init() {
    m_ofn = OPENFILENAMEA{};
    m_ofn.lStructSize = kRecordSize;
    m_ofn.lpstrFile = m_fileName;
    m_ofn.nMaxFile = kFileBufferSize;
    if (m_save) {
        m_ofn.lpstrTitle = "名前を付けて保存"_sj;
        m_ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_EXPLORER | OFN_LONGNAMES;
    } else {
        m_ofn.lpstrTitle = "開く"_sj;
        m_ofn.Flags = OFN_HIDEREADONLY | OFN_FILEMUSTEXIST | OFN_EXPLORER | OFN_LONGNAMES;
    }
}

void COpenFileName::SetDefExt() {
    m_ofn.lpstrDefExt = ".png";
}

void COpenFileName::SetFilter() {
    m_ofn.lpstrFilter = kFilter;
    m_ofn.nFilterIndex = 1;
}

std::string COpenFileName::RunDialog(const std::string& proposed, bool named) {
    const std::string title = platform::Cp932ToUtf8(m_ofn.lpstrTitle ? m_ofn.lpstrTitle : "");
    const std::vector<FilterEntry> filters = ParseFilter(m_ofn.lpstrFilter);
    std::vector<std::string> argv;
    std::vector<std::string> env;
    bool latin1 = false;
    if (platform::FindProgram("zenity")) {
        argv = {"zenity", "--file-selection", "--title=" + title, "--filename=" + proposed};
        if (m_save) argv.push_back("--save");
        if (m_save && (m_ofn.Flags & OFN_OVERWRITEPROMPT)) argv.push_back("--confirm-overwrite");
        for (const FilterEntry& f : filters)
            argv.push_back("--file-filter=" + f.description + " | " + f.pattern);
        // GTK reads names in the filename encoding it is given (the player's may be any) and
        // answers in UTF-8, "(null)" for a name not in that encoding. Where the proposed folder's
        // name is not UTF-8, names are read as Latin-1, which takes every byte, and the answer
        // is turned back below.
        std::u32string chars;
        latin1 = !platform::Utf8ToUtf32(proposed, chars);
        env.push_back(std::string("G_FILENAME_ENCODING=") + (latin1 ? "ISO-8859-1" : "UTF-8"));
    } else if (platform::FindProgram("kdialog")) {
        std::string list;
        for (const FilterEntry& f : filters)
            list += (list.empty() ? "" : "\n") + f.pattern + "|" + f.description;
        argv = {"kdialog", "--title", title, m_save ? "--getsavefilename" : "--getopenfilename",
                proposed};
        if (!list.empty()) argv.push_back(list);
    } else {
        // No dialog program: the proposed name as it is, when there is one.
        return named ? proposed : std::string();
    }
    const platform::ProgramResult result = platform::RunDialogProgram(argv, env);
    using Ending = platform::ProgramResult::Ending;
    // Ended without the player's answer (a signal, the game's end): nothing chosen.
    if (result.ending == Ending::Killed) return {};
    if (result.ending == Ending::NotStarted || (result.status != 0 && result.status != 1))
        return named ? proposed : std::string();  // it could not show a dialog: as without one
    if (result.status == 1) return {};            // cancelled
    std::string answer = result.output;
    // A name may hold a line feed; the answer ends with one.
    if (!answer.empty() && answer.back() == '\n') answer.pop_back();
    if (latin1 && !Latin1FromUtf8(answer)) return {};
    // "(null)" (a name GTK could not spell) or a relative answer names no file.
    if (answer.empty() || answer[0] != '/') return {};
    return answer;
}

BOOL COpenFileName::Show() {
    const std::string folder = platform::GetCurrentDirectory();
    if (m_ofn.Flags & OFN_ALLOWMULTISELECT) {
        // The dialogs here choose one file; the name buffer is the one to fill.
        m_ofn.lpstrFile = m_fileName;
        m_ofn.nMaxFile = kFileBufferSize;
    }
    m_ofn.Flags |= OFN_EXPLORER | OFN_LONGNAMES;
    if (!m_ofn.lpstrFile || m_ofn.nMaxFile == 0) return 0;

    // The proposed path: the name in the initial folder, else in the Pictures folder.
    const std::string name = FileNameOf(m_ofn.lpstrFile);
    std::string start = m_ofn.lpstrInitialDir && *m_ofn.lpstrInitialDir
                            ? m_ofn.lpstrInitialDir
                            : platform::GetUserFolder(platform::UserFolder::Pictures);
    if (!name.empty()) start += "/" + name;
    std::string chosen = RunDialog(platform::ResolvePath(start), !name.empty());
    BOOL result = 0;
    if (!chosen.empty() && !FileNameOf(chosen).empty()) {
        std::string path = platform::HostPathToGame(chosen);
        const char* ext = m_ofn.lpstrDefExt;
        if (ext && *ext && FileNameOf(path).find('.') == std::string::npos)
            path += std::string(".") + (ext[0] == '.' ? ext + 1 : ext);
        if (path.size() < m_ofn.nMaxFile) {
            std::memcpy(m_ofn.lpstrFile, path.c_str(), path.size() + 1);
            result = 1;
        }
    }
    platform::SetCurrentDirectory(folder);
    return result;
}
