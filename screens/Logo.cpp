// The logo stage (2): the logos of logo.conf on a white background, each with a voice, then the
// title.
#include "screens/Logo.h"

#include <cstdlib>
#include <ctime>

#include "core/CTessera.h"
#include "core/ErrorBox.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "engine/Random.h"
#include "screens/TextLines.h"
#include "script/SysFlag.h"

namespace {

enum LogoKeyword {
    kValue = 0,
    kOpen,
    kClose,
    kLogo,
    kImage,
    kVoice,
    kSkippable,
    kSyncVoice,
    kTime
};
// The order must match the enum from kOpen on, because KeywordOf returns the index plus one; any
// other line is kValue.
constexpr std::string_view kKeywords[] = {"{",     "}",         "logo",      "image",
                                          "voice", "skippable", "syncvoice", "time"};

LogoKeyword KeywordOf(std::string_view line) {
    for (size_t i = 0; i < std::size(kKeywords); ++i)
        if (EqualNoCase(line, kKeywords[i])) return static_cast<LogoKeyword>(i + 1);
    return kValue;
}

int32_t AtoI(std::string_view text) {
    // Copied into a std::string so strtol gets a terminated buffer; text without leading digits
    // gives 0, and " 42 " gives 42.
    std::string s(TrimBlanks(text));
    return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}

// Up to four comma-separated numbers; empty tokens are skipped, missing ones stay 0.
LogoVoice ParseVoiceLine(std::string_view line) {
    int32_t fields[4] = {};
    int n = 0;
    size_t pos = 0;
    while (n < 4 && pos <= line.size()) {
        size_t end = line.find(',', pos);
        if (end == std::string_view::npos) end = line.size();
        std::string_view token = TrimBlanks(line.substr(pos, end - pos));
        // Skipped tokens take no slot, so "3,,7" gives 3, 7, 0, 0; tokens past the fourth are
        // ignored.
        if (!token.empty()) fields[n++] = AtoI(token);
        pos = end + 1;
    }
    return {fields[0], fields[1], fields[2], fields[3]};
}

uint32_t RandomIndex(size_t count) {
    // Uses the low 16 bits of Random modulo count; count must be nonzero, and each caller checks
    // this first.
    return (Random() & 0xFFFF) % static_cast<uint32_t>(count);
}

// No case handles kLogoRest, so once the step is set to it the stage does nothing more.
enum LogoStep : int32_t {
    kLogoSetup = 0,
    kLogoRun = 100,
    kLogoDone = 800,
    kLogoLeave = 900,
    kLogoRest = 9999
};

}  // namespace

std::vector<LogoEntry>& LogoEntries() {
    static std::vector<LogoEntry> entries;
    return entries;
}

bool ParseLogoConf(std::string_view text) {
    std::vector<LogoEntry>& entries = LogoEntries();
    entries.clear();
    // Where tracks whether the parser is outside an entry, in an entry's body or inside its image,
    // voice or time block; depth counts braces from the entry's own brace.
    enum class Where { kOutside, kEntry, kImage, kVoice, kTime } where = Where::kOutside;
    LogoEntry current;
    int depth = 0;
    ForEachLine(text, [&](std::string_view raw) {
        std::string_view line = TrimBlanks(raw);
        if (line.empty() || line.starts_with("//")) return;
        const LogoKeyword key = KeywordOf(line);
        switch (where) {
            // Lines before a "logo" keyword are ignored.
            case Where::kOutside:
                if (key == kLogo) {
                    current = LogoEntry();
                    depth = 0;
                    where = Where::kEntry;
                }
                break;
            case Where::kEntry:
                if (key == kOpen) {
                    ++depth;
                } else if (key == kClose) {
                    // The brace that returns depth to 0 ends the entry; for example "logo { image
                    // { a.bmp } }" pushes one entry with image a.bmp.
                    if (--depth == 0) {
                        entries.push_back(current);
                        where = Where::kOutside;
                    }
                } else if (key == kImage) {
                    where = Where::kImage;
                } else if (key == kVoice) {
                    where = Where::kVoice;
                } else if (key == kTime) {
                    where = Where::kTime;
                } else if (key == kSkippable) {
                    // Skippable and syncvoice set their flags by the keyword alone; plain value
                    // lines in the entry body are ignored.
                    current.skippable = true;
                } else if (key == kSyncVoice) {
                    current.syncVoice = true;
                }
                break;
            // Inside a block its own brace is depth 2, and a closing brace back to depth 1 returns
            // to the entry body.
            default:  // a block
                if (key == kOpen) {
                    ++depth;
                } else if (key == kClose) {
                    if (--depth == 1) where = Where::kEntry;
                } else if (key == kValue) {
                    if (where == Where::kImage)
                        current.images.emplace_back(line);
                    else if (where == Where::kVoice)
                        current.voices.push_back(ParseVoiceLine(line));
                    else
                        current.time = AtoI(line);
                }
                break;
        }
    });
    // Entries already pushed stay in LogoEntries even though false is returned.
    if (depth != 0) {
        ShowSystemError("{}の対応が正しくない"_sj);
        return false;
    }
    return true;
}

