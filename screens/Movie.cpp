// The movie stage (24): one numbered movie of movie.tbl full screen, and the movie CG played
// once before a CG is shown (stage 29).
#include "core/CTessera.h"
#include "core/InputMask.h"
#include "engine/Cp932Literal.h"
#include "platform/Time.h"
#include "script/SysFlag.h"

namespace {

enum MovieStep : int32_t {
    kMovieStepStart = 0,
    kMovieStepPlay = 100,
    kMovieStepEnd = 900,
};

// Surface 4: the grabbed pictures, copied in by the frame composition.
constexpr int kMovieSurface = 4;
constexpr int32_t kLastMovie = kMovieTableSize - 1;
constexpr int32_t kSilence = -10000;
constexpr int kStartWaitMs = 1000;

}  // namespace

void CTessera::MovieStage() {
    int32_t& step = m_state.step[kStageMovie];
    switch (step) {
        case kMovieStepStart: {
            WaitRenderIdle();
            m_videoPlayingSnap = true;
            m_fullScreenMovie = true;
            ClearMessage();
            // The video memory of the picture cache goes to the movie.
            m_kgCache.ReleaseAll();
            if (m_state.display.movie > kLastMovie) {
                step = kMovieStepEnd;
                break;
            }
            m_d3d.SetDialogBoxMode(true);
            // The frame must go through the letterbox scaling unless the window shows it 1:1.
            const bool windowless =
                m_settings.window && m_settings.vmr9 && !(m_d3d.m_scaleFlags & 1);
            m_video.SetRendererMode(windowless ? CVMRVideo::kModeWindowless
                                               : CVMRVideo::kModeGrabber);
            if (!LoadVideo(m_state.display.movie)) {
                ShowSystemError("ムービーの読込みが失敗しました"_sj);
                step = kMovieStepEnd;
                break;
            }
            if (m_video.GetRendererMode() == CVMRVideo::kModeGrabber)
                m_surfaces[kMovieSurface].Create(&m_d3d, m_video.GetWidth(), m_video.GetHeight(),
                                                 m_d3d.m_backBufferFormat, false);
            if (!m_sysData.mute[kSoundMovie] && !m_sysData.mute[kSoundMaster]) {
                SetMovieVolume(m_sysData.volume[kSoundMovie]);
            } else {
                m_video.SetVolume(kSilence);
            }
            m_video.Play();
            m_renderSuspended = false;
            step = kMovieStepPlay;
            break;
        }
        case kMovieStepPlay:
            if (m_state.display.movieSkippable &&
                (IsKeyReleased(kInputLeftButton | kInputRightButton | kInputTouch) ||
                 IsKeyTriggered(kInputPage)))
                m_video.Stop();
            if (!m_video.IsPlaying()) step = kMovieStepEnd;
            break;
        case kMovieStepEnd:
            WaitRenderIdle();
            m_video.Release();
            m_videoPlayingSnap = false;
            m_fullScreenMovie = false;
            m_surfaces[kMovieSurface].Release();
            m_d3d.SetDialogBoxMode(false);
            step = kMovieStepStart;
            PopStage();
            break;
        default:
            break;
    }
}

void CTessera::PlayMovieCG(int32_t cgNo, int32_t nextCgNo) {
    g_pendingShowCg = {cgNo, nextCgNo};
    m_state.display.bgCg = cgNo;
    if (LoadCG(cgNo, 1)) {
        // The reader reports playing once started; a movie that has already ended by then
        // must not hold the game here.
        for (int waited = 0; !m_movieReader.IsPlaying() && waited < kStartWaitMs; ++waited)
            platform::Sleep(1);
    }
    PushStage(kStageMovieCG);
}

void CTessera::MovieCGStage() {
    if (m_movieReader.IsPlaying()) return;
    m_state.display.bgCg = g_pendingShowCg.nextCg;
    LoadCG(g_pendingShowCg.nextCg, 0);
    SPTSetFlagValue(SysFlag::ViewportFlag, 0);
    PopStage();
}
