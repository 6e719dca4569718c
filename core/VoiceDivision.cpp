/*
 * Builds, for each voice character, the list of voice numbers read from the division text. It then
 * answers which archive a voice falls in by counting the list entries not above it. Parse clears
 * first, so each load replaces the whole table, and a failed load leaves it empty. Lines without a
 * colon, or with a character number that is unreadable or outside 0-119, are skipped.
 */
#include "core/VoiceDivision.h"

#include <climits>
#include <cstring>

namespace {

// Decimal text as the C library reads it: leading blanks, a sign, the digits up to the first
// other byte; no digits read as 0. Values beyond an int are clamped.
int ReadNumber(const char* p) {
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping at INT_MAX+1 while reading keeps the long long from overflowing on long digit
        // runs. Negated, the cap gives INT_MIN for "-99999999999", while the positive cap returns
        // INT_MAX.
        if (value > INT_MAX) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

}  // namespace

void VoiceDivision::Clear() {
    for (auto& list : m_lists) list.clear();
}

void VoiceDivision::Parse(CQnString text) {
    Clear();
    for (CQnString line = text.GetFirstLine(); !text.IsEndOfLines(); line = text.GetNextLine()) {
        int colon = line.Find(':', 0);
        if (colon < 0) continue;
        CQnString head = line.Left(colon);
        int character = ReadNumber(head.GetString());
        // ReadNumber gives 0 for text without digits, so 0 is accepted only when the head is
        // exactly "0". Heads such as "x" or "00" are skipped.
        if (character == 0 && std::strcmp(head.GetString(), "0") != 0) continue;
        if (character < 0 || character >= kVoiceCharacterCount) continue;
        CQnString values = line.Mid(colon + 1);
        for (CQnString token = values.GetFirstToken(","); !token.IsEmpty();
             token = values.GetNextToken(",")) {
            int voice = ReadNumber(token.GetString());
            // Zero is never stored as a start, and that includes any token without digits.
            if (voice != 0) m_lists[character].push_back(voice);
        }
    }
}

bool VoiceDivision::LoadVoiceDivision() {
    Clear();
    CQnString text;
    if (!text.LoadFromArchive("cvdiv.txt", "data.fpk")) return false;
    Parse(text);
    return true;
}

const std::vector<int>& VoiceDivision::GetList(int character) const {
    static const std::vector<int> kEmpty;
    return character >= 0 && character < kVoiceCharacterCount ? m_lists[character] : kEmpty;
}

int VoiceDivision::GetPack(int character, int voice) const {
    // Counts from the front and stops at the first larger start. With the list 100,200, voice 50
    // gives 0, voice 150 gives 1 and voice 200 gives 2. The count assumes the list is ascending as
    // the file gives it.
    int pack = 0;
    for (int start : GetList(character)) {
        if (start > voice) break;
        ++pack;
    }
    return pack;
}