bool LoadLogoConf() {
    LogoEntries().clear();
    CQnString text;
    if (!text.LoadFromArchive("logo.conf", "data.fpk")) return false;
    return ParseLogoConf(std::string_view(text.GetString(), text.GetLength()));
}

LogoChoice ChooseLogoVoice(const LogoEntry& entry, int32_t navigatorCharacter, int month, int day) {
    LogoChoice choice;
    // A negative navigator character lets voices of every character qualify.
    const bool anyCharacter = navigatorCharacter < 0;
    if (!entry.syncVoice) {
        if (!entry.images.empty()) choice.picture = entry.images[RandomIndex(entry.images.size())];
        std::vector<const LogoVoice*> candidates;
        auto collect = [&](bool dated) {
            for (const LogoVoice& v : entry.voices) {
                if (!anyCharacter && v.character != navigatorCharacter) continue;
                // Voices dated today win, and undated ones (month 0) are used only when none
                // match; on 12/24, with voices dated 12/24 and 0/0, only the first can be chosen.
                if (dated ? (v.month == month && v.day == day) : v.month == 0)
                    candidates.push_back(&v);
            }
        };
        collect(true);
        if (candidates.empty()) collect(false);
        // With no matching voice, the choice keeps its initial voice fields.
        if (!candidates.empty()) {
            const LogoVoice& v = *candidates[RandomIndex(candidates.size())];
            choice.character = v.character;
            choice.number = v.number;
        }
        return choice;
    }
    const size_t count = entry.images.size();
    // Synced entries pair images and voices by index, so the two lists must be the same length or
    // nothing is chosen.
    if (count == 0 || entry.voices.size() != count) return choice;
    // Navigator character n picks pair n - 1, so character 2 gets images[1] and voices[1]; working
    // in 64 bits means the subtraction cannot overflow.
    const int64_t index = anyCharacter ? RandomIndex(count) : int64_t{navigatorCharacter} - 1;
    if (index < 0 || index >= static_cast<int64_t>(count)) return choice;
    choice.picture = entry.images[index];
    choice.character = entry.voices[index].character;
    choice.number = entry.voices[index].number;
    return choice;
}

namespace {

LogoChoice ChooseForToday(const LogoEntry& entry, int32_t navigator) {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // tm_mon counts from 0, hence the +1 to match voice months 1 to 12.
    return ChooseLogoVoice(entry, NavigatorVoiceCharacter(navigator), local.tm_mon + 1,
                           local.tm_mday);
}

uint32_t EndFrame(uint32_t from, int32_t timeMs) {
    // Converts milliseconds to frames at 60 per second, so 2500 ms becomes 150 frames; the 64-bit
    // product keeps large times from overflowing.
    return from + static_cast<uint32_t>(static_cast<int64_t>(timeMs) * 60 / 1000);
}

}  // namespace

// The logo fades in over 666 ms.
void CTessera::ShowLogo(const LogoChoice& choice) {
    // The override is set before the crossfade starts; an empty picture still starts the fade but
    // loads no image.
    m_state.flags[SysFlag::EffectMsOverride] = 666;
    StartCrossFade(DisplayDelta::kNone);
    if (!choice.picture.empty()) LoadBackgroundImage(choice.picture.c_str(), nullptr);
}

