// Switches of the running play that are not saved.
#pragma once

struct RuntimeFlags {
    bool noCgSeenMark = false;  // CGs shown now are not marked seen
};
