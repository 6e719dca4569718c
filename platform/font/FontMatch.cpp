#include "platform/font/FontMatch.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include "platform/AddressSanitizer.h"
#include "platform/Text.h"

namespace platform {
namespace {

const FcChar8* const kJapanese = reinterpret_cast<const FcChar8*>("ja");

struct PatternDeleter {
    void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontSetDeleter {
    void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};

// fontconfig's configuration is shared; matches are cached because the game creates the same
// few faces again on every font change and device re-creation.
struct MatchState {
    std::mutex mutex;
    FcConfig* config = nullptr;
    std::map<std::tuple<std::string, bool, bool>, FontFile> cache;
};

MatchState& State() {
    static MatchState* state = [] {
        auto* s = new MatchState;
        if (FcInit()) s->config = FcConfigGetCurrent();
        return s;
    }();
    return *state;
}

std::vector<std::string> Families(const FcPattern* p) {
    std::vector<std::string> out;
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        out.emplace_back(reinterpret_cast<const char*>(name));
    }
    return out;
}

bool HasFamily(const FcPattern* p, const std::string& family) {
    const auto* wanted = reinterpret_cast<const FcChar8*>(family.c_str());
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, wanted) == 0) return true;
    }
    return false;
}

int GetInt(const FcPattern* p, const char* object, int fallback) {
    int value = fallback;
    FcPatternGetInteger(p, object, 0, &value);
    return value;
}

bool IsFixedPitch(const FcPattern* p) {
    return GetInt(p, FC_SPACING, FC_PROPORTIONAL) >= FC_DUAL;
}

Pattern Match(FcConfig* config, const char* family, int32_t weight, bool italic) {
    Pattern pattern(FcPatternCreate());
    if (*family)
        FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddString(pattern.get(), FC_LANG, kJapanese);
    FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                        weight >= FW_SEMIBOLD ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    return Pattern(FcFontMatch(config, pattern.get(), &result));
}

// Windows Mincho faces are serif faces; every other Japanese system face is a Gothic (sans-serif).
bool IsMinchoFace(const std::string& face) {
    if (face.find("明朝") != std::string::npos) return true;
    std::string lower = face;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("mincho") != std::string::npos;
}

}  // namespace

bool MatchFontFace(const char* faceCp932, int32_t weight, bool italic, FontFile* out) {
    const std::string face = Cp932ToUtf8(faceCp932 ? faceCp932 : "");
    const bool bold = weight >= FW_SEMIBOLD;
    MatchState& state = State();
    std::lock_guard lock(state.mutex);
    if (!state.config) return false;
    auto key = std::make_tuple(face, bold, italic);
    if (auto it = state.cache.find(key); it != state.cache.end()) {
        *out = it->second;
        return true;
    }

    Pattern found = Match(state.config, face.c_str(), weight, italic);
    if (!found || face.empty() || !HasFamily(found.get(), face)) {
        found = Match(state.config, IsMinchoFace(face) ? "serif" : "sans-serif", weight, italic);
    }
    FcChar8* path = nullptr;
    if (!found || FcPatternGetString(found.get(), FC_FILE, 0, &path) != FcResultMatch) return false;

    FontFile file;
    file.path = reinterpret_cast<const char*>(path);
    file.index = GetInt(found.get(), FC_INDEX, 0);
    file.families = Families(found.get());
    file.fixedPitch = IsFixedPitch(found.get());
    state.cache.emplace(key, file);
    *out = std::move(file);
    return true;
}

