// The loaders that put the files of the definition tables into their places: background
// surfaces, texture slots and sound channels. Numbers out of range and kinds that do not fit the
// loader are shown in the error box; files that cannot be opened are only traced (voices show
// the box). Either way the loader returns false and the game goes on.
#include <strings.h>

#include <cstring>

#include "core/AddonArchives.h"
#include "core/CTessera.h"
#include "core/ReplaceMap.h"
#include "engine/Cp932Literal.h"
#include "engine/Trace.h"

namespace {

constexpr int kSurfaceCount = 7;
constexpr uint32_t kChipColorKey = 0xFFFF00;
constexpr int32_t kVoiceCharacters = 120;

// A half-open range check: for a count of 7, values 0 through 6 pass, while -1 and 7 fail.
bool InRange(int32_t value, int32_t count) {
    return value >= 0 && value < count;
}

void ShowFormatted(CTessera& game, const CQnString& text) {
    game.ShowSystemError(text.GetString());
}

// Only the text after the last dot is compared, ignoring case: "A.kg" passes, "X.KG.BMP" and a
// name without a dot do not.
bool IsKgFile(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot && strcasecmp(dot, ".KG") == 0;
}

// The archive of a sound-table row: source 0 and 1 name the table's two archives.
const char* SoundArchive(int32_t source, const char* first, const char* second) {
    // Any source other than 0 or 1 is taken as an add-on source id.
    if (source == 0) return first;
    if (source == 1) return second;
    return GetAddonSourcePath(source);
}

}  // namespace

// Example: with install folder "C:\G", source 0 gives "C:\G\cg.fpk". An add-on source whose path
// is empty gives an empty path rather than the folder followed by a backslash.
CQnString CTessera::CgArchivePath(int32_t source) const {
    const char* archive = source == 0 ? "cg.fpk" : GetAddonSourcePath(source);
    if (!*archive) return CQnString();
    CQnString path;
    path.Format("%s\\%s", m_settings.installFolder.GetString(), archive);
    return path;
}

namespace {

// "chip.fpk" or another archive of the install folder through the replace map, or a given
// archive through the replace map as it stands.
CQnString NamedArchive(const CTessera& game, const char* name, const char* archive,
                       const char* defaultArchive) {
    // A given archive goes through the replace map and is returned as it comes out. Without one,
    // the default goes through the map and is then prefixed with the install folder, so an add-on
    // path substituted by the map is also made relative to that folder.
    CQnString path = archive ? archive : defaultArchive;
    ApplyReplaceMap(path, name);
    if (archive || path.IsEmpty()) return path;
    CQnString absolute;
    absolute.Format("%s\\%s", game.m_settings.installFolder.GetString(), path.GetString());
    return absolute;
}

// A still picture into a surface; out of video memory empties the picture cache and tries
// again, then once more in system memory.
bool LoadStillSurface(CTessera& game, CDD9Surface& surface, const char* file, const char* archive) {
    CD3D9& d3d = game.m_d3d;
    if (surface.LoadFromArchive(&d3d, d3d.m_backBufferFormat, file, archive, false)) return true;
    // Any error other than running out of video memory ends the attempt at once, before the
    // picture cache is emptied.
    if (d3d.m_lastResult != D3DERR_OUTOFVIDEOMEMORY) return false;
    game.m_kgCache.ReleaseAll();
    return surface.LoadFromArchive(&d3d, d3d.m_backBufferFormat, file, archive, false) ||
           surface.LoadFromArchive(&d3d, d3d.m_backBufferFormat, file, archive, true);
}

// Before a new background: the movie CG stops and the script viewport goes back to the whole
// screen, once the render thread has let go of the old picture.
void ClearBackground(CTessera& game) {
    game.WaitRenderIdle();
    game.m_movieReader.Stop();
    game.m_movieReader.Close();
    // The full-screen viewport is the fixed 1280 x 720, not the screen size from the settings.
    game.m_viewport = {0, 0, 1280, 720};
    game.m_viewportAnimating = false;
    game.m_viewportSet = false;
    game.m_movieCgPlaying = false;
}

}  // namespace

