// A whole file written beside its target under a temporary name of its own and put in the
// target's place in one step, so that a failure, a full disk or a kill at any moment leaves the
// target as it was. Two processes writing the same target never share a temporary file.
#pragma once

#include <string>
#include <string_view>

#include "platform/File.h"

namespace platform {

class StagedFile {
public:
    StagedFile() = default;
    // A file written and not committed is removed.
    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Writes all of the data, flushed to disk, to a new temporary file beside `gamePath`. Like
    // any new file it is made under the umask: with the target's permissions when the target is
    // a regular file, always with read and write for the owner added; otherwise 0644.
    bool Write(std::string_view gamePath, const void* data, size_t size);
    // Renames the written file over the target; false (and the file removed) when it cannot.
    bool Commit();

private:
    void Discard();

    File m_file;  // held open and locked while it exists, which tells it from a dead writer's
    std::string m_temp;
    std::string m_target;
};

// Keeps the file `gamePath` under the first free name "<gamePath>.damagedN" (N from 1 on),
// passing over every name taken, by a file, a folder or anything else, so that no earlier kept
// file is replaced. Without a replacement the file is renamed. With one, the replacement takes
// its place: the file keeps its own name until then (where the file system allows a second
// name) and has it again when the replacement fails. The kept name; empty when the file was not
// kept (and is where it was).
std::string KeepFileAside(std::string_view gamePath, StagedFile* replacement = nullptr);

// Whether a file name is one StagedFile gives: "." + the target's name + ".vxtmp-" + six letters
// or digits. No file of another kind has such a name.
bool IsStagedFileName(std::string_view name);
// Removes the temporary files of StagedFile in `folder` (a game path) whose writer has died;
// those another process is still writing are left. The number removed.
int RemoveStaleStagedFiles(std::string_view folder);

}  // namespace platform
