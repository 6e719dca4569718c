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
    // The same with the bytes of the regular file at `sourceHostPath`.
    bool WriteCopy(std::string_view gamePath, const std::string& sourceHostPath);
    // The file at `sourceHostPath` itself, given a second name beside `gamePath`; false where
    // the file system keeps one name per file. That name is not held: a start-up cleaning that
    // takes it meanwhile makes the commit fail, and nothing is lost.
    bool WriteLink(std::string_view gamePath, const std::string& sourceHostPath);
    // Renames the written file over the target; false (and the file removed) when it cannot.
    bool Commit();
    // Puts the written file in the target's place and the target under `keptHost`.
    bool CommitKeepingAside(const std::string& keptHost);
    // The host path the written file goes to, as resolved when it was written.
    const std::string& Target() const { return m_target; }

private:
    bool Create(std::string_view gamePath);
    // Flushes a file written whole; a file whose writing failed is discarded.
    bool Finish(bool written);
    void Discard();

    File m_file;  // held open and locked while it exists, which tells it from a dead writer's
    std::string m_temp;
    std::string m_target;
};

// Writes `data` as the new file `gamePath` in place of whatever has that name (a damaged file, a
// folder, a FIFO...), which is kept under the first free name "<gamePath>.damagedN" (N from 1
// on, passing over every name taken, so that no earlier kept file is replaced), on any file
// system. At every moment, a kill included, the name is the old entry or the whole new file, and
// the old entry is there or under its kept name; a kill can leave a kept name more, holding a
// copy of the old entry or the new file. False when nothing was replaced, and all is as it was;
// `kept`, when given, gets the kept name (a game path), empty when nothing had the name.
bool ReplaceKeepingAside(std::string_view gamePath, const void* data, size_t size,
                         std::string* kept = nullptr);

// Makes `to` the file `from` is, while `from` keeps its name: a second name of it where the file
// system gives one, else a whole copy, written beside `to` and renamed over it. At every moment,
// a kill included, `to` is as it was or the same as `from`, and `from` is as it was. False when
// it cannot be done; `to` is then as it was.
bool DuplicateFile(std::string_view from, std::string_view to);

// Whether a file name is one StagedFile gives: "." + the target's name + ".vxtmp-" + six letters
// or digits. No file of another kind has such a name.
bool IsStagedFileName(std::string_view name);
// Removes the temporary files of StagedFile in `folder` (a game path) whose writer has died;
// those another process is still writing are left. The number removed.
int RemoveStaleStagedFiles(std::string_view folder);

}  // namespace platform
