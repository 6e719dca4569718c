// Reads one entry at a time out of an FPK archive, or loose files from the disk in direct-access
// mode (Create with a null or empty path), through the same calls.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/Zlc2Decoder.h"
#include "platform/File.h"

class CFPK {
public:
    // One index entry as held in memory: the fields of a 272-byte index record.
    struct _FILE_ENTRY {
        uint32_t offset;
        uint32_t size;
        char name[260];
        uint16_t hash;
        uint16_t flags;
    };
    // What GetEntryInfo describes: the fields of a 36-byte index record.
    struct _FILE_INFO {
        uint32_t offset;
        uint32_t size;
        char name[24];
        uint16_t hash;
        uint16_t flags;
    };
    // Kinds of the open entry.
    static constexpr int kKindStored = 0;
    static constexpr int kKindZlc2 = 1;
    static constexpr int kKindRle0 = 2;

    CFPK();
    virtual ~CFPK();
    CFPK(const CFPK&) = delete;
    CFPK& operator=(const CFPK&) = delete;

    bool Create(const char* path);
    bool Open(const char* name);
    int GetFileSize() const;
    int Read(void* buffer, int length);
    // origin: 0 begin, 1 current, 2 end.
    bool Seek(int origin, int offset);
    int GetFilePosition() const;
    void Close();
    void Delete();
    int GetEntryCount() const;
    // Valid until the next call.
    const _FILE_INFO* GetEntryInfo(int index);

private:
    struct FreeDeleter {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    bool _LoadIndex();
    int _SearchFile(const char* name);
    int _GetEntryKind(const _FILE_ENTRY& entry);
    bool _LoadRLE0(const _FILE_ENTRY& entry);
    int _FillReadBuffer();
    int _ReadZLC2(uint8_t* buffer, int length);
    bool _StartZLC2();
    void _AllocReadBuffer();
    void _ReleaseBuffers();
    static bool _NormalizePath(const char* name, char* out);
    static uint16_t _HashName(const char* name);
    static void _XorIndexEntry(uint8_t* record, uint32_t key);
    static void _XorIndexTable(uint8_t* records, size_t count, uint32_t key);
    static void _ConvertEntry32(const uint8_t* record, _FILE_ENTRY& out);
    static void _ConvertEntry36(const uint8_t* record, size_t nameSize, _FILE_ENTRY& out);
    void _MakeEntryInfo(const _FILE_ENTRY& entry);
    bool _EntryFits(const _FILE_ENTRY& entry, uint64_t headerSize) const;
    int _TraceNotFound(const char* name) const;
    int _ScanRun(const char* name, uint16_t hash, uint32_t key, int begin, int end) const;
    int _LinearSearch(const char* name, uint16_t hash, uint32_t key) const;

    bool m_directAccess = false;
    bool m_sorted = false;
    int m_entryKind = kKindStored;
    char m_archiveName[256] = {};
    char m_entryName[256] = {};
    platform::File m_file;
    int m_entryCount = 0;
    int m_entryIndex = -1;
    std::unique_ptr<uint8_t[], FreeDeleter> m_rle0Data;
    int m_rle0Size = 0;
    // Read position in the RLE0 data; for a stored entry, the entry bytes fetched from the file.
    int m_rle0Pos = 0;
    std::unique_ptr<_FILE_ENTRY[]> m_index;
    int m_entrySize = 0;
    int m_storedPos = 0;
    uint8_t m_rle0Header[24] = {};
    _FILE_INFO m_info = {};
    std::unique_ptr<uint8_t[]> m_readBuffer;  // history area, then the block
    uint8_t* m_block = nullptr;
    Zlc2Decoder m_zlc2;
    int m_blockCapacity = 0;
    int m_blockPos = 0;
    int m_blockFill = 0;

    // The hashes again, packed together so that a binary search stays in the cache.
    std::vector<uint16_t> m_hashes;
    // A digest of each name without case, compared before the names themselves.
    std::vector<uint32_t> m_nameKeys;
    // The sorted index really is in hash order: the linear fallback can start at the run.
    bool m_hashesOrdered = false;
    // ZLC2 bytes handed out, so that reading stops at the unpacked size.
    int m_zlcDelivered = 0;
};