bool CTessera::LoadCG(int32_t n, int32_t s) {
    // The background is cleared before any check, so even a call rejected for its numbers stops a
    // playing movie CG.
    ClearBackground(*this);

    CQnString text;
    // The black and white screen numbers are not table rows: a screen-sized surface is created,
    // first in video memory and then with the last argument true, and filled with the matching
    // colour.
    if (n == GameState::kBlackScreen || n == GameState::kWhiteScreen) {
        // The surface number is checked here too: it indexes the surfaces.
        if (!InRange(s, kSurfaceCount)) {
            ShowFormatted(*this, text.Format("CG番号が範囲外です (%d/%d)"_sj, n, s));
            return false;
        }
        CDD9Surface& surface = m_surfaces[s];
        surface.Release();
        if (!surface.Create(&m_d3d, m_settings.screenWidth, m_settings.screenHeight,
                            m_d3d.m_backBufferFormat, false) &&
            !surface.Create(&m_d3d, m_settings.screenWidth, m_settings.screenHeight,
                            m_d3d.m_backBufferFormat, true))
            return false;
        surface.Fill(n == GameState::kBlackScreen ? 0x000000 : 0xFFFFFF, 0);
        return true;
    }
    if (!InRange(n, kCgTableSize) || !InRange(s, kSurfaceCount)) {
        ShowFormatted(*this, text.Format("CG番号が範囲外です (%d/%d)"_sj, n, s));
        return false;
    }
    // The seen mark is set before the row's kind is checked or the load is attempted, so empty, KG
    // and failed rows are marked too.
    if (!m_run.noCgSeenMark) m_cgSeen[n] = 1;

    const TableEntry& row = m_cgTable[n];
    switch (row.kind) {
        case kTableEmpty:
            ShowFormatted(*this, text.Format("有効なCG番号ではありません (%d)"_sj, n));
            return false;
        case kTableStill: {
            CQnString archive = CgArchivePath(row.source);
            if (LoadStillSurface(*this, m_surfaces[s], row.name.GetString(), archive.GetString()))
                return true;
            // A still picture that fails to load is only traced; the number errors above are the
            // ones that show the box.
            Trace("CGの読み込みが失敗しました\n%d: %s"_sj, n, row.name.GetString());
            return false;
        }
        case kTableKG:
            ShowFormatted(*this, text.Format("指定のファイルはCGではなくKGです (%d)"_sj, n));
            return false;
        case kTableMovieBg:
            m_movieReader.SetDevice(&m_d3d);
            // The movie is opened by its name alone, with no archive and no replace map.
            if (FAILED(m_movieReader.Open(row.name.GetString()))) {
                ShowFormatted(
                    *this,
                    text.Format("バックグラウンドムービーの読み込みが失敗\nLoadCG (%d): %s"_sj, n,
                                row.name.GetString()));
                return false;
            }
            // The first argument is true only for surface 0. m_movieCgPlaying tells the next
            // ClearBackground that a movie has to be stopped.
            m_movieReader.Start(s == 0, 1.0f);
            m_movieCgPlaying = true;
            return true;
        default:
            ShowFormatted(*this, text.Format("間違ったファンクション\nLoadCG (%d)"_sj, n));
            return false;
    }
}

bool CTessera::LoadKG(int32_t n, int32_t slot) {
    // Unlike LoadCG, the background is left alone; the only step taken before the checks is
    // waiting for the render thread.
    WaitRenderIdle();
    CQnString text;
    if (!InRange(n, kCgTableSize) || !InRange(slot, kTextureSlotCount)) {
        ShowFormatted(*this, text.Format("KG番号が範囲外です (%d/%d)"_sj, n, slot));
        return false;
    }
    const TableEntry& row = m_cgTable[n];
    if (row.kind == kTableEmpty) {
        ShowFormatted(*this, text.Format("有効なCG番号ではありません (%d)"_sj, n));
        return false;
    }
    // Both still pictures and KG rows are accepted here; only the still case releases the texture
    // before loading.
    if (row.kind != kTableStill && row.kind != kTableKG) {
        ShowFormatted(*this, text.Format("間違ったファンクション\nLoadKG (%d)"_sj, n));
        return false;
    }
    CQnString archive = CgArchivePath(row.source);
    CDD9Texture& texture = m_textures[slot];
    bool loaded;
    if (row.kind == kTableStill) {
        // A still picture is only loaded into an empty texture.
        texture.Release();
        loaded = texture.LoadImage(&m_d3d, row.name.GetString(), archive.GetString(), kChipColorKey,
                                   false);
    } else {
        loaded = texture.LoadKG(&m_d3d, row.name.GetString(), archive.GetString(), false);
    }
    // As with LoadCG's still pictures, a file that will not load is only traced and gives false.
    if (!loaded) Trace("KGの読み込みが失敗しました\n%d: %s"_sj, n, row.name.GetString());
    return loaded;
}

