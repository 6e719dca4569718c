// The scenario assembler: turns the readable scenario source (UTF-8) into the game's scenario
// files "ACT_%c.DAT", "ACT_%c.TXT" and "%c%04d_%02d.spt". The source form is described in
// kScenarioSourceHelp (also the --help text of the scenario tool).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ByteWriter.h"
#include "engine/SceneRecord.h"
#include "engine/ScriptCommand.h"

extern const char kScenarioSourceHelp[];

struct ScenarioFile {
    std::string name;  // entry name as the game asks for it
    std::vector<uint8_t> data;
};

void WriteScriptCommand(ByteWriter& out, const ScriptCommand& command);
void WriteSceneRecord(ByteWriter& out, const SceneRecord& record);
// Whole files: a u32 count followed by the records.
std::vector<uint8_t> WriteCommandFile(std::span<const ScriptCommand> commands);
std::vector<uint8_t> WriteSceneTable(std::span<const SceneRecord> records);

// Assembles a source text. On failure `error` holds "<sourceName>:<line>: <what>" and `files`
// is left empty.
bool AssembleScenario(std::string_view utf8Source, std::string_view sourceName,
                      std::vector<ScenarioFile>& files, std::string& error);
