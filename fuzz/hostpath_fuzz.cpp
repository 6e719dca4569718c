// Host paths from any bytes: carried through the game's CP932 strings they come back byte for
// byte; the game string holds no separator of its own the host path did not have; a person reads
// them as UTF-8; and a folder of that name, made on disk, is found, listed and entered under the
// game's spelling of it.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScratchFolder.h"
#include "platform/File.h"
#include "platform/Text.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// The single-byte characters of a game string, trail bytes skipped.
size_t CountSingle(std::string_view game, char c) {
    size_t count = 0;
    for (size_t i = 0; i < game.size();) {
        if (platform::IsLeadByte(game[i]) && i + 1 < game.size()) {
            i += 2;
            continue;
        }
        count += game[i++] == c;
    }
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string host(reinterpret_cast<const char*>(data), size);
    const std::string game = platform::HostPathToGame(host);
    Check(platform::GamePathToHost(game) == host);
    Check(platform::HostPathToGame(platform::GamePathToHost(game)) == game);
    Check(CountSingle(game, '\\') == 0);
    Check(CountSingle(game, '/') == static_cast<size_t>(std::count(host.begin(), host.end(), '/')));
    std::u32string code;
    Check(platform::Utf8ToUtf32(platform::Cp932ToUtf8(game), code));
    if (platform::Utf8ToUtf32(host, code)) Check(platform::Cp932ToUtf8(game) == host);

    // As a folder name: one component the host allows.
    if (host.empty() || host.size() > 255 || host == "." || host == ".." ||
        host.find('/') != std::string::npos || host.find('\0') != std::string::npos)
        return 0;
    ScratchFolder scratch("vx-hostpath-");
    const std::string folder = scratch.Path() + "/" + host;
    if (mkdir(folder.c_str(), 0700) != 0) return 0;
    const std::string gameFolder = platform::HostPathToGame(scratch.Path()) + "\\" + game;
    Check(platform::ResolvePath(gameFolder) == folder);
    Check(platform::DirectoryExists(gameFolder));
    const auto names = platform::FindFiles(platform::HostPathToGame(scratch.Path()), "*");
    Check(names.size() == 1 && names[0] == game);
    Check(platform::SetCurrentDirectory(gameFolder));
    char* real = realpath(folder.c_str(), nullptr);
    Check(real != nullptr && platform::GetCurrentDirectory() == platform::HostPathToGame(real));
    free(real);
    Check(chdir(scratch.Path().c_str()) == 0);
    Check(rmdir(folder.c_str()) == 0);
    return 0;
}
