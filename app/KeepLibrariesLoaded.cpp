// Linked into the program and every test program. Under AddressSanitizer a library, once
// opened, stays loaded: the leak check at exit reads the globals of every loaded library, and a
// library closed before it (the OpenGL driver SDL's renderer opens) leaves the blocks its globals
// held reported as leaks of an unknown module, which no suppression can name.
#if defined(__SANITIZE_ADDRESS__)
#define VX_KEEP_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VX_KEEP_LIBRARIES 1
#endif
#endif
#ifdef VX_KEEP_LIBRARIES
extern "C" int dlclose(void*) {
    return 0;
}
#endif