bool CTessera::LoadChip(const char* name, int32_t slot, const char* archive) {
    WaitRenderIdle();
    // A null name is reported with the same out-of-range text, which shows the slot.
    if (!name || !InRange(slot, kTextureSlotCount)) {
        CQnString text;
        ShowFormatted(
            *this, text.Format("テクスチャ番号が範囲外です (%d/%d)"_sj, slot, kTextureSlotCount));
        return false;
    }
    CQnString path = NamedArchive(*this, name, archive, "chip.fpk");
    CDD9Texture& texture = m_textures[slot];
    bool loaded;
    // Unlike LoadKG, the kind is chosen by the file extension, not by a table row.
    if (IsKgFile(name)) {
        loaded = texture.LoadKG(&m_d3d, name, path.GetString(), false);
    } else {
        texture.Release();
        loaded = texture.LoadImage(&m_d3d, name, path.GetString(), kChipColorKey, false);
    }
    if (!loaded) Trace("KGの読み込みが失敗しました\n\t%s"_sj, name);
    return loaded;
}

bool CTessera::LoadFCG(int32_t n) {
    WaitRenderIdle();
    CQnString text;
    if (!InRange(n, kCgTableSize)) {
        ShowFormatted(*this, text.Format("FCG番号が範囲外です (%d)"_sj, n));
        return false;
    }
    const TableEntry& row = m_cgTable[n];
    const char* name = row.name.GetString();
    // Every face picture goes into kFaceSlot. The archive is fcg.fpk passed through the replace
    // map, and the row's source is not used.
    CDD9Texture& texture = m_textures[kFaceSlot];
    switch (row.kind) {
        case kTableEmpty:
            ShowFormatted(*this, text.Format("有効なCG番号ではありません (%d)"_sj, n));
            return false;
        case kTableStill: {
            CQnString archive = NamedArchive(*this, name, nullptr, "fcg.fpk");
            texture.Release();
            if (texture.LoadImage(&m_d3d, name, archive.GetString(), kChipColorKey, false))
                return true;
            Trace("KGの読み込みが失敗しました\n%d: %s"_sj, n, name);
            return false;
        }
        case kTableKG: {
            CQnString archive = NamedArchive(*this, name, nullptr, "fcg.fpk");
            if (texture.LoadKG(&m_d3d, name, archive.GetString(), false)) return true;
            Trace("FCGの読み込みが失敗しました\n%d: %s"_sj, n, name);
            return false;
        }
        default:
            ShowFormatted(*this, text.Format("間違ったファンクション\nLoadFCG (%d)"_sj, n));
            return false;
    }
}

bool CTessera::LoadBackgroundImage(const char* name, const char* archive) {
    ClearBackground(*this);
    // The background is cleared even when the name is null, and the picture always goes into
    // surface 0.
    if (!name) return false;
    CQnString path = NamedArchive(*this, name, archive, "chip.fpk");
    return LoadStillSurface(*this, m_surfaces[0], name, path.GetString());
}

bool CTessera::LoadBGM(int32_t n) {
    // The channel is released first, so an out-of-range number or a muted BGM leaves it empty;
    // while muted, the call reports success anyway.
    m_bgm.ReleaseObjects();
    if (!InRange(n, kBgmTableSize)) return false;
    if (m_sysData.mute[kSoundBgm]) return true;
    const TableEntry& row = m_bgmTable[n];
    Trace("INFO: LoadBGM %2d %s\n", n, row.name.GetString());
    if (row.name.IsEmpty()) return false;
    // Source 0 gives bgm.fpk, source 1 gives bgm2.fpk, and any other source gives its add-on path.
    const char* archive = SoundArchive(row.source, "bgm.fpk", "bgm2.fpk");
    if (m_bgm.Open(&m_dsound, row.name.GetString(), archive)) return true;
    Trace("BGMのロードに失敗 <%s>"_sj, row.name.GetString());
    return false;
}

