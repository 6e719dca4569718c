// The scenario loader on any bytes. Input: u16 size of the scene table, u16 size of the scene
// text, the scene table, the scene text, then the command file of the table's first record.
// They are packed into data.fpk in a scratch folder and played through CScript.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ScratchFolder.h"
#include "script/CScript.h"
#include "tools/lib/FpkWriter.h"

namespace {

std::vector<uint8_t> Take(const uint8_t*& data, size_t& size, size_t n) {
    n = n < size ? n : size;
    std::vector<uint8_t> out(data, data + n);
    data += n;
    size -= n;
    return out;
}

// Runs the loaded command file: every command, the text lines it names.
void Play(CScript& script) {
    for (int guard = 0; guard < 4096; ++guard) {
        const ScriptCommand* c = script.NextCommand();
        if (!c) break;
        // Lines past the last index an int holds are not asked for: the game clamps there.
        for (int64_t line = c->aValue;
             line < int64_t{c->aValue} + 8 && line - c->aValue < c->bValue && line <= INT32_MAX;
             ++line)
            script.GetLine(static_cast<int>(line));
        if (c->kind == SC_GOTO && guard % 7 == 0) script.Seek(c->aValue);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    ScratchFolder scratch("vxscenariofuzz");
    size_t tableSize = data[0] | (data[1] << 8);
    size_t textSize = data[2] | (data[3] << 8);
    data += 4;
    size -= 4;
    std::vector<uint8_t> table = Take(data, size, tableSize);
    std::vector<uint8_t> text = Take(data, size, textSize);
    std::vector<uint8_t> commands = Take(data, size, size);

    int act = 0, scene = 0, jump = 0;
    std::vector<SceneRecord> records;
    if (CScript::ParseSceneTable(table, records) && !records.empty()) {
        act = records[0].act;
        scene = records[0].scene;
        jump = records[0].jump;
    }
    std::vector<ScriptCommand> parsed;
    CScript::ParseCommandFile(commands, parsed);

    // The act's letter as the loader forms it: the low byte of 'A' + act.
    const char letter = static_cast<char>(static_cast<uint32_t>('A') + static_cast<uint32_t>(act));
    char name[64];
    std::snprintf(name, sizeof name, "%c%04d_%02d.spt", letter, scene, jump);
    char actName[16];
    std::snprintf(actName, sizeof actName, "ACT_%c", letter);
    // A scrambled index keeps the stored flags, so bytes that happen to begin with a packing
    // magic stay plain files: the archive reader has its own fuzz target.
    tools::FpkOptions options;
    options.scrambled = true;
    tools::FpkWriter writer(options);
    writer.Add(std::string(actName) + ".DAT", table);
    writer.Add(std::string(actName) + ".TXT", text);
    writer.Add(name, commands);
    if (!writer.WriteTo("data.fpk")) std::abort();

    CScript script;
    if (script.LoadAct(act, scene, jump)) Play(script);
    for (int step = 0; step < 4; ++step) {
        if (script.NextScene() <= 0) break;
        Play(script);
    }
    script.CurrentScene();
    script.GetLine(-1);
    return 0;
}
