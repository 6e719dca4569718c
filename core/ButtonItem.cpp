/*
 * Builds a live button from its definition, copying each look's texture and source and resolving
 * its destination.
 */
#include "core/ButtonItem.h"

ButtonItem::ButtonItem(const ButtonDef& def)
    : id(def.id), state(kButtonNormal), screen(def.screen), inputBit(def.inputBit) {
    for (int look = 0; look < kLookCount; ++look) {
        texture[look] = def.texture[look];
        source[look] = def.source[look];
        const ButtonRect& d = def.dest[look];
        // Example: source {0,0,40,20} with screen top-left (100,50) gives destination
        // {100,50,140,70}.
        if (d.left == 0 && d.right == 0) {
            const ButtonRect& s = def.source[look];
            dest[look] = ButtonRect{screen.left, screen.top, screen.left + (s.right - s.left),
                                    screen.top + (s.bottom - s.top)};
        } else {
            dest[look] = d;
        }
    }
}
