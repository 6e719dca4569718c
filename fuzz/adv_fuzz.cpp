// The ADV stage on a fuzzed command file. Input: one byte of input pattern, then the command
// file. The file is packed with a fixed scene table (three records: a script, a choice and a
// map) and a scene text with markup into data.fpk; the stage then runs for a bounded number of
// ticks with input bits drawn from the pattern. The game object is the program's own, reset
// before every input (GameHarness.h).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameHarness.h"
#include "script/AdvStep.h"
#include "tools/lib/FpkWriter.h"
#include "tools/lib/ScenarioAssembler.h"

namespace {

constexpr int kTicks = 200;
// A script that loops or fails over and over has shown what it does long before the last tick:
// the run ends after this many error boxes, or after this many ticks that began and ended in the
// executing step (a pass runs up to 20,000 commands).
constexpr size_t kBoxLimit = 2000;
constexpr int kBusyTickLimit = 25;
// Each scene's start and end writes the system data with its backups, the dearest thing a tick
// does; a script that keeps starting scenes has shown its path after this many.
constexpr int kSceneTurnLimit = 16;

bool WritesSystemData(int32_t step) {
    return step == kAdvStepStart || step == kAdvStepAfterJump || step == kAdvStepEndOfFile ||
           step == kAdvStepReturn;
}

SceneRecord Record(int scene, int type, std::vector<int> jumps) {
    SceneRecord r;
    r.scene = scene;
    r.type = type;
    r.nextAct = 0;
    r.nextScene = scene + 1;
    for (int i = 0; i < kSceneJumpCount; ++i)
        r.jumps[i] = i < static_cast<int>(jumps.size()) ? jumps[static_cast<size_t>(i)] : -1;
    return r;
}

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

void Play(CTessera& g, const uint8_t* data, size_t size) {
    const uint8_t pattern = data[0];
    std::vector<uint8_t> commands(data + 1, data + size);

    // Record 0 plays the fuzzed file; the choice and map records reuse it (as their files).
    std::vector<SceneRecord> records = {
        Record(0, kSceneScript, {0}), Record(1, kSceneChoice, {0, 1}), Record(2, kSceneMap, {0, 3}),
        Record(3, kScenePassOver, {0})};
    records[3].nextAct = kEndAct;
    records[3].nextScene = kEndScene;
    // Name lines, trail bytes 0x5C/0x5D, ruby, codes, pictures and broken tags.
    const std::string text =
        "\x83\x86\x83\x45\x81\x40x\n[k:\x83\x5d]\x95\x5c[/]$Lbig\n&pic;[a:b]c[/]$S\n[open\n"
        "\x81\x96\x81\x96\x81\x96\x81\x96\x81\x96\n$\n\x82\n\n";
    tools::FpkWriter writer;
    writer.Add("ACT_A.DAT", WriteSceneTable(records));
    writer.Add("ACT_A.TXT", Bytes(text));
    for (const char* name : {"A0000_00.spt", "A0001_00.spt", "A0002_00.spt", "A0003_00.spt"})
        writer.Add(name, commands);
    if (!writer.WriteTo("data.fpk")) std::abort();

    g.SetDefaultConfig();
    g.m_sysData.mute[kSoundMaster] = 1;
    g.m_sysData.noConfirm[3] = g.m_sysData.noConfirm[4] = 1;
    g.m_sysData.skipUnread = pattern & 1;
    g.m_sysData.rightClickFunction = pattern % 10;
    g.ResetGameState();
    g.SetStage(kStageTitle);
    if (!g.m_script.LoadAct(0, 0, 0)) return;
    g.BeginPlaySession();
    g.PushStage(kStageAdv);

    // Input bits cycle through clicks, pages, skip, auto, quick save and load.
    static constexpr uint32_t kInputs[] = {0x1,        0x2,        0x1000000, 0x2000000, 0x4000000,
                                           0x20000000, 0x40000000, 0x100000,  0x800000,  0x10};
    uint32_t lcg = pattern;
    int busyTicks = 0;
    int sceneTurns = 0;
    for (int tick = 0; tick < kTicks && fuzzgame::Boxes().count < kBoxLimit &&
                       busyTicks < kBusyTickLimit && sceneTurns < kSceneTurnLimit;
         ++tick) {
        lcg = lcg * 1103515245u + 12345u;
        g.m_inputPrev = g.m_inputNow;
        g.m_inputNow = (lcg >> 16) % 3 == 0 ? kInputs[(lcg >> 20) % 10] : 0;
        ++g.m_frameCount;
        // Screens the stage hands over to return at once.
        if (g.m_state.stage != kStageAdv) {
            if (g.m_state.stageStack.empty() || g.m_state.stage == kStageStart ||
                g.m_state.stage == kStageTitle)
                break;
            g.PopStage();
            continue;
        }
        const bool executing = g.m_state.step[kStageAdv] == kAdvStepPass;
        if (WritesSystemData(g.m_state.step[kStageAdv])) ++sceneTurns;
        g.AdvStage();
        g.UpdateStandingCharacters();
        if (executing && g.m_state.stage == kStageAdv && g.m_state.step[kStageAdv] == kAdvStepPass)
            ++busyTicks;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    fuzzgame::Run(data, size, Play);
    return 0;
}
