// A note kept while this process writes a file (through StagedFile) into a folder that no start
// of the program looks into otherwise, such as one the player chose: a kill or a power cut that
// leaves the write's temporary file there leaves the note too, and the next start cleans that
// folder by it. The note is on disk before the write begins, and held locked while it lasts,
// which tells it from a dead writer's.
#pragma once

#include <string>
#include <string_view>

#include "platform/File.h"

namespace platform {

class StagingNote {
public:
    // Notes, in the folder `notesFolder` (made where missing), the folder that the file
    // `gamePath` is written to. Where no note can be made, the write goes on without one.
    StagingNote(std::string_view notesFolder, std::string_view gamePath);
    // The note goes once the write is over, committed or not.
    ~StagingNote();
    StagingNote(const StagingNote&) = delete;
    StagingNote& operator=(const StagingNote&) = delete;

private:
    void Drop();

    File m_file;
    std::string m_path;  // the note's host path; empty when there is none
};

// For each note in `notesFolder` whose writer has died: removes the temporary files of dead
// writers in the folder it names (RemoveStaleStagedFiles), then the note. A note cut short while
// it was written names no folder, and goes alone. The number of notes removed.
int RemoveStaleStagingNotes(std::string_view notesFolder);

}  // namespace platform
