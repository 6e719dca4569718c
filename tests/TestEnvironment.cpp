// Linked into every test program: SDL runs on its dummy drivers unless the caller chose others,
// so the suites need neither a display nor a sound card.
#include <cstdlib>

namespace {

struct HeadlessSdl {
    HeadlessSdl() {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    }
} g_headlessSdl;

}  // namespace
