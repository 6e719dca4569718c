/*
 * Runs the message dialog through an outside program, zenity when found and otherwise kdialog:
 * first a radio list picks the speaker, then a text box edits the body. Text goes to the programs
 * as UTF-8 and comes back as CP932. A test hook, when set, takes every call instead. The fields
 * change only when both steps end with OK.
 */
#include "platform/MessageEditDialog.h"

#include <cstdlib>

#include "platform/DialogProgram.h"
#include "platform/Process.h"
#include "platform/Text.h"

namespace platform {
namespace {

// A function-local static, built on first use; while it holds an empty function the real dialogs
// run.
MessageEditDialogHook& Hook() {
    static MessageEditDialogHook hook;
    return hook;
}

// The player's answer: the dialog ended on its own with OK. A dialog that could not run, was
// cancelled or ended without the player (a signal, the game's end) gives none.
bool Answered(const ProgramResult& result) {
    return result.ending == ProgramResult::Ending::Exited && result.status == 0;
}

// Only one final LF is removed, so "3\n" reaches strtol as "3" and a text ending in two LFs keeps
// one.
std::string WithoutLastLineFeed(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// The speaker: its index, or -1 when cancelled.
int ChooseSpeaker(const std::string& caption, const MessageEditFields& fields) {
    std::vector<std::string> argv;
    const bool zenity = FindProgram("zenity");
    if (zenity) {
        // The hidden second column holds the index and is what zenity prints, so the answer is a
        // number even when names repeat.
        argv = {"zenity",          "--list",          "--radiolist",    "--title=" + caption,
                "--text=名前欄",   "--column=",       "--column=index", "--column=名前欄",
                "--hide-column=2", "--print-column=2"};
    } else {
        argv = {"kdialog", "--title", caption, "--radiolist", "名前欄"};
    }
    for (size_t i = 0; i < fields.names.size(); ++i) {
        const bool on = static_cast<int>(i) == fields.selected;
        const std::string name = Cp932ToUtf8(fields.names[i]);
        if (zenity) {
            argv.insert(argv.end(), {on ? "TRUE" : "FALSE", std::to_string(i), name});
        } else {
            // For kdialog each entry is a tag, a label and an on/off state, with the index as the
            // tag.
            argv.insert(argv.end(), {std::to_string(i), name, on ? "on" : "off"});
        }
    }
    const ProgramResult result = RunDialogProgram(argv);
    if (!Answered(result)) return -1;
    const std::string answer = WithoutLastLineFeed(result.output);
    char* end = nullptr;
    // With three names, "2" gives 2, while "2x", "" or "5" give -1.
    const long index = std::strtol(answer.c_str(), &end, 10);
    if (answer.empty() || *end != '\0' || index < 0 ||
        index >= static_cast<long>(fields.names.size()))
        return -1;
    return static_cast<int>(index);
}

// The edited text (UTF-8), false when cancelled.
bool EditText(const std::string& caption, const std::string& text, std::string& out) {
    // zenity edits the text it reads on its standard input.
    const ProgramResult result =
        FindProgram("zenity")
            ? RunDialogProgram({"zenity", "--text-info", "--editable", "--title=" + caption}, {},
                               text)
            : RunDialogProgram({"kdialog", "--title", caption, "--textinputbox", "本文", text});
    if (!Answered(result)) return false;
    out = WithoutLastLineFeed(result.output);
    return true;
}

}  // namespace

bool ShowMessageEditDialog(const char* caption, MessageEditFields& fields) {
    // The hook's fields and answer are used as they are, without the CP932 conversion.
    if (Hook()) return Hook()(fields);
    if (!FindProgram("zenity") && !FindProgram("kdialog")) return false;
    const std::string title = Cp932ToUtf8(caption ? caption : "");
    const int speaker = ChooseSpeaker(title, fields);
    if (speaker < 0) return false;
    std::string text;
    if (!EditText(title, Cp932ToUtf8(fields.text), text)) return false;
    // Written only after both steps succeed, so a cancelled text edit also leaves the old speaker.
    fields.selected = speaker;
    fields.text = Utf8ToCp932(text);
    return true;
}

void SetMessageEditDialogHookForTest(MessageEditDialogHook hook) {
    Hook() = std::move(hook);
}

}  // namespace platform
