#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9/FramePresenter.h"

namespace {

constexpr int kWidth = 64, kHeight = 36;

class FramePresenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_window = SDL_CreateWindow("presenter", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
        ASSERT_NE(m_window, nullptr) << SDL_GetError();
    }
    void TearDown() override {
        if (m_window) SDL_DestroyWindow(m_window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // A frame in a back buffer whose rows are wider than the picture.
    static std::vector<uint32_t> Picture(uint32_t colour) {
        return std::vector<uint32_t>(size_t(kWidth + 8) * kHeight, colour);
    }
    static void Publish(FramePresenter& presenter, const std::vector<uint32_t>& picture) {
        presenter.Publish(reinterpret_cast<const uint8_t*>(picture.data()), kWidth, kHeight,
                          (kWidth + 8) * 4, RECT{0, 0, kWidth, kHeight}, true);
    }
    void Expose() {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(m_window);
        e.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&e);
        SDL_FlushEvent(SDL_WINDOWEVENT);
    }

    static std::array<int32_t, 4> Sides(const RECT& r) {
        return {r.left, r.top, r.right, r.bottom};
    }

    SDL_Window* m_window = nullptr;
};

}  // namespace

// A frame equal to the one on screen is neither published nor shown again; a changed one is,
// and an exposed window gets the frame on screen again.
TEST_F(FramePresenterTest, UnchangedFramesAreShownOnceAndAgainWhenExposed) {
    FramePresenter presenter(m_window);
    EXPECT_FALSE(presenter.PresentPending());
    Expose();
    EXPECT_FALSE(presenter.PresentPending()) << "nothing to show yet";

    const std::vector<uint32_t> blue = Picture(0xFF0000FFu), red = Picture(0xFFFF0000u);
    Publish(presenter, blue);
    EXPECT_TRUE(presenter.PresentPending());
    for (int tick = 0; tick < 3; ++tick) {
        Publish(presenter, blue);
        EXPECT_FALSE(presenter.PresentPending()) << tick;
    }
    Expose();
    EXPECT_TRUE(presenter.PresentPending());
    EXPECT_FALSE(presenter.PresentPending());

    // Two changes before the main thread looks: the newest is shown; going back to a frame
    // published before it is a change too.
    Publish(presenter, red);
    Publish(presenter, blue);
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    ASSERT_TRUE(presenter.CopyLatest(&pixels, &width, &height));
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(pixels, std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF0000FFu));
    EXPECT_TRUE(presenter.PresentPending());
    Publish(presenter, blue);
    EXPECT_FALSE(presenter.PresentPending());
}

// What reaches the window: a frame is opaque whatever its alpha bytes say (a back buffer's
// fourth byte is not a transparency), and the part of the window a frame leaves is black even
// where an earlier frame covered it.
TEST_F(FramePresenterTest, FramesAreShownOpaqueWithBlackMargins) {
    FramePresenter presenter(m_window);
    auto shownAt = [&](int x, int y) {
        SDL_Surface* surface = SDL_GetWindowSurface(m_window);
        if (!surface || SDL_LockSurface(surface) != 0) return uint32_t{0xDEADBEEF};
        const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
        uint32_t value = 0;
        std::memcpy(&value, row + x * surface->format->BytesPerPixel, sizeof(value));
        uint8_t r = 0, g = 0, b = 0;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        SDL_UnlockSurface(surface);
        return uint32_t{r} << 16 | uint32_t{g} << 8 | b;
    };

    const std::vector<uint32_t> clearRed = Picture(0x00FF0000u);
    Publish(presenter, clearRed);
    ASSERT_TRUE(presenter.PresentPending());
    EXPECT_EQ(shownAt(0, 0), 0xFF0000u);
    EXPECT_EQ(shownAt(kWidth - 1, kHeight - 1), 0xFF0000u);

    const std::vector<uint32_t> blue = Picture(0xFF0000FFu);
    presenter.Publish(reinterpret_cast<const uint8_t*>(blue.data()), kWidth, kHeight,
                      (kWidth + 8) * 4, RECT{8, 0, kWidth - 8, kHeight}, false);
    ASSERT_TRUE(presenter.PresentPending());
    EXPECT_EQ(shownAt(0, 0), 0u);
    EXPECT_EQ(shownAt(kWidth - 1, kHeight / 2), 0u);
    EXPECT_EQ(shownAt(kWidth / 2, kHeight / 2), 0x0000FFu);
}

// A window manager may keep the window smaller than the frame was placed for (the scaled
// window's, while it has not answered, or when it went away): the frame is shown whole where it
// fits, and shown again, fitted anew, whenever the window's size changes, however late.
TEST_F(FramePresenterTest, AFrameIsShownWholeInTheWindowAsItIsWheneverItsSizeChanges) {
    FramePresenter presenter(m_window);
    const std::vector<uint32_t> blue = Picture(0xFF0000FFu);
    presenter.Publish(reinterpret_cast<const uint8_t*>(blue.data()), kWidth, kHeight,
                      (kWidth + 8) * 4, RECT{0, 0, 2 * kWidth, 2 * kHeight}, true);
    ASSERT_TRUE(presenter.PresentPending());
    RECT shown{};
    ASSERT_TRUE(presenter.GetShownDestination(&shown));
    EXPECT_EQ(Sides(shown), Sides({0, 0, kWidth, kHeight}));

    SDL_SetWindowSize(m_window, 2 * kWidth, kHeight);
    SDL_FlushEvent(SDL_WINDOWEVENT);
    EXPECT_TRUE(presenter.PresentPending()) << "the resized window was left without its frame";
    ASSERT_TRUE(presenter.GetShownDestination(&shown));
    EXPECT_EQ(Sides(shown), Sides({kWidth / 2, 0, kWidth / 2 + kWidth, kHeight}));

    SDL_SetWindowSize(m_window, 2 * kWidth, 2 * kHeight);
    SDL_FlushEvent(SDL_WINDOWEVENT);
    EXPECT_TRUE(presenter.PresentPending());
    ASSERT_TRUE(presenter.GetShownDestination(&shown));
    EXPECT_EQ(Sides(shown), Sides({0, 0, 2 * kWidth, 2 * kHeight}))
        << "a destination that fits is kept";
}
