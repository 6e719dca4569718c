#include "platform/DialogProgram.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/Process.h"
#include "platform/XDisplay.h"

namespace platform {
namespace {

// "" stands for the player's own, as the environment names it.
bool IsInstalledUtf8Locale(const std::string& name) {
    const locale_t locale = newlocale(LC_CTYPE_MASK, name.c_str(), locale_t(0));
    if (!locale) return false;
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
}

}  // namespace

std::string DialogProgramLocale() {
    // A locale that is not installed leaves a program in C, whatever its name says.
    if (IsInstalledUtf8Locale("")) return "";
    std::string name;
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            name = value;
            break;
        }
    }
    const std::string language = name.substr(0, name.find_first_of(".@"));
    if (!language.empty() && IsInstalledUtf8Locale(language + ".UTF-8")) return language + ".UTF-8";
    return "C.UTF-8";
}

ProgramResult RunDialogProgram(const std::vector<std::string>& argv, std::vector<std::string> env,
                               std::string input) {
    ProgramRun run;
    run.env = std::move(env);
    if (const std::string locale = DialogProgramLocale(); !locale.empty())
        run.env.push_back("LC_ALL=" + locale);
    run.input = std::move(input);
    run.watched = DisplayConnection();
    if (run.watched >= 0) {
        run.onReadable = ReadDisplayEvents;
        // What came before is not told by the connection any more, once it is in Xlib's queue.
        ReadDisplayEvents();
    }
    return RunProgram(argv, run);
}

}  // namespace platform
