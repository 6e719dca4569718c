#include "engine/CFPK.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/ByteReader.h"
#include "engine/Cp932Literal.h"
#include "engine/FpkFormat.h"
#include "engine/Rle0Decoder.h"
#include "engine/Trace.h"
#include "platform/Text.h"

namespace {

constexpr int kHistorySize = static_cast<int>(fpk::kZlc2Window);
constexpr int kBlockSize = 65536;
constexpr int kReadBufferSize = kHistorySize + kBlockSize;
// Forward seeks in a ZLC2 entry decode and discard this much at a time.
constexpr int kSeekStep = 1024;
constexpr int kMaxName = 260;

constexpr auto& kDirectAccessName = "直接アクセスモード"_sj;

void CopyName(char (&dst)[256], const char* src) {
    size_t n = strnlen(src, sizeof dst - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

uint8_t UpperAscii(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 0x20) : c;
}

// Equality without regard to ASCII case; the trail byte of a double-byte character is compared
// as it stands.
bool NamesEqual(const char* a, const char* b) {
    for (;;) {
        uint8_t ca = static_cast<uint8_t>(*a);
        uint8_t cb = static_cast<uint8_t>(*b);
        if (platform::IsLeadByte(ca)) {
            if (ca != cb) return false;
            ++a;
            ++b;
            if (*a != *b) return false;
            if (*a == '\0') return true;
        } else {
            if (UpperAscii(ca) != UpperAscii(cb)) return false;
            if (ca == '\0') return true;
        }
        ++a;
        ++b;
    }
}

// A 32-bit digest of a name that is equal for names NamesEqual takes as equal (single bytes
// folded to capitals, double-byte characters as they stand). It lets a search skip most
// candidates without touching their names.
uint32_t NameKey(const char* name) {
    uint32_t h = 2166136261u;
    for (const auto* p = reinterpret_cast<const uint8_t*>(name); *p; ++p) {
        if (platform::IsLeadByte(*p)) {
            h = (h ^ *p) * 16777619u;
            if (!*++p) break;
            h = (h ^ *p) * 16777619u;
        } else {
            h = (h ^ UpperAscii(*p)) * 16777619u;
        }
    }
    return h;
}

// The most bytes `packed` bytes of RLE0 run operations can give: a control byte and one, two or
// three bytes give 65, 130 or 195, the last the most per byte.
uint64_t MaxRle0RunsOutput(uint64_t packed) {
    constexpr uint64_t kRun = fpk::kRle0MaxCount + 1;
    constexpr uint64_t kTail[4] = {0, 0, kRun, 2 * kRun};
    return packed / 4 * (3 * kRun) + kTail[packed % 4];
}

// The most bytes a ZLC2 stream of `packed` bytes can give: groups of a flag byte and eight back
// references of two bytes, each reference the longest.
uint64_t MaxZlc2Output(uint64_t packed) {
    constexpr uint64_t kGroup = 1 + 8 * 2;
    const uint64_t rest = packed % kGroup;
    return (packed / kGroup * 8 + (rest > 0 ? (rest - 1) / 2 : 0)) * fpk::kZlc2MaxMatch;
}

bool ReadExactly(platform::File& file, void* buffer, size_t size) {
    return file.Read(buffer, size) == static_cast<int64_t>(size);
}

// XORs little-endian 32-bit words with the archive key; the same call undoes it.
void XorWords(uint8_t* p, size_t words, uint32_t key) {
    for (size_t w = 0; w < words; ++w, p += 4) {
        const uint32_t v = ByteReader::LoadU32LE(p) ^ key;
        for (int b = 0; b < 4; ++b) p[b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

}  // namespace

CFPK::CFPK() = default;

CFPK::~CFPK() {
    Close();
    Delete();
}

bool CFPK::Create(const char* path) {
    // Creating over a held archive would leak it; let it go first.
    Delete();
    if (path == nullptr || *path == '\0') {
        m_directAccess = true;
        m_sorted = false;
        CopyName(m_archiveName, kDirectAccessName);
        m_entryName[0] = '\0';
        Trace("情報：CFPK::Create 成功 (%s)\n"_sj, m_archiveName);
        return true;
    }
    m_directAccess = false;
    m_sorted = false;
    if (!m_file.Open(path, platform::OpenMode::Read) || !_LoadIndex()) {
        m_file.Close();
        m_index.reset();
        m_hashes.clear();
        m_nameKeys.clear();
        m_entryCount = 0;
        m_sorted = false;
        Trace("失敗：CFPK::Create オープンに失敗 (%s)\n"_sj, path);
        return false;
    }
    CopyName(m_archiveName, path);
    m_entryName[0] = '\0';
    Trace("情報：CFPK::Create 成功 (%s)\n"_sj, path);
    return true;
}

bool CFPK::_LoadIndex() {
    const int64_t fileSize = m_file.Size();
    uint8_t word[4];
    if (fileSize < 0 || !ReadExactly(m_file, word, sizeof word)) return false;
    const uint32_t header = ByteReader::LoadU32LE(word);

    uint32_t count = header;
    size_t recordSize = fpk::kOldRecordSize;
    uint64_t indexOffset = 4;
    uint32_t key = 0;
    if (header > fpk::kMaxOldCount) {
        count = header & fpk::kCountMask;
        m_sorted = (header & fpk::kScrambledBit) != 0;
        recordSize = (header & fpk::kLongRecordBit) ? fpk::kLongRecordSize : fpk::kShortRecordSize;
        uint8_t trailer[fpk::kTrailerSize];
        if (m_file.Seek(-static_cast<int64_t>(fpk::kTrailerSize), platform::SeekOrigin::End) < 0 ||
            !ReadExactly(m_file, trailer, sizeof trailer))
            return false;
        key = ByteReader::LoadU32LE(trailer);
        indexOffset = ByteReader::LoadU32LE(trailer + 4);
        if (m_file.Seek(static_cast<int64_t>(indexOffset), platform::SeekOrigin::Begin) < 0)
            return false;
    }
    // The count is data: an index that the file cannot hold is refused before anything is
    // allocated for it.
    const uint64_t indexBytes = static_cast<uint64_t>(count) * recordSize;
    if (indexOffset > static_cast<uint64_t>(fileSize) ||
        indexBytes > static_cast<uint64_t>(fileSize) - indexOffset)
        return false;
    std::vector<uint8_t> raw(indexBytes);
    if (!raw.empty() && !ReadExactly(m_file, raw.data(), raw.size())) return false;

    m_index.reset(new _FILE_ENTRY[count + 1]());
    m_hashes.resize(count);
    m_nameKeys.resize(count);
    if (m_sorted && recordSize == fpk::kLongRecordSize) _XorIndexTable(raw.data(), count, key);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* record = raw.data() + static_cast<size_t>(i) * recordSize;
        if (!m_sorted) {
            _ConvertEntry32(record, m_index[i]);
        } else if (recordSize == fpk::kShortRecordSize) {
            _XorIndexEntry(record, key);
            _ConvertEntry36(record, fpk::kShortNameSize, m_index[i]);
        } else {
            _ConvertEntry36(record, fpk::kLongNameSize, m_index[i]);
        }
        m_hashes[i] = m_index[i].hash;
        m_nameKeys[i] = NameKey(m_index[i].name);
    }
    m_hashesOrdered = std::is_sorted(m_hashes.begin(), m_hashes.end());
    m_entryCount = static_cast<int>(count);
    return true;
}

void CFPK::_XorIndexEntry(uint8_t* record, uint32_t key) {
    XorWords(record, fpk::kShortRecordSize / 4, key);
}

void CFPK::_XorIndexTable(uint8_t* records, size_t count, uint32_t key) {
    XorWords(records, count * (fpk::kLongRecordSize / 4), key);
}

void CFPK::_ConvertEntry32(const uint8_t* record, _FILE_ENTRY& out) {
    ByteReader r(record, fpk::kOldRecordSize);
    std::string_view name;
    r.ReadU32LE(out.offset);
    r.ReadU32LE(out.size);
    r.ReadFixedString(fpk::kShortNameSize, name);
    std::memcpy(out.name, name.data(), name.size());
    out.name[name.size()] = '\0';
    out.hash = _HashName(out.name);
    out.flags = 0;
}

void CFPK::_ConvertEntry36(const uint8_t* record, size_t nameSize, _FILE_ENTRY& out) {
    ByteReader r(record, 8 + nameSize + 4);
    std::string_view name;
    r.ReadU32LE(out.offset);
    r.ReadU32LE(out.size);
    r.ReadFixedString(nameSize, name);
    // A long name that fills its field keeps room for the terminator.
    size_t n = std::min(name.size(), sizeof out.name - 1);
    std::memcpy(out.name, name.data(), n);
    out.name[n] = '\0';
    r.ReadU16LE(out.hash);
    r.ReadU16LE(out.flags);
}

void CFPK::_MakeEntryInfo(const _FILE_ENTRY& entry) {
    m_info.offset = entry.offset;
    m_info.size = entry.size;
    std::memcpy(m_info.name, entry.name, sizeof m_info.name);
    m_info.hash = entry.hash;
    m_info.flags = 0;
}

bool CFPK::_NormalizePath(const char* name, char* out) {
    size_t n = strnlen(name, kMaxName);
    if (n >= kMaxName) return false;
    for (size_t i = 0; i < n; ++i) out[i] = name[i] == '/' ? '\\' : name[i];
    out[n] = '\0';
    return true;
}

uint16_t CFPK::_HashName(const char* name) {
    return fpk::HashName(name);
}

int CFPK::_SearchFile(const char* name) {
    char path[kMaxName];
    if (!_NormalizePath(name, path)) return _TraceNotFound(name);
    const uint16_t hash = _HashName(path);
    const uint32_t key = NameKey(path);
    if (m_sorted && m_entryCount > 0) {
        int lo = 0;
        int hi = m_entryCount - 1;
        int probe = hi / 2;
        for (;;) {
            const uint16_t h = m_hashes[probe];
            if (h == hash) {
                if (m_hashesOrdered) {
                    const int found = _ScanRun(path, hash, key, lo, hi + 1);
                    return found < 0 ? _TraceNotFound(name) : found;
                }
                int i = probe;
                while (i > lo && m_hashes[i - 1] == hash) --i;
                for (; i <= hi && m_hashes[i] == hash; ++i)
                    if (m_nameKeys[i] == key && NamesEqual(m_index[i].name, path)) return i;
                break;
            }
            if (h > hash)
                hi = probe - 1;
            else
                lo = probe + 1;
            if (lo >= hi) break;
            probe = lo + (hi - lo) / 2;
        }
    }
    const int found = _LinearSearch(path, hash, key);
    return found < 0 ? _TraceNotFound(name) : found;
}

// In a hash-ordered index: the first entry of [begin, end) in the run of the name's hash whose
// name matches, the lowest index as a walk through the run would find it.
int CFPK::_ScanRun(const char* name, uint16_t hash, uint32_t key, int begin, int end) const {
    const auto first = std::lower_bound(m_hashes.begin() + begin, m_hashes.begin() + end, hash);
    const auto last = std::upper_bound(first, m_hashes.begin() + end, hash);
    const uint32_t* keys = m_nameKeys.data();
    for (auto i = first - m_hashes.begin(); i < last - m_hashes.begin(); ++i)
        if (keys[i] == key && NamesEqual(m_index[i].name, name)) return static_cast<int>(i);
    return -1;
}

int CFPK::_TraceNotFound(const char* name) const {
    Trace("警告：CFPK::_SearchFile 指定のファイルは存在しない [%s] (%s)\n"_sj, name, m_archiveName);
    return -1;
}

// The lowest index whose name matches; a sorted index compares only entries of equal hash.
int CFPK::_LinearSearch(const char* name, uint16_t hash, uint32_t key) const {
    if (m_sorted && m_hashesOrdered) {
        // In hash order the entries of equal hash are one run, and the scan can start there.
        return _ScanRun(name, hash, key, 0, m_entryCount);
    }
    for (int i = 0; i < m_entryCount; ++i) {
        if (m_sorted && m_hashes[i] != hash) continue;
        if (m_nameKeys[i] == key && NamesEqual(m_index[i].name, name)) return i;
    }
    return -1;
}

bool CFPK::_EntryFits(const _FILE_ENTRY& entry, uint64_t size) const {
    const int64_t fileSize = m_file.Size();
    return fileSize >= 0 &&
           static_cast<uint64_t>(entry.offset) + size <= static_cast<uint64_t>(fileSize);
}

// The kind of an entry, -1 when its header cannot be read. ZLC2 leaves the unpacked size in the
// entry size, RLE0 its header in m_rle0Header; the file then stands behind that header.
int CFPK::_GetEntryKind(const _FILE_ENTRY& entry) {
    uint16_t kind = entry.flags & fpk::kKindMask;
    uint8_t magic[4];
    if (kind != fpk::kFlagStored && kind != fpk::kFlagZlc2 && kind != fpk::kFlagRle0) {
        kind = fpk::kFlagStored;
        if (m_file.Seek(entry.offset, platform::SeekOrigin::Begin) >= 0 &&
            ReadExactly(m_file, magic, sizeof magic)) {
            std::string_view m(reinterpret_cast<const char*>(magic), sizeof magic);
            if (m == fpk::kZlc2Magic) kind = fpk::kFlagZlc2;
            if (m == fpk::kRle0Magic) kind = fpk::kFlagRle0;
        }
    }
    if (kind == fpk::kFlagStored) return kKindStored;
    if (kind == fpk::kFlagZlc2) {
        uint8_t size[4];
        if (m_file.Seek(static_cast<int64_t>(entry.offset) + 4, platform::SeekOrigin::Begin) < 0 ||
            !ReadExactly(m_file, size, sizeof size))
            return -1;
        uint32_t unpacked = ByteReader::LoadU32LE(size);
        // The stream may run to the end of the archive, but no further: a size it cannot give is
        // refused, so that a reader sized by it never waits on bytes that cannot come.
        const int64_t fileSize = m_file.Size();
        const uint64_t stream =
            static_cast<uint64_t>(std::max<int64_t>(fileSize - entry.offset - 8, 0));
        if (unpacked > INT_MAX || unpacked > MaxZlc2Output(stream)) return -1;
        m_entrySize = static_cast<int>(unpacked);
        return kKindZlc2;
    }
    if (m_file.Seek(entry.offset, platform::SeekOrigin::Begin) < 0 ||
        !ReadExactly(m_file, m_rle0Header, sizeof m_rle0Header))
        return -1;
    return kKindRle0;
}

bool CFPK::Open(const char* name) {
    if (m_directAccess) {
        if (m_file.IsOpen()) {
            Trace("警告：CFPK::Open Close(%s)してからOpenしろ [%s] (%s)\n"_sj, m_entryName,
                  name ? name : "", m_archiveName);
            m_file.Close();
            m_entryName[0] = '\0';
        }
        if (name == nullptr || !m_file.Open(name, platform::OpenMode::Read)) {
            Trace("失敗：CFPK::Open 指定のファイルを開けない [%s] (%s)\n"_sj, name ? name : "",
                  m_archiveName);
            return false;
        }
        CopyName(m_entryName, name);
        Trace("情報：CFPK::Open ファイルをオープンした [%s] (%s)\n"_sj, name, m_archiveName);
        return true;
    }

    if (!m_index || name == nullptr) {
        Trace("失敗：CFPK::Open 指定のファイルを開けない [%s] (%s)\n"_sj, name ? name : "",
              m_archiveName);
        return false;
    }
    if (m_entryIndex >= 0) Close();

    const int index = _SearchFile(name);
    bool ok = false;
    if (index >= 0) {
        const _FILE_ENTRY& entry = m_index[index];
        m_entryIndex = index;
        m_entryKind = _GetEntryKind(entry);
        switch (m_entryKind) {
            case kKindStored:
                // The whole entry must lie inside the archive; size 0 fails at the first fetch.
                if (entry.size <= INT_MAX && _EntryFits(entry, entry.size)) {
                    _AllocReadBuffer();
                    m_entrySize = static_cast<int>(entry.size);
                    m_storedPos = 0;
                    m_rle0Pos = 0;
                    ok = m_file.Seek(entry.offset, platform::SeekOrigin::Begin) >= 0 &&
                         _FillReadBuffer() > 0;
                }
                break;
            case kKindZlc2:
                ok = _StartZLC2();
                break;
            case kKindRle0:
                ok = _LoadRLE0(entry);
                break;
            default:
                break;
        }
    }
    if (!ok) {
        _ReleaseBuffers();
        m_entryIndex = -1;
        m_entryKind = kKindStored;
        m_entrySize = 0;
        m_entryName[0] = '\0';
        Trace("失敗：CFPK::Open 指定のファイルを開けない [%s] (%s)\n"_sj, name, m_archiveName);
        return false;
    }
    CopyName(m_entryName, name);
    Trace("情報：CFPK::Open ファイルをオープンした [%s] (%s)\n"_sj, name, m_archiveName);
    return true;
}

void CFPK::_AllocReadBuffer() {
    if (!m_readBuffer) m_readBuffer = std::make_unique_for_overwrite<uint8_t[]>(kReadBufferSize);
    m_block = m_readBuffer.get() + kHistorySize;
    m_blockCapacity = kBlockSize;
    m_blockPos = 0;
    m_blockFill = 0;
}

void CFPK::_ReleaseBuffers() {
    m_rle0Data.reset();
    m_rle0Size = 0;
    m_rle0Pos = 0;
    m_readBuffer.reset();
    m_block = nullptr;
    m_zlc2.Release();
    m_blockCapacity = 0;
    m_blockPos = 0;
    m_blockFill = 0;
}

// Puts a ZLC2 entry in the state right after Open: input from the start of the stream, the
// history zeroed, the block empty and the first flag byte taken.
bool CFPK::_StartZLC2() {
    const _FILE_ENTRY& entry = m_index[m_entryIndex];
    _AllocReadBuffer();
    if (m_file.Seek(static_cast<int64_t>(entry.offset) + fpk::kZlc2HeaderSize,
                    platform::SeekOrigin::Begin) < 0 ||
        !m_zlc2.Start(m_file))
        return false;
    std::memset(m_readBuffer.get(), 0, kReadBufferSize);
    m_zlcDelivered = 0;
    return true;
}

bool CFPK::_LoadRLE0(const _FILE_ENTRY& entry) {
    const uint32_t packed = ByteReader::LoadU32LE(m_rle0Header + fpk::kRle0PackedSizeAt);
    const uint32_t unpacked = ByteReader::LoadU32LE(m_rle0Header + fpk::kRle0UnpackedSizeAt);
    const uint32_t method = ByteReader::LoadU32LE(m_rle0Header + fpk::kRle0MethodAt);
    // The unpacked size is only a claim: one the packed data cannot give is refused before
    // anything is allocated for it.
    const uint64_t most = method == fpk::kRle0MethodStored ? packed
                          : method == fpk::kRle0MethodRuns ? MaxRle0RunsOutput(packed)
                                                           : 0;
    if (unpacked > INT_MAX || unpacked > most ||
        !_EntryFits(entry, fpk::kRle0HeaderSize + static_cast<uint64_t>(packed)))
        return false;
    m_entrySize = static_cast<int>(unpacked);
    // Zeroed: a stream that ends before the unpacked size leaves zeros behind it.
    m_rle0Data.reset(static_cast<uint8_t*>(std::calloc(std::max<uint32_t>(unpacked, 1), 1)));
    if (!m_rle0Data) return false;
    std::vector<uint8_t> source(packed);
    if (!source.empty() && !ReadExactly(m_file, source.data(), source.size())) return false;
    if (!DecodeRle0(m_rle0Header, source.data(), m_rle0Data.get())) return false;
    m_rle0Size = static_cast<int>(unpacked);
    m_rle0Pos = 0;
    return true;
}

// Fetches the next part of a stored entry into the block: at most a block, never past the end.
int CFPK::_FillReadBuffer() {
    m_blockPos = 0;
    m_blockFill = 0;
    const int want = std::min(m_blockCapacity, m_entrySize - m_rle0Pos);
    if (want <= 0) return 0;
    const int64_t got = m_file.Read(m_block, static_cast<size_t>(want));
    if (got <= 0) return 0;
    m_blockFill = static_cast<int>(got);
    m_rle0Pos += m_blockFill;
    return m_blockFill;
}

int CFPK::_ReadZLC2(uint8_t* buffer, int length) {
    if (buffer == nullptr || length < 1) return 0;
    // The stream does not end at the unpacked size; the reader does.
    length = std::min(length, m_entrySize - m_zlcDelivered);
    int copied = 0;
    while (copied < length) {
        const int n = std::min(m_blockFill - m_blockPos, length - copied);
        if (n > 0) {
            std::memcpy(buffer + copied, m_block + m_blockPos, static_cast<size_t>(n));
            m_blockPos += n;
            copied += n;
            continue;
        }
        // The 4096 bytes behind the read position become the history of the next block.
        std::memmove(m_readBuffer.get(), m_readBuffer.get() + m_blockPos, kHistorySize);
        m_blockPos = 0;
        m_blockFill = m_zlc2.DecodeBlock(m_block, m_blockCapacity);
        if (m_blockFill == 0) break;
    }
    m_zlcDelivered += copied;
    return copied;
}

int CFPK::Read(void* buffer, int length) {
    const bool open = m_directAccess ? m_file.IsOpen() : m_entryIndex >= 0;
    if (!open) {
        Trace("失敗：CFPK::Read ファイルがオープンされていない (%s)\n"_sj, m_archiveName);
        return 0;
    }
    if (buffer == nullptr || length < 1) return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    if (m_directAccess) {
        const int64_t got = m_file.Read(out, static_cast<size_t>(length));
        return got < 0 ? 0 : static_cast<int>(got);
    }
    if (m_entryKind == kKindZlc2) return _ReadZLC2(out, length);
    if (m_entryKind == kKindRle0) {
        const int n = std::min(length, m_rle0Size - m_rle0Pos);
        if (n <= 0) return 0;
        std::memcpy(out, m_rle0Data.get() + m_rle0Pos, static_cast<size_t>(n));
        m_rle0Pos += n;
        return n;
    }
    int copied = 0;
    while (copied < length) {
        const int n = std::min(m_blockFill - m_blockPos, length - copied);
        if (n > 0) {
            std::memcpy(out + copied, m_block + m_blockPos, static_cast<size_t>(n));
            m_blockPos += n;
            copied += n;
            continue;
        }
        const int rest = std::min(length - copied, m_entrySize - m_rle0Pos);
        if (rest <= 0) break;
        if (rest >= m_blockCapacity) {
            // A large piece goes straight to the caller; the read-ahead would only copy it twice.
            const int64_t got = m_file.Read(out + copied, static_cast<size_t>(rest));
            if (got <= 0) break;
            m_rle0Pos += static_cast<int>(got);
            copied += static_cast<int>(got);
            continue;
        }
        if (_FillReadBuffer() == 0) break;
    }
    m_storedPos += copied;
    return copied;
}

bool CFPK::Seek(int origin, int offset) {
    const bool open = m_directAccess ? m_file.IsOpen() : m_entryIndex >= 0;
    if (!open) {
        Trace("失敗：CFPK::Seek ファイルがオープンされていない (%s)\n"_sj, m_archiveName);
        return false;
    }
    if (m_directAccess) {
        // Only the three move methods exist; any other the system refuses.
        if (origin < 0 || origin > 2 ||
            m_file.Seek(offset, static_cast<platform::SeekOrigin>(origin)) < 0) {
            Trace("失敗：CFPK::Seek シーク失敗 [%s] (%s)\n"_sj, m_entryName, m_archiveName);
            return false;
        }
        return true;
    }
    if (m_entryKind == kKindZlc2) {
        // The stream only runs forward: a negative offset is refused before the origin is looked
        // at.
        if (offset < 0) {
            Trace("警告：CFPK::Seek 範囲外へのシーク (%s)\n"_sj, m_archiveName);
            return false;
        }
        if (origin != 0 && origin != 1) {
            Trace("警告：CFPK::Seek 不正なパラメータ %d (%s)\n"_sj, origin, m_archiveName);
            return false;
        }
        if (origin == 0 && !_StartZLC2()) return false;
        uint8_t scratch[kSeekStep];
        for (int left = offset; left > 0;) {
            const int step = std::min(left, kSeekStep);
            if (_ReadZLC2(scratch, step) < step) {
                Trace("警告：CFPK::Seek 範囲外へのシーク (%s)\n"_sj, m_archiveName);
                return false;
            }
            left -= step;
        }
        return true;
    }
    if (origin < 0 || origin > 2) {
        Trace("警告：CFPK::Seek 不正なパラメータ %d (%s)\n"_sj, origin, m_archiveName);
        return false;
    }
    const int64_t current = m_entryKind == kKindRle0 ? m_rle0Pos : m_storedPos;
    const int64_t base = origin == 0 ? 0 : origin == 1 ? current : m_entrySize;
    const int64_t target = base + offset;
    if (target < 0 || target > m_entrySize) {
        Trace("警告：CFPK::Seek 範囲外へのシーク (%s)\n"_sj, m_archiveName);
        return false;
    }
    if (m_entryKind == kKindRle0) {
        m_rle0Pos = static_cast<int>(target);
        return true;
    }
    if (m_file.Seek(static_cast<int64_t>(m_index[m_entryIndex].offset) + target,
                    platform::SeekOrigin::Begin) < 0)
        return false;
    m_storedPos = static_cast<int>(target);
    m_rle0Pos = static_cast<int>(target);
    return _FillReadBuffer() > 0 || target == m_entrySize;
}

int CFPK::GetFilePosition() const {
    if (m_directAccess ? !m_file.IsOpen() : m_entryIndex < 0) {
        Trace("失敗：CFPK::GetFilePosition ファイルがオープンされていない (%s)\n"_sj,
              m_archiveName);
        return -1;
    }
    if (m_directAccess) {
        const int64_t pos = m_file.Tell();
        return pos < 0 || pos > INT_MAX ? -1 : static_cast<int>(pos);
    }
    if (m_entryKind == kKindStored) return m_storedPos;
    if (m_entryKind == kKindRle0) return m_rle0Pos;
    return -1;
}

int CFPK::GetFileSize() const {
    if (m_directAccess) {
        if (!m_file.IsOpen()) return 0;
        const int64_t size = m_file.Size();
        return size < 0 ? 0 : static_cast<int>(std::min<int64_t>(size, INT_MAX));
    }
    return m_entryIndex >= 0 ? m_entrySize : 0;
}

void CFPK::Close() {
    if (m_directAccess) {
        if (m_file.IsOpen()) {
            m_file.Close();
            Trace("情報：CFPK::Close ファイルをクローズ [%s] (%s)\n"_sj, m_entryName,
                  m_archiveName);
        }
        m_entryName[0] = '\0';
        return;
    }
    if (m_entryIndex >= 0)
        Trace("情報：CFPK::Close ファイルをクローズ [%s] (%s)\n"_sj, m_entryName, m_archiveName);
    _ReleaseBuffers();
    m_entryName[0] = '\0';
    m_entryIndex = -1;
    m_entryKind = kKindStored;
    m_entrySize = 0;
}

void CFPK::Delete() {
    if (m_directAccess) {
        if (m_file.IsOpen()) {
            Trace("警告：CFPK::Delete クローズされていないファイルがある [%s] (%s)\n"_sj,
                  m_entryName, m_archiveName);
            Close();
        }
        m_directAccess = false;
    } else if (m_index) {
        if (m_entryIndex >= 0) {
            Trace("警告：CFPK::Delete クローズされていないファイルがある [%s] (%s)\n"_sj,
                  m_entryName, m_archiveName);
            Close();
        }
        m_file.Close();
        m_index.reset();
        m_hashes.clear();
        m_nameKeys.clear();
        m_hashesOrdered = false;
        m_entryCount = 0;
        m_sorted = false;
        _ReleaseBuffers();
        m_entryIndex = -1;
    } else {
        return;
    }
    Trace("情報：CFPK::Delete 破棄 (%s)\n"_sj, m_archiveName);
    m_archiveName[0] = '\0';
}

int CFPK::GetEntryCount() const {
    return m_directAccess || !m_index ? 0 : m_entryCount;
}

const CFPK::_FILE_INFO* CFPK::GetEntryInfo(int index) {
    if (m_directAccess || !m_index || index < 0 || index >= m_entryCount) return nullptr;
    _MakeEntryInfo(m_index[index]);
    return &m_info;
}
