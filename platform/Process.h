// Running a helper program directly (fork and exec, never through a shell) and reading what it
// prints. The programs run are the game's dialogs: each lives and ends with the game.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr size_t kMaxProgramOutput = 65536;

struct ProgramRun {
    // "NAME=value" entries set over this process's environment.
    std::vector<std::string> env;
    // What it reads on its standard input, all of it there from the start.
    std::string input;
    size_t maxOutput = kMaxProgramOutput;
    // Besides the program, the wait watches this descriptor (-1: none) and calls `onReadable`
    // on the waiting thread whenever it has something to read.
    int watched = -1;
    void (*onReadable)() = nullptr;
};

struct ProgramResult {
    enum class Ending {
        NotStarted,  // no such program, or it could not be run
        Exited,      // it ended on its own with `status`
        Killed,      // ended without an answer: by a signal, or since this process is to end
    };
    Ending ending = Ending::NotStarted;
    int status = -1;
    // Its standard output (at most maxOutput bytes); its standard error is dropped.
    std::string output;
};

// Runs argv[0] (searched in PATH) with the arguments and waits for it. It runs in a process
// group of its own and dies with this process however that ends. From the first request to end
// this process on (EndRequested), it is ended, its group with it, or not started.
ProgramResult RunProgram(const std::vector<std::string>& argv, const ProgramRun& run = {});

// Kills the programs RunProgram waits for now, with their groups: a crash ends the dialogs
// before its box shows. Async-signal-safe.
void EndRunningPrograms();

// Whether an executable of that name lies in a folder of PATH.
bool FindProgram(const std::string& name);

}  // namespace platform
