// Linked into the program and every test program. Under AddressSanitizer a library, once
// opened, stays loaded: the leak check at exit reads the globals of every loaded library, and a
// library closed before it (the OpenGL driver SDL's renderer opens) leaves the blocks its globals
// held reported as leaks of an unknown module, which no suppression can name.
#include "platform/AddressSanitizer.h"

#ifdef VX_ADDRESS_SANITIZER
extern "C" int dlclose(void*) {
    return 0;
}
#endif
