// What the stand-in posting library was handed, read by the tests through its export
// "ChirpTestGetLog".
#pragma once

#include <string>

struct ChirpTestLog {
    int keyLength = 32;  // what ChangeKey answers
    std::string challenge;
    std::string reply;
    std::string key;  // as handed over, scrambled
    int keyBytes = 0;
    std::string secret;
    int secretBytes = 0;
    std::string status;
    std::u16string storePath;
    int setStorePathCalls = 0;
    std::u16string image;
    int setImageCalls = 0;
    bool imageNull = false;
    int doModalCalls = 0;
};

using ChirpTestGetLogFn = ChirpTestLog* (*)();
