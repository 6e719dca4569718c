// Targets that read files by name from the current folder write each input into a scratch
// folder of this process, which is the current folder only while one input runs, so that
// libFuzzer's own relative paths keep working. Error boxes are silenced.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/ErrorBox.h"

class ScratchFolder {
public:
    // `pattern` is a mkdtemp pattern such as "/tmp/vxnameXXXXXX"; the first call makes the
    // folder, later ones reuse it.
    explicit ScratchFolder(const char* pattern) {
        static std::string folder = [pattern] {
            std::string name = pattern;
            if (!mkdtemp(name.data())) std::abort();
            SetErrorBoxHandler([](const char*, const char*) {});
            return name;
        }();
        m_folder = folder;
        if (!getcwd(m_old, sizeof m_old) || chdir(folder.c_str()) != 0) std::abort();
    }
    ~ScratchFolder() {
        if (chdir(m_old) != 0) std::abort();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
    char m_old[4096];
};
