// The map handed from the ADV stage to the map stage: the map number and ten destinations.
#pragma once

#include <cstdint>

struct MapDestination {
    uint8_t enabled = 0;
    int32_t act = -1;
    int32_t scene = -1;
    int32_t jump = -1;
};

struct MapData {
    static constexpr int kDestinations = 10;

    int32_t mapNumber = 0;
    MapDestination destinations[kDestinations];
};
