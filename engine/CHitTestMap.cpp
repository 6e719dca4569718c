/*
 * Loads a byte-per-pixel hit-test map from an archive entry and answers which region a pixel lies
 * in. Load releases the old map first and keeps cells only when the whole entry reads; HitTest
 * checks bounds against the loaded size.
 */
#include "engine/CHitTestMap.h"

#include <climits>

#include "engine/ByteReader.h"
#include "engine/CFPK.h"

namespace {

// Two little-endian u32 words: the width, then the height.
constexpr int kHitMapHeaderSize = 8;

// Reads the cells of an open entry; false when the header or the cells are short or the size
// they claim does not fit the entry.
bool ReadCells(CFPK& reader, std::unique_ptr<uint8_t[]>& cells, int& width, int& height) {
    uint8_t word[4];
    if (reader.Read(word, 4) != 4) return false;
    const uint32_t w = ByteReader::LoadU32LE(word);
    if (reader.Read(word, 4) != 4) return false;
    const uint32_t h = ByteReader::LoadU32LE(word);
    // Negative for an entry shorter than the header; that case is refused below.
    const int64_t available = static_cast<int64_t>(reader.GetFileSize()) - kHitMapHeaderSize;
    const uint64_t count = static_cast<uint64_t>(w) * h;  // cannot overflow: both below 2^32
    // Sizes above INT_MAX are refused so they fit the int members; bytes past the cells are
    // allowed, since count need only not exceed what remains.
    if (w > INT_MAX || h > INT_MAX || available < 0 || count > static_cast<uint64_t>(available))
        return false;
    auto bytes = std::make_unique<uint8_t[]>(count);
    // A map with zero width or height reads nothing and still loads, and every HitTest on it
    // returns -1.
    if (count > 0 && reader.Read(bytes.get(), static_cast<int>(count)) != static_cast<int>(count))
        return false;
    // The outputs are set only on success, so a failure leaves the map as Load's Release left it.
    cells = std::move(bytes);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

}  // namespace

CHitTestMap::~CHitTestMap() {
    Release();
}

bool CHitTestMap::Load(const char* entry, const char* archive) {
    Release();
    CFPK reader;
    if (!reader.Create(archive)) return false;
    bool ok = reader.Open(entry);
    if (ok) {
        ok = ReadCells(reader, m_cells, m_width, m_height);
        // Close runs only after a successful Open; Delete runs either way.
        reader.Close();
    }
    reader.Delete();
    return ok;
}

int CHitTestMap::HitTest(int x, int y) const {
    if (!m_cells || x < 0 || x >= m_width || y < 0 || y >= m_height) return -1;
    // Row-major from the top: (x=3, y=2) in a 10-wide map is cell 23.
    return m_cells[static_cast<size_t>(y) * m_width + x];
}

void CHitTestMap::Release() {
    m_cells.reset();
    m_width = 0;
    m_height = 0;
}
