#include "core/ErrorBox.h"

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Text.h"

namespace {

// Both never destroyed: the static game object's destructor takes its handler back after
// every function-local static has gone.
std::mutex& HandlerMutex() {
    static auto* m = new std::mutex;
    return *m;
}

ErrorBoxHandler& Handler() {
    static auto* handler = new ErrorBoxHandler;
    return *handler;
}

}  // namespace

ErrorBoxHandler SetErrorBoxHandler(ErrorBoxHandler handler) {
    std::lock_guard lock(HandlerMutex());
    ErrorBoxHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

void ShowErrorBox(const char* text, const char* caption) {
    if (!text) text = "";
    if (!caption) caption = "";
    ErrorBoxHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    // Called outside the lock: a handler may block on a modal box for a long time.
    if (handler) {
        handler(text, caption);
        return;
    }
    std::fprintf(stderr, "[%s] %s\n", platform::Cp932ToUtf8(caption).c_str(),
                 platform::Cp932ToUtf8(text).c_str());
}

void ShowSystemError(const char* text) {
    ShowErrorBox(text, kSystemErrorCaption);
}
