// The save and load screen, stage 17.
#include "core/CTessera.h"

uint8_t g_saveLoadMode[2] = {};

void CTessera::SetSaveLoadMode(bool save, bool locked) {
    g_saveLoadMode[0] = save ? 1 : 0;
    g_saveLoadMode[1] = locked ? 1 : 0;
}
