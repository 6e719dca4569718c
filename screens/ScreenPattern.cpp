/*
 * Helpers shared by the screen stages. They step a keyboard point index through a table, wrapping
 * at both ends, and warp the cursor onto the chosen point by converting game coordinates through
 * the renderer and then the main window into desktop coordinates. They also trim button contexts,
 * and split a help text and show its lines as text sprites.
 */
#include "screens/ScreenPattern.h"

#include "core/CTessera.h"
#include "platform/Window.h"

int StepPointIndex(int index, int count, bool previous, bool next) {
    if (count <= 0) return -1;
    if (next) {
        // With count 3: from -1 next gives 0, and from 2 it gives 3, which wraps to 0.
        index = index < 0 ? 0 : index + 1;
        return index >= count ? 0 : index;
    }
    if (previous) {
        index = index < 0 ? count - 1 : index - 1;
        return index < 0 ? count - 1 : index;
    }
    return index;
}

bool NavigatePoints(CTessera& game, int& index, std::span<const GamePoint> points, bool previous,
                    bool next) {
    const int count = static_cast<int>(points.size());
    // An index left from a larger table starts again from none.
    if (index >= count) index = -1;
    const int moved = StepPointIndex(index, count, previous, next);
    // With neither key, StepPointIndex returns the index unchanged, so nothing warps; an empty
    // table gives -1.
    if (moved == index || moved < 0) return false;
    index = moved;
    game.WarpCursorToGamePoint(points[index].x, points[index].y);
    return true;
}

void CTessera::WarpCursorToGamePoint(int32_t x, int32_t y) {
    POINT client{};
    m_d3d.GameToScreen(&client, x, y);
    POINT point{client.x, client.y};
    m_mainWnd.ClientToScreen(&point);
    platform::SetCursorPos(point.x, point.y);
}

void PopContextsTo(CButtonManager& buttons, int count) {
    // The n > 1 test keeps the root context even when count is 0 or negative.
    for (int n = buttons.GetContextCount(); n > count && n > 1; --n) buttons.Pop();
}

HintLines SplitHintLines(const std::string& text) {
    const size_t dollar = text.find('$');
    if (dollar == std::string::npos) return {text, ""};
    return {text.substr(0, dollar), text.substr(dollar + 1)};
}

int ShowHintLine(CTessera& game, int x, int y, const std::string& line) {
    const int slot = game.AllocSprite(1, 0);
    game.SetTextSprite(1, slot, 1, x, y, line.c_str());
    game.SetSpriteColor(1, slot, 0, 0, 0, 255);
    return slot;
}
