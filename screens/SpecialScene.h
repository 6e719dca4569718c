// The special-scene table: where the extras screens and the new game find their scenes. Fifty
// integer variables and a few lists, filled from specialscene.txt (the base file, then each
// add-on's). Readers call SST::Reset first when the table is not initialised yet, so a game
// without the file runs on the defaults.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// One appended scene of the scene reminiscence.
struct AppendItem {
    int32_t character = 0;  // reminiscence section, from 0
    int32_t thumbnail = 0;  // column = value mod 3, row = value div 3
    int32_t sheet = 0;
    int32_t act = 0;  // 0-25
    int32_t scene = 0;
    int32_t jump = 0;
};

class SST {
public:
    static constexpr int kValueCount = 50;

    // Variable ids.
    enum Id : int {
        kNewGameAct = 0,
        kNewGameScene = 1,
        kNewGameJump = 2,
        kCgCharCount = 3,
        kCgFlagMask = 4,
        kRemiCharCount = 5,
        kRemiAct = 6,
        kRemiSceneBase = 7,
        kRemiSceneParChar = 8,
        kRemiChapterBase = 9,
        kRemiChapterParItem = 10,
        kRemiFlagBase = 11,
        kRemiFlagParChar = 12,
        kRemiFlagParItem = 13,
        kRemiFlagMask = 14,
        kMovieAct = 16,
        kMovieSceneBase = 17,
        kMovieChapterBase = 18,
        kMovieChapterParItem = 19,
        kMovieFlagBase = 20,
        kMovieFlagParItem = 21,
        kSsCount = 29,
        kSsFlagMask = 38,
        kAppendItem = 49,
    };

    // Values 0, the lists emptied, the defaults applied; initialised.
    static void Reset();
    // Reads specialscene.txt text into the current table; no reset.
    static void Parse(std::string_view text);
    // Appends every record of that character, in file order; returns how many.
    static int GetAppendItems(int32_t character, std::vector<AppendItem>& out);

    static bool IsInitialised();
    // A variable (Reset first when needed); 0 for an id outside 0-49.
    static int32_t GetValue(int id);
    // Entry i of a list; -1 outside it. The count lists' lengths are their variables.
    static int32_t RemiCharCount(int i);
    static int32_t RemiFlagMask(int i);
    static int32_t SsCount(int i);
    static int32_t SsFlagMask(int i);
    static int32_t CgFlagMask(int i);
};
