// The character viewer's message dialog: a speaker chosen from a list and a text of several
// lines, shown by zenity or kdialog when one is installed (CP932 in and out).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

struct MessageEditFields {
    std::vector<std::string> names;  // the list, in order
    int selected = 0;                // index into names
    std::string text;                // lines separated by LF
};

// Shows the dialog with the fields as they are; true when the player confirmed (the fields then
// hold the choice), false when the dialog was cancelled or no dialog program could run.
bool ShowMessageEditDialog(const char* caption, MessageEditFields& fields);

// Test hook: every dialog goes to the hook instead; an empty function removes it.
using MessageEditDialogHook = std::function<bool(MessageEditFields& fields)>;
void SetMessageEditDialogHookForTest(MessageEditDialogHook hook);

}  // namespace platform
