// system.dat from arbitrary bytes. The reader first: it must never read outside the file, and
// whatever it accepts must survive writing and reading back unchanged. Then the game loads it as
// start-up does (a file the reader calls broken ends the program, so those stop there) and the
// screens that show what it holds are opened on it: the configuration screen's text page (the
// wait and speed sliders, the window opacity, the animated sample) and its sound page (the volume
// sliders), a slider dragged on each and the screen closed (which writes the system data), then
// the save and load screen on the page the system data names. The game object is the program's
// own, reset after every input (GameHarness.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "core/SystemData.h"
#include "tools/lib/FpkWriter.h"

namespace {

constexpr int kOpener = 27;  // a stage without a handler: it only waits below the screens
constexpr int kTextPageButton = 2;
constexpr int kSoundPageButton = 3;
constexpr int kBackButton = 8;

// The help lines and the two text samples, whose length times the text speed the sample runs.
constexpr char kHints[] =
    "cfgBack=Back$to the game\r\n"
    "cfgSample=\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9\r\n"
    "cfgSample2=\x82\xab\x82\xad\r\n";

void CheckReader(std::span<const uint8_t> file) {
    SystemDataImage image;
    if (DecodeSystemData(file, "VARENTIOEX", "RETAIN", image) != SystemDataStatus::Ok) return;
    std::vector<uint8_t> written = EncodeSystemData(image, 0x2468ACE0u);
    SystemDataImage again;
    if (DecodeSystemData(written, "VARENTIOEX", "RETAIN", again) != SystemDataStatus::Ok ||
        EncodeSystemData(again, 0x2468ACE0u) != written)
        __builtin_trap();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// Ticks until the stage's step is `step`; false when it is not reached.
bool RunTo(CTessera& g, int stage, int32_t step, int limit = 12) {
    for (int i = 0; i < limit; ++i) {
        if (g.m_state.stage == stage && g.m_state.step[stage] == step) return true;
        fuzzgame::Tick(g);
    }
    return false;
}

// Presses on the track at `x`, drags to `to` and lets go.
void Drag(CTessera& g, int x, int y, int to) {
    g.m_mouseX = x;
    g.m_mouseY = y;
    fuzzgame::Tick(g, kInputLeftButton);
    g.m_mouseX = to;
    fuzzgame::Tick(g, kInputLeftButton);
    fuzzgame::Tick(g, 0);
}

void Play(CTessera& g, const uint8_t* data, size_t size) {
    const std::span<const uint8_t> file(data, size);
    CheckReader(file);
    SystemDataImage image;
    if (DecodeSystemData(file, "VARENTIOEX", "RETAIN", image) == SystemDataStatus::Broken) return;

    static const std::vector<uint8_t> archive = [] {
        tools::FpkWriter writer;
        writer.Add("hint.txt", std::string_view(kHints));
        return writer.Build();
    }();
    if (!WriteFile(fuzzgame::Scratch().Install() + "/data.fpk", archive.data(), archive.size()) ||
        !WriteFile(fuzzgame::Scratch().Save() + "/system.dat", data, size))
        std::abort();
    g.LoadSystemData();
    g.m_sysData.mute[kSoundMaster] = 1;
    g.ResetGameState();
    g.m_state.display.bgm = g.m_state.display.loopSe = g.m_state.display.bgVoice = -1;

    // The configuration screen over a waiting stage, opened on its text page.
    g.m_state.stage = kOpener;
    g.PushStage(kStageConfig);
    if (RunTo(g, kStageConfig, 250)) {
        for (int i = 0; i < 6; ++i) fuzzgame::Tick(g);
        Drag(g, 1000, 120, 1100);  // the first text speed
        if (fuzzgame::Click(g, kSoundPageButton) && RunTo(g, kStageConfig, 350)) {
            Drag(g, 400, 260, 320);  // the BGM volume
            fuzzgame::Click(g, kTextPageButton);
            RunTo(g, kStageConfig, 250);
        }
        fuzzgame::Click(g, kBackButton);
        for (int i = 0; i < 3 && g.m_state.stage == kStageConfig; ++i) fuzzgame::Tick(g);
    }

    // The save and load screen on the page the system data names.
    g.m_state.stage = kOpener;
    g.SetSaveLoadMode(false, false);
    g.PushStage(kStageSaveLoad);
    fuzzgame::Tick(g);
    fuzzgame::Tick(g);
    fuzzgame::Tick(g, kInputCancel);
    fuzzgame::Tick(g);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzgame::Run(data, size, Play);
    return 0;
}
