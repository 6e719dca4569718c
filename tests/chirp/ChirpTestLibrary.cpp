// A stand-in for the posting library: answers the key exchange with a fixed reply and records
// every call.
#include "ChirpTestLog.h"

namespace {
// One log for the whole process; every export below writes into it, and tests reach it through
// ChirpTestGetLog.
ChirpTestLog g_log;
}  // namespace

extern "C" {

// Tests can also set keyLength here before ChangeKey runs.
__attribute__((visibility("default"))) ChirpTestLog* ChirpTestGetLog() {
    return &g_log;
}

// Keeps exactly `length` challenge bytes, embedded zeros included. The reply cycles a to z, so
// with 28 bytes, bytes 26 and 27 are 'a' and 'b'.
__attribute__((visibility("default"))) int ChangeKey(const char* challenge, char* reply,
                                                     int length) {
    g_log.challenge.assign(challenge, static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) reply[i] = static_cast<char>('a' + i % 26);
    g_log.reply.assign(reply, static_cast<size_t>(length));
    return g_log.keyLength;
}

// Byte counts are kept apart from the text, so a test can check both.
__attribute__((visibility("default"))) void SetAPIKey(const char* key, int keyLength,
                                                      const char* secret, int secretLength) {
    g_log.key.assign(key, static_cast<size_t>(keyLength));
    g_log.keyBytes = keyLength;
    g_log.secret.assign(secret, static_cast<size_t>(secretLength));
    g_log.secretBytes = secretLength;
}

__attribute__((visibility("default"))) void SetStatus(const char* text) {
    g_log.status = text;
}

// A null path is logged as an empty image with imageNull set; only that flag tells it apart from
// "".
__attribute__((visibility("default"))) void SetImage(const char16_t* path) {
    ++g_log.setImageCalls;
    g_log.imageNull = path == nullptr;
    g_log.image = path ? path : u"";
}

__attribute__((visibility("default"))) void SetStorePath(const char16_t* folder) {
    ++g_log.setStorePathCalls;
    g_log.storePath = folder;
}

// Only counts the call.
__attribute__((visibility("default"))) void DoModal(void*) {
    ++g_log.doModalCalls;
}
}