void CTessera::PlayLogoVoice(const LogoChoice& choice) {
    // No voice still stops the one before: a skipped logo's voice must not run on.
    PlaySysVoice(choice.character, choice.number);
}

void CTessera::LogoStage() {
    // The step lives in m_state and the stage's data in m_logo, so each tick resumes where the
    // last one stopped.
    int32_t& step = m_state.step[kStageLogo];
    LogoLocals& l = m_logo;
    switch (step) {
        case kLogoSetup: {
            // Resetting the locals also restarts the entry count at the first entry.
            l = LogoLocals();
            m_renderSuspended = false;
            ShowMessageLayer(false);
            ShowStanding(false);
            ShowPictureInsert(false);
            ShowDrawList1(true);
            ShowDrawList0(false);
            m_state.flags[SysFlag::CalendarShown] = 0;
            if (!m_run.replaying) HideCalendar();
            if (!LoadLogoConf()) {
                ShowSystemError("ロゴ設定ファイルの読み込みが失敗しました"_sj);
                RequestQuit(true);  // the exit without its confirmation
                // The stage stops here for good.
                step = kLogoRest;
                break;
            }
            // A file without any entry has nothing to show.
            if (LogoEntries().empty()) {
                step = kLogoDone;
                break;
            }
            const LogoEntry& first = LogoEntries()[0];
            l.choice = ChooseForToday(first, m_sysData.navigator);
            // The first logo starts on a white screen: the picture appears 20 frames after the
            // start, its voice at 60 frames, and its time is counted from the start frame.
            LoadCG(GameState::kWhiteScreen, 0);
            l.startFrame = m_frameCount;
            l.endFrame = EndFrame(l.startFrame, first.time);
            l.skippable = first.skippable;
            l.subStep = 0;
            step = kLogoRun;
            break;
        }

        case kLogoRun:
            switch (l.subStep) {
                case 0:
                    // Unsigned differences stay correct when the frame counter wraps.
                    if (m_frameCount - l.startFrame < 20) break;
                    ShowLogo(l.choice);
                    l.subStep = 1;
                    break;
                case 1:
                    if (m_frameCount - l.startFrame < 60) break;
                    PlayLogoVoice(l.choice);
                    l.subStep = 2;
                    break;
                case 2:
                    // A skippable logo ends on a left click or a touch release; any logo ends once
                    // its time has passed and m_voice2 is no longer playing, so a voice longer
                    // than the time keeps the logo up.
                    if (l.skippable &&
                        (IsKeyTriggered(kInputLeftButton) || IsKeyReleased(kInputTouch))) {
                        l.subStep = 3;
                    } else if (static_cast<int32_t>(m_frameCount - l.endFrame) >= 0 &&
                               !m_voice2.IsPlaying()) {
                        l.subStep = 3;
                    }
                    break;
                default: {
                    // Later logos skip the white pause: the picture and voice start together, and
                    // the time counts from this frame.
                    if (++l.entry >= LogoEntries().size()) {
                        step = kLogoDone;
                        break;
                    }
                    const LogoEntry& entry = LogoEntries()[l.entry];
                    l.choice = ChooseForToday(entry, m_sysData.navigator);
                    l.skippable = entry.skippable;
                    l.endFrame = EndFrame(m_frameCount, entry.time);
                    ShowLogo(l.choice);
                    PlayLogoVoice(l.choice);
                    l.subStep = 2;
                    break;
                }
            }
            break;

        case kLogoDone:
            // The done step passes through one tick before leaving.
            step = kLogoLeave;
            break;

        case kLogoLeave:
            // Rendering is suspended while the title image loads; the step goes back to setup so
            // the stage starts fresh if it is entered again.
            m_renderSuspended = true;
            LoadBackgroundImage("title.bmp", nullptr);
            m_state.stage = kStageTitle;
            step = kLogoSetup;
            break;

        default:
            break;
    }
}
