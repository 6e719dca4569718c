// The program's entry point. Start-up, the main loop and the exit live in the game object;
// until it is wired in, the program only reports what it is.
#include <cstdio>

int main() {
    std::fprintf(stderr, "varentioEx: the game object is not built yet.\n");
    return 0;
}
