// The outside posting library: loaded from beside the program when it is there, a session key
// agreed with it, and the six calls the game makes. Without the library posting is simply not
// offered.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/SharedLibrary.h"

struct TwitterClient {
    // The library's file beside the program.
    static constexpr char kLibraryName[] = "chirplib.so";
    static constexpr int kChallengeLength = 32;

    // The library's calls; wide strings are UTF-16.
    using ChangeKeyFn = int (*)(const char* challenge, char* reply, int length);
    using SetAPIKeyFn = void (*)(const char* key, int keyLength, const char* secret,
                                 int secretLength);
    using SetStatusFn = void (*)(const char* text);
    using SetImageFn = void (*)(const char16_t* path);
    using SetStorePathFn = void (*)(const char16_t* folder);
    using DoModalFn = void (*)(void* parent);

    // The library beside the program; false (and nothing held) when it is missing, lacks an
    // export or the key exchange fails.
    bool Load();
    bool LoadFrom(const std::string& path);
    // destination[i] = source[i] XOR session key[i mod key length]; nothing without a session
    // key or for a length below 1.
    void ScrambleCredentials(const char* source, char* destination, int length) const;
    // Frees the library and the session key; true.
    bool Unload();

    bool loaded = false;
    platform::SharedLibrary module;
    ChangeKeyFn changeKey = nullptr;
    SetAPIKeyFn setAPIKey = nullptr;
    SetStatusFn setStatus = nullptr;
    SetImageFn setImage = nullptr;
    SetStorePathFn setStorePath = nullptr;
    DoModalFn doModal = nullptr;
    int sessionKeyLength = 0;
    std::vector<uint8_t> sessionKey;
};

// Overwrites a buffer that held a secret before it is freed or reused.
void WipeSecret(void* data, size_t size);

// A game path as the host spells it, in a terminated UTF-16 path of at most 260 units; false
// when it does not fit, or when the host's bytes are not UTF-8.
bool ToUtf16Path(std::string_view gamePath, char16_t (&out)[260]);