namespace {

struct EnumEntry {
    std::string name;  // CP932
    ENUMLOGFONTEXA font{};
    NEWTEXTMETRICEXA metrics{};
    uint32_t type = 0;
};

// The family's name as a Japanese system shows it: its Japanese name when it has one that CP932
// can hold within a face name, else its first name. Empty when neither fits.
std::string DisplayName(const FcPattern* p) {
    std::string first;
    std::string japanese;
    FcChar8* name = nullptr;
    FcChar8* lang = nullptr;
    for (int i = 0; FcPatternGetString(p, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        std::string utf8 = reinterpret_cast<const char*>(name);
        if (i == 0) first = utf8;
        if (FcPatternGetString(p, FC_FAMILYLANG, i, &lang) == FcResultMatch &&
            std::strcmp(reinterpret_cast<const char*>(lang), "ja") == 0 && japanese.empty()) {
            japanese = utf8;
        }
    }
    for (const std::string& candidate : {japanese, first}) {
        if (candidate.empty()) continue;
        std::string cp932 = Utf8ToCp932(candidate);
        if (Cp932ToUtf8(cp932) == candidate && cp932.size() < kLfFaceSize) return cp932;
    }
    return {};
}

EnumEntry MakeEntry(const FcPattern* p, const std::string& name, uint8_t charset) {
    EnumEntry e;
    e.name = name;
    FcBool outline = FcFalse;
    FcPatternGetBool(p, FC_OUTLINE, 0, &outline);
    FcChar8* format = nullptr;
    bool trueType = outline && FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                    (std::strcmp(reinterpret_cast<const char*>(format), "TrueType") == 0 ||
                     std::strcmp(reinterpret_cast<const char*>(format), "CFF") == 0);
    bool fixed = IsFixedPitch(p);
    int weight = 0;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);

    LOGFONTA& lf = e.font.elfLogFont;
    lf.lfWeight = weight >= FC_WEIGHT_DEMIBOLD ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = slant != FC_SLANT_ROMAN;
    lf.lfCharSet = charset;
    lf.lfQuality = DEFAULT_QUALITY;
    lf.lfPitchAndFamily = fixed ? FIXED_PITCH : VARIABLE_PITCH;
    std::memcpy(lf.lfFaceName, name.c_str(), name.size() + 1);
    std::memcpy(e.font.elfFullName, name.c_str(), name.size() + 1);
    std::strcpy(e.font.elfStyle, lf.lfWeight == FW_BOLD ? "Bold" : "Regular");
    std::strcpy(e.font.elfScript,
                charset == SHIFTJIS_CHARSET ? "\x93\xFA\x96\x7B\x8C\xEA" : "Western");

    // Only the fields that tell what kind of face it is; sizes are not enumerated.
    NEWTEXTMETRICA& tm = e.metrics.ntmTm;
    tm.tmWeight = lf.lfWeight;
    tm.tmItalic = lf.lfItalic;
    tm.tmCharSet = charset;
    tm.tmPitchAndFamily =
        static_cast<uint8_t>((fixed ? 0 : TMPF_FIXED_PITCH) | (outline ? TMPF_VECTOR : 0) |
                             (trueType ? TMPF_TRUETYPE : 0));
    e.type = trueType ? TRUETYPE_FONTTYPE : outline ? 0 : RASTER_FONTTYPE;
    return e;
}

bool IsRegular(const FcPattern* p) {
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    return weight < FC_WEIGHT_DEMIBOLD && slant == FC_SLANT_ROMAN;
}

std::vector<EnumEntry> ListFamilies(FcConfig* config, const LOGFONTA& logFont) {
    const bool japaneseOnly = logFont.lfCharSet != DEFAULT_CHARSET;
    Pattern pattern(FcPatternCreate());
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_SPACING, FC_OUTLINE, FC_FONTFORMAT, FC_WEIGHT,
                         FC_SLANT, FC_LANG, nullptr),
        FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, FontSetDeleter> set(
        FcFontList(config, pattern.get(), objects.get()));
    std::map<std::string, EnumEntry> byName;
    std::map<std::string, bool> regularSeen;
    if (!set) return {};

    char wanted[kLfFaceSize + 1] = {};
    std::memcpy(wanted, logFont.lfFaceName, kLfFaceSize);
    const std::string wantedUtf8 = Cp932ToUtf8(wanted);
    for (int i = 0; i < set->nfont; ++i) {
        const FcPattern* p = set->fonts[i];
        FcLangSet* langs = nullptr;
        bool japanese = FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch &&
                        FcLangSetHasLang(langs, kJapanese) == FcLangEqual;
        if (japaneseOnly && !japanese) continue;
        if (!wantedUtf8.empty() && !HasFamily(p, wantedUtf8)) continue;
        std::string name = DisplayName(p);
        if (name.empty()) continue;
        // One record per family, described by its regular style when it has one.
        bool regular = IsRegular(p);
        auto it = byName.find(name);
        if (it != byName.end() && (regularSeen[name] || !regular)) continue;
        byName[name] = MakeEntry(p, name, japanese ? SHIFTJIS_CHARSET : ANSI_CHARSET);
        regularSeen[name] = regular;
    }
    std::vector<EnumEntry> out;
    for (auto& [name, entry] : byName) out.push_back(std::move(entry));
    return out;
}

}  // namespace
}  // namespace platform

int EnumFontFamiliesExA(const LOGFONTA* logFont, FONTENUMPROCA proc, intptr_t param, uint32_t) {
    if (!logFont || !proc) return 0;
    std::vector<platform::EnumEntry> entries;
    {
        platform::MatchState& state = platform::State();
        std::lock_guard lock(state.mutex);
        if (!state.config) return 1;
        entries = platform::ListFamilies(state.config, *logFont);
    }
    int result = 1;
    for (const platform::EnumEntry& e : entries) {
        result = proc(&e.font, &e.metrics, e.type, param);
        if (result == 0) break;
    }
    return result;
}

// fontconfig loses a few blocks while it parses its XML configuration (once per process). It has
// no frame pointers, so LeakSanitizer's stacks end inside it and cannot tell that parse from other
// calls: every block allocated by fontconfig is left out. The fontconfig objects made here are
// all held by RAII owners above. libdbus, which SDL's video driver opens on a desktop, keeps its
// connection's blocks until the process ends (SDL does not shut it down): left out too. And
// glibc's newlocale loses its copy of the folder list LOCPATH names on every call (the dialog
// programs' locale is looked up so; the tests name a locale folder of their own there).
#ifdef VX_ADDRESS_SANITIZER
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:argz_add_sep\n";
}
#endif
