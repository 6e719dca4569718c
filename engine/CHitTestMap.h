// A byte-per-pixel map of screen regions, read from a ".hmp" entry: u32 width, u32 height, then
// width x height region numbers row by row from the top.
#pragma once

#include <cstdint>
#include <memory>

class CHitTestMap {
public:
    CHitTestMap() = default;
    CHitTestMap(const CHitTestMap&) = delete;
    CHitTestMap& operator=(const CHitTestMap&) = delete;
    virtual ~CHitTestMap();

    // False, leaving the map without cells, when the entry cannot be read whole or its size
    // does not add up.
    bool Load(const char* entry, const char* archive);
    // The region number (0-255) of pixel (x, y); -1 outside the map or without cells.
    int HitTest(int x, int y) const;
    void Release();

private:
    std::unique_ptr<uint8_t[]> m_cells;
    int m_width = 0;
    int m_height = 0;
};