namespace {

bool LoadSeInto(CTessera& game, CSoundWrap& channel, int32_t n, bool muted, const char* info) {
    // This follows the same order as LoadBGM: release, range check, then mute check (success while
    // muted), then an empty name gives false.
    channel.ReleaseObjects();
    if (!InRange(n, kSeTableSize)) return false;
    if (muted) return true;
    const TableEntry& row = game.m_seTable[n];
    Trace(info, n, row.name.GetString());
    if (row.name.IsEmpty()) return false;
    const char* archive =
        SoundArchive(row.source, game.m_settings.useima ? "se2.fpk" : "se.fpk", "se.fpk");
    if (channel.Open(&game.m_dsound, row.name.GetString(), archive)) return true;
    Trace("SEのロードに失敗 <%s>"_sj, row.name.GetString());
    return false;
}

}  // namespace

bool CTessera::LoadSE(int32_t n) {
    return LoadSeInto(*this, m_se, n, m_sysData.mute[kSoundSe], "INFO: LoadSE %2d %s\n");
}

bool CTessera::LoadSysSE(int32_t n) {
    // System sound effects share m_voice2 with the system voices of LoadVoice, so loading one
    // replaces the other.
    return LoadSeInto(*this, m_voice2, n, m_sysData.mute[kSoundSysSe], "INFO: LoadSysSE %2d %s\n");
}

bool CTessera::LoadVoice(int32_t c, int32_t v, bool system) {
    // The mute check comes before the range check, so a muted call succeeds even for a bad
    // character number; the channel is not released first.
    if (m_sysData.mute[system ? kSoundSysSe : kSoundVoice]) return true;
    if (!InRange(c, kVoiceCharacters)) return false;
    // Example: c 7 and v 12 give "0012.ogg" in "CV07.FPK" for pack 0, or in "CV07_2.FPK" for pack
    // 2. For c 105, %02d gives "CV105.FPK".
    const int pack = m_voiceDivision.GetPack(c, v);
    CQnString archive, entry;
    if (pack == 0)
        archive.Format("CV%02d.FPK", c);
    else
        archive.Format("CV%02d_%d.FPK", c, pack);
    entry.Format("%04d.ogg", v);
    bool loaded = system ? m_voice2.Open(&m_dsound, entry.GetString(), archive.GetString())
                         : m_voice.Load(&m_dsound, entry.GetString(), archive.GetString());
    if (loaded) return true;
    CQnString text;
    ShowFormatted(
        *this,
        text.Format(system ? "SYSCV: %d No: %d Pack: %d" : "CV: %d No: %d Pack: %d", c, v, pack));
    return false;
}

bool CTessera::LoadBGCV(int32_t n) {
    if (m_sysData.mute[kSoundBgVoice]) return true;
    CQnString entry, archive = "bgcv.fpk";
    entry.Format("%04d.ogg", n);
    // The replace map is looked up with the entry name, such as "0005.ogg" for n 5. The number has
    // no range check.
    ApplyReplaceMap(archive, entry);
    if (m_bgVoice.Open(&m_dsound, entry.GetString(), archive.GetString())) return true;
    CQnString text;
    ShowFormatted(*this, text.Format("BGCV: No: %d", n));
    return false;
}

bool CTessera::LoadVideo(int32_t n) {
    // The range is checked before waiting for the render thread, so a bad number returns false
    // without touching the current video.
    if (!InRange(n, kMovieTableSize)) return false;
    WaitRenderIdle();
    m_video.Release();
    m_video.SetDevice(&m_d3d);
    m_video.SetOwnerWindow(m_mainWnd.GetHwnd());
    m_video.SetSoundDevice(&m_dsound);
    const TableEntry& row = m_movieTable[n];
    Trace("INFO: LoadVideo %02d %s\n", n, row.name.GetString());
    if (row.name.IsEmpty()) return false;
    // The archive name does not pass the replace map.
    if (m_video.Load(row.name.GetString(), "movie.fpk") ||
        m_video.Load(row.name.GetString(), nullptr))
        return true;
    Trace("VIDEOのロードに失敗 <%s>"_sj, row.name.GetString());
    return false;
}
