// Running a helper program directly (fork and exec, never through a shell) and reading what it
// prints.
#pragma once

#include <string>
#include <vector>

namespace platform {

constexpr size_t kMaxProgramOutput = 65536;

// Runs argv[0] (searched in PATH) with the arguments, in this process's environment with the
// "NAME=value" entries of `env` set over it; its standard output (at most `maxOutput` bytes) goes
// to *output, its standard error is dropped. The exit status, or -1 when it could not be run or
// did not exit normally.
int RunProgram(const std::vector<std::string>& argv, std::string* output,
               size_t maxOutput = kMaxProgramOutput, const std::vector<std::string>& env = {});

// Whether an executable of that name lies in a folder of PATH.
bool FindProgram(const std::string& name);

}  // namespace platform
