// Targets that read files by name from the current folder write each input into a scratch
// folder of this process (in memory when /dev/shm can be written), which is the current folder
// only while one input runs, so that libFuzzer's own relative paths keep working. The folder goes
// at exit. Error boxes are silenced.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/ErrorBox.h"

class ScratchFolder {
public:
    // `tag` names the folder "<shm or tmp>/<tag>XXXXXX"; the first call makes it, later ones
    // reuse it.
    explicit ScratchFolder(const char* tag) {
        static const Folder folder(tag);
        m_folder = folder.path;
        if (!getcwd(m_old, sizeof m_old) || chdir(m_folder.c_str()) != 0) std::abort();
    }
    ~ScratchFolder() {
        if (chdir(m_old) != 0) std::abort();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return m_folder; }

private:
    struct Folder {
        explicit Folder(const char* tag)
            : path(std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/") + tag +
                   "XXXXXX") {
            if (!mkdtemp(path.data())) std::abort();
            SetErrorBoxHandler([](const char*, const char*) {});
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::string path;
    };

    std::string m_folder;
    char m_old[4096];
};
