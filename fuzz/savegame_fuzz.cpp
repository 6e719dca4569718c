// gamesave.sav and return-point files from arbitrary bytes: header, directory and every record
// the directory names are read; nothing outside the file may be touched. A record that reads
// back is written into a copy of the file and must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/SaveData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SaveSlotFile slots;
    if (slots.Parse(std::span<const uint8_t>(data, size)) != SaveSlotFile::Status::Ok) return 0;
    for (uint32_t i = 0; i < slots.Count(); ++i) {
        if (slots.Find(slots.SlotAt(i)) < 0) __builtin_trap();
        SaveRecord record;
        uint32_t seed = 0;
        if (!slots.ReadRecord(i, record, &seed)) continue;
        uint8_t plain[kSaveRecordSize];
        record.Encode(plain);
        SaveSlotFile copy = slots;
        copy.WriteRecord(i, record, seed);
        SaveRecord back;
        uint8_t again[kSaveRecordSize];
        if (!copy.ReadRecord(i, back)) __builtin_trap();
        back.Encode(again);
        if (memcmp(plain, again, sizeof plain) != 0) __builtin_trap();
    }
    return 0;
}
