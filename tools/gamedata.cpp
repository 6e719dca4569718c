// gamedata FOLDER: writes the smallest data folder the program starts on (identity file,
// definition tables, message-window picture, Tessera.ini) into FOLDER, which must exist.
#include <cstdio>

#include "tools/lib/StartupData.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gamedata FOLDER\n");
        return 2;
    }
    if (!tools::WriteStartupData(argv[1])) {
        std::fprintf(stderr, "gamedata: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
