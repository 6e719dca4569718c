// Running a helper program directly (fork and exec, never through a shell) and reading what it
// prints.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr size_t kMaxProgramOutput = 65536;

struct ProgramRun {
    // "NAME=value" entries set over this process's environment.
    std::vector<std::string> env;
    size_t maxOutput = kMaxProgramOutput;
};

struct ProgramResult {
    enum class Ending {
        NotStarted,  // no such program, or it could not be run
        Exited,      // it ended on its own with `status`
        Killed,      // ended by a signal, without an answer
    };
    Ending ending = Ending::NotStarted;
    int status = -1;
    // Its standard output (at most maxOutput bytes); its standard error is dropped.
    std::string output;
};

// Runs argv[0] (searched in PATH) with the arguments and waits for it.
ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramRun& run = {});

// Whether an executable of that name lies in a folder of PATH.
bool FindProgram(const std::string& name);

}  // namespace platform
