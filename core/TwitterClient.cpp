/*
 * Loads the posting library, resolves its six entry points and agrees a session key with it. The
 * key comes from sending a random challenge to ChangeKey and XOR-ing the reply with it.
 * ScrambleCredentials then XORs the credentials with that key before they are handed over. Unload
 * returns the struct to its empty state; it runs at the start of every load and on each failure
 * path, so a failed load leaves nothing held. The free helpers wipe secret buffers and turn game
 * paths into the library's terminated UTF-16 form.
 */
#include "core/TwitterClient.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "platform/File.h"
#include "platform/Text.h"

void WipeSecret(void* data, size_t size) {
    // Writing through a volatile pointer keeps the stores even though the buffer is not read again
    // afterwards.
    volatile uint8_t* bytes = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

bool ToUtf16Path(std::string_view gamePath, char16_t (&out)[260]) {
    // The path as the host spells it; one that is not UTF-8 has no UTF-16 form.
    std::u32string host;
    if (!platform::Utf8ToUtf32(platform::GamePathToHost(gamePath), host)) return false;
    std::u16string wide;
    for (char32_t c : host) {
        // Code points above 0xFFFF become a surrogate pair. U+1F600 minus 0x10000 is 0xF600,
        // giving 0xD800+0x3D = 0xD83D and 0xDC00+0x200 = 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            wide += static_cast<char16_t>(0xD800 + (c >> 10));
            wide += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            wide += static_cast<char16_t>(c);
        }
    }
    // One unit is kept for the terminator, so at most 259 units fit. A 260-unit path returns false
    // with out untouched.
    if (wide.size() >= std::size(out)) return false;
    std::copy(wide.begin(), wide.end(), out);
    out[wide.size()] = 0;
    return true;
}

bool TwitterClient::Load() {
    return LoadFrom(platform::GetProgramDirectory() + "/" + kLibraryName);
}

bool TwitterClient::LoadFrom(const std::string& path) {
    // Drops any library and key from an earlier load before the new one is opened.
    Unload();
    if (!module.Open(path)) return false;
    changeKey = reinterpret_cast<ChangeKeyFn>(module.Symbol("ChangeKey"));
    setAPIKey = reinterpret_cast<SetAPIKeyFn>(module.Symbol("SetAPIKey"));
    setStatus = reinterpret_cast<SetStatusFn>(module.Symbol("SetStatus"));
    setImage = reinterpret_cast<SetImageFn>(module.Symbol("SetImage"));
    setStorePath = reinterpret_cast<SetStorePathFn>(module.Symbol("SetStorePath"));
    doModal = reinterpret_cast<DoModalFn>(module.Symbol("DoModal"));
    if (!changeKey || !setAPIKey || !setStatus || !setImage || !setStorePath || !doModal) {
        Unload();
        return false;
    }
    // The challenge comes from the system's random source: a clock-seeded generator would let
    // anyone who knows the start time work out the session key.
    std::random_device random;
    char challenge[kChallengeLength];
    char reply[kChallengeLength] = {};
    // Each challenge byte is an upper-case letter A to Z.
    for (char& c : challenge) c = static_cast<char>('A' + random() % 26);
    // The result is how many reply bytes the library filled. Zero or a negative count leaves
    // loaded false, and the load is undone below.
    const int length = changeKey(challenge, reply, kChallengeLength);
    if (length > 0) {
        // Both buffers are 32 bytes: a longer key would read past them.
        sessionKeyLength = std::min(length, kChallengeLength);
        sessionKey.resize(static_cast<size_t>(sessionKeyLength));
        // The key is challenge XOR reply, byte by byte. For example, challenge 'A' (0x41) with
        // reply byte 0x13 gives key byte 0x52.
        for (int i = 0; i < sessionKeyLength; ++i)
            sessionKey[static_cast<size_t>(i)] = static_cast<uint8_t>(challenge[i] ^ reply[i]);
        loaded = true;
    }
    WipeSecret(challenge, sizeof challenge);
    WipeSecret(reply, sizeof reply);
    if (!loaded) Unload();
    return loaded;
}

void TwitterClient::ScrambleCredentials(const char* source, char* destination, int length) const {
    if (sessionKeyLength < 1 || length < 1) return;
    // The key repeats along the buffer: with a 32-byte key, byte 40 of a credential uses key byte
    // 8.
    for (int i = 0; i < length; ++i)
        destination[i] = static_cast<char>(static_cast<uint8_t>(source[i]) ^
                                           sessionKey[static_cast<size_t>(i % sessionKeyLength)]);
}

bool TwitterClient::Unload() {
    // Also serves as a reset on a struct that holds nothing. The entry points are cleared, so a
    // caller testing them finds none.
    module.Close();
    WipeSecret(sessionKey.data(), sessionKey.size());
    sessionKey.clear();
    sessionKeyLength = 0;
    loaded = false;
    changeKey = nullptr;
    setAPIKey = nullptr;
    setStatus = nullptr;
    setImage = nullptr;
    setStorePath = nullptr;
    doModal = nullptr;
    return true;
}
