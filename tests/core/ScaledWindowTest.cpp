// The demo's title in the scaled window, played inside the test process: on a desktop of
// 1024 × 768 the game's 1280 × 720 picture is drawn four fifths as large into a letterbox with
// bars above and below it, and a pointer in the window goes back through the same mapping to
// the game's coordinates.
#include "DemoPlayFixture.h"

namespace {

class ScaledWindowTest : public DemoPlayTest {
protected:
    static constexpr int kDesktopWidth = 1024;
    static constexpr int kDesktopHeight = 768;
    // The letterbox: 1024 × 576, below a bar of 96 lines.
    static constexpr int kBarHeight = 96;

    // Where a game point is drawn in the window (a multiple of 5 maps without rounding).
    static POINT InWindow(POINT game) { return {game.x * 4 / 5, kBarHeight + game.y * 4 / 5}; }
};

TEST_F(ScaledWindowTest, AClickThroughTheLetterboxLandsOnTheButtonDrawnThere) {
    FreshInstall();
    // No 1280 × 720 window fits: start-up takes the scaled window (its warning answered).
    platform::SetDesktopSizeForTest(kDesktopWidth, kDesktopHeight);
    SetD3D9TestAdapters({MakeD3D9Adapter(kDesktopWidth, kDesktopHeight)});
    StartGame();
    ASSERT_EQ(m_game->m_sysData.screenMode, 2);
    const RECT& box = m_game->m_d3d.m_letterbox;
    ASSERT_EQ(std::vector<int32_t>({box.left, box.top, box.right, box.bottom}),
              std::vector<int32_t>({0, kBarHeight, kDesktopWidth, kDesktopHeight - kBarHeight}));
    ASSERT_TRUE(RunToStage(kStageTitle));
    ASSERT_TRUE(RunUntil(
        [&] { return m_game->m_buttons.Find(1)->id == 1 && m_game->m_buttons.IsEnabled(); }));
    Ticks(kSettleTicks);

    // The middle of はじめから; taken as a game point, where it is drawn lies off the button.
    const ButtonRect button = m_game->m_buttons.Find(1)->screen;
    const POINT game = {(button.left + button.right) / 10 * 5,
                        (button.top + button.bottom) / 10 * 5};
    const POINT window = InWindow(game);
    ASSERT_TRUE(button.Contains(game.x, game.y));
    ASSERT_FALSE(button.Contains(window.x, window.y));

    MoveTo(window.x, window.y);
    Tick();
    EXPECT_EQ(m_game->m_mouseX, game.x);
    EXPECT_EQ(m_game->m_mouseY, game.y);
    EXPECT_EQ(m_game->m_buttons.GetHoveredId(), 1);
    Click(window.x, window.y);
    EXPECT_TRUE(RunToStage(kStageAdv)) << "the click did not start a new game: stage " << Stage();
}

}  // namespace
