// The voice division table "cvdiv.txt": for each voice character 0-119, the ascending voice
// numbers at which that character's next voice archive begins.
#pragma once

#include <vector>

#include "engine/CQnString.h"

inline constexpr int kVoiceCharacterCount = 120;

class VoiceDivision {
public:
    // Reads "cvdiv.txt" from "data.fpk" (never redirected to an add-on); false when it cannot
    // be read, the table then being empty.
    bool LoadVoiceDivision();
    // Empties the table and reads the lines "N:a,b,c" of a text.
    void Parse(CQnString text);
    void Clear();

    // The division list of a character; empty for a number outside 0-119.
    const std::vector<int>& GetList(int character) const;
    // The voice archive of a voice: the number of values of the character's list that are not
    // above the voice number, counted from the front until the first larger value (0 = the
    // character's first archive).
    int GetPack(int character, int voice) const;

private:
    std::vector<int> m_lists[kVoiceCharacterCount];
};
