// The special-scene table and logo.conf, parsed from any bytes; the first byte picks the file.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/ErrorBox.h"
#include "screens/Logo.h"
#include "screens/SpecialScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The error box handler is swapped once, on the first input, for one that ignores its title
    // and text, so every later input parses with it.
    static const bool silenced = [] {
        SetErrorBoxHandler([](const char*, const char*) {});
        return true;
    }();
    (void)silenced;
    if (size == 0) return 0;
    // The first byte only picks the file and is not part of the text, which is empty when the
    // input is one byte long.
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        SST::Reset();
        SST::Parse(text);
        std::vector<AppendItem> items;
        // Each lookup also starts one below zero, so negative indexes are asked for as well.
        for (int c = -1; c < 4; ++c) SST::GetAppendItems(c, items);
        for (int i = -1; i < 12; ++i) {
            SST::RemiCharCount(i);
            SST::RemiFlagMask(i);
            SST::SsCount(i);
            SST::SsFlagMask(i);
            SST::CgFlagMask(i);
        }
    } else if (ParseLogoConf(text)) {
        // Only a logo.conf that parses has its entries walked, each with characters -1 to 3 on one
        // fixed month and day.
        for (const LogoEntry& entry : LogoEntries())
            for (int c = -1; c < 4; ++c) ChooseLogoVoice(entry, c, 12, 24);
    }
    return 0;
}
