// gamesave.sav from arbitrary bytes. The reader first: header, directory and every record the
// directory names are read, nothing outside the file may be touched, and a record that reads back
// is written into a copy of the file and must read back the same. Then the save and load screen
// shows the file as the player sees it: opened to load, on the page of the first slot the
// directory names, then on the pages of the next two; the first slot shown is loaded, which
// restores the record's registers and flags and resumes play in the ADV stage on a small
// scenario for a few ticks. The game object is the program's own, reset after every input
// (GameHarness.h).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/SaveData.h"
#include "script/AdvStep.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

namespace {

constexpr int kOpener = 27;  // a stage without a handler: it only waits below the screen
constexpr int kRowsPerPage = 8;
constexpr int kFirstTabId = 13;
constexpr int kFirstRowId = 33;
constexpr int kPagesShown = 3;
constexpr int kAdvTicks = 30;

// Every saved scene key of the seeds names a scene of this scenario.
constexpr char kScenario[] = R"(
act A
scene 0 0
  SC_MESSAGE speaker=0
  > first
scene 2 0
  SC_MESSAGE speaker=0
  > second
  SC_MESSAGE speaker=0
  > third
)";

// The reader on its own, as before the screen reads it.
void CheckReader(std::span<const uint8_t> bytes, std::vector<int>& slots) {
    SaveSlotFile file;
    if (file.Parse(bytes) != SaveSlotFile::Status::Ok) return;
    for (uint32_t i = 0; i < file.Count(); ++i) {
        // A slot named is found, at this record or an earlier one of the same slot.
        const int slot = file.SlotAt(i);
        if (slot >= 0 && (file.Find(slot) < 0 || file.Find(slot) > static_cast<int>(i)))
            __builtin_trap();
        slots.push_back(slot);
        SaveRecord record;
        uint32_t seed = 0;
        if (!file.ReadRecord(i, record, &seed)) continue;
        uint8_t plain[kSaveRecordSize];
        record.Encode(plain);
        SaveSlotFile copy = file;
        copy.WriteRecord(i, record, seed);
        SaveRecord back;
        uint8_t again[kSaveRecordSize];
        if (!copy.ReadRecord(i, back)) __builtin_trap();
        back.Encode(again);
        if (memcmp(plain, again, sizeof plain) != 0) __builtin_trap();
    }
}

const std::vector<uint8_t>& ScenarioArchive() {
    static const std::vector<uint8_t> archive = [] {
        std::vector<ScenarioFile> files;
        std::string error;
        if (!AssembleScenario(kScenario, "story", files, error)) std::abort();
        tools::FpkWriter writer;
        for (const ScenarioFile& f : files) writer.Add(f.name, f.data);
        return writer.Build();
    }();
    return archive;
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

void Play(CTessera& g, const uint8_t* data, size_t size) {
    std::vector<int> slots;
    CheckReader(std::span<const uint8_t>(data, size), slots);

    const std::vector<uint8_t>& archive = ScenarioArchive();
    if (!WriteFile(fuzzgame::Scratch().Install() + "/data.fpk", archive.data(), archive.size()) ||
        !WriteFile(fuzzgame::Scratch().Save() + "/gamesave.sav", data, size))
        std::abort();
    g.SetDefaultConfig();
    g.m_sysData.mute[kSoundMaster] = 1;
    for (uint8_t& off : g.m_sysData.noConfirm) off = 1;
    g.m_sysData.quickSaveRing = -1;
    g.m_sysData.lastSaveSlot = slots.empty() ? -1 : slots.back();
    g.ResetGameState();
    g.m_state.display.bgm = g.m_state.display.loopSe = g.m_state.display.bgVoice = -1;
    g.m_script.LoadAct(0, 2, 0);

    // The pages of the first slots the directory names (a record that is no slot's, -1, has no
    // page; the screen opens on page 0 then).
    std::vector<int> pages;
    for (int slot : slots) {
        const int page = slot >= 0 && slot < kSaveSlotCount ? slot / kRowsPerPage : 0;
        if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
        if (pages.size() == kPagesShown) break;
    }
    if (pages.empty()) pages.push_back(0);
    g.m_sysData.saveLoadPage = pages[0];
    g.m_state.stage = kOpener;
    g.SetSaveLoadMode(false, false);
    g.PushStage(kStageSaveLoad);
    fuzzgame::Tick(g);
    fuzzgame::Tick(g);
    for (size_t i = 1; i < pages.size(); ++i) {
        fuzzgame::Click(g, kFirstTabId + pages[i]);
        fuzzgame::Tick(g);
    }
    // The first slot of the page shown that can be chosen is loaded.
    for (int row = 0; row < kRowsPerPage; ++row) {
        if (!fuzzgame::Click(g, kFirstRowId + row)) continue;
        for (int tick = 0; tick < 3 && g.m_state.stage == kStageSaveLoad; ++tick) fuzzgame::Tick(g);
        break;
    }
    for (int tick = 0; tick < kAdvTicks && g.m_state.stage == kStageAdv; ++tick)
        fuzzgame::Tick(g, tick % 7 == 0 ? kInputLeftButton : 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::Run(data, size, Play);
    return 0;
}
