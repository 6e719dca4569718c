/*
 * Tests the button manager, which is driven one tick at a time by Update with the cursor position
 * and mouse-button state. Each button moves between normal, hover, pressed and leaving, and a
 * click is reported for a single tick. Buttons live in a stack of contexts whose root can't be
 * popped. Find returns a shared miss record when nothing matches, and a hit map loaded from
 * data.fpk can take the place of the rectangles.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/CButtonManager.h"
#include "engine/ByteWriter.h"
#include "engine/FpkTestUtil.h"
#include "tools/lib/FpkWriter.h"

namespace {

// Each look gets a 40×20 source, so a destination left at zero comes out 40×20 at the screen
// corner.
ButtonDef Def(int id, ButtonRect screen) {
    ButtonDef def{};
    def.id = id;
    def.screen = screen;
    def.inputBit = 0x1000;
    def.texture[kLookNormal] = 8;
    def.texture[kLookHover] = 9;
    def.texture[kLookPressed] = 10;
    for (ButtonRect& s : def.source) {
        s = ButtonRect{0, 0, 40, 20};
    }
    return def;
}

// One tick's input and what is expected right after it.
struct Step {
    int x, y;
    bool click;
    int state;    // of button 1 afterwards
    int clicked;  // id clicked in the step
};

class CButtonManagerTest : public ::testing::Test {
protected:
    // The defs are locals of SetUp, so the tests rely on Add taking what it needs from them at
    // once.
    void SetUp() override {
        const ButtonDef a = Def(1, {100, 100, 200, 150});
        const ButtonDef b = Def(2, {300, 100, 400, 150});
        m_buttons.Add(&a);
        m_buttons.Add(&b);
    }
    // Ticks run one apart from firstTick, because states that end with time are judged by tick.
    void Run(const std::vector<Step>& steps, uint32_t firstTick = 0) {
        uint32_t tick = firstTick;
        for (const Step& s : steps) {
            EXPECT_EQ(m_buttons.Update(tick, s.x, s.y, s.click), 0);
            EXPECT_EQ(m_buttons.Find(1)->state, s.state) << "tick " << tick;
            EXPECT_EQ(m_buttons.GetClickedId(), s.clicked) << "tick " << tick;
            ++tick;
        }
    }
    CButtonManager m_buttons;
};

// The click shows only on the tick of release and is gone on the next one; a one-pixel move keeps
// the button hovered.
TEST_F(CButtonManagerTest, ClickComesOnReleaseInsideThePressedButton) {
    Run({
        {150, 120, false, kButtonHover, -1},
        {150, 120, true, kButtonPressed, -1},
        {150, 120, true, kButtonPressed, -1},
        {151, 121, false, kButtonHover, 1},
        {151, 121, false, kButtonHover, -1},
    });
    EXPECT_EQ(m_buttons.GetHoveredId(), 1);
    EXPECT_EQ(m_buttons.Find(1)->animationLength, 30);
}

// Dragging out while held gives leaving, and releasing there clicks nothing. The leaving state
// still holds at tick 30 and ends at 31, its changeEnd.
TEST_F(CButtonManagerTest, ReleasingOutsideClicksNothingAndTheButtonSettlesLater) {
    Run({
        {150, 120, true, kButtonPressed, -1},
        {10, 10, true, kButtonLeaving, -1},
        {10, 10, false, kButtonLeaving, -1},
    });
    EXPECT_EQ(m_buttons.Find(1)->changeEnd, 31u);
    EXPECT_EQ(m_buttons.GetHoveredId(), -1);
    m_buttons.Update(30, 10, 10, false);
    EXPECT_EQ(m_buttons.Find(1)->state, kButtonLeaving);
    m_buttons.Update(31, 10, 10, false);
    EXPECT_EQ(m_buttons.Find(1)->state, kButtonNormal);
}

// A press that starts outside still presses the button once the cursor comes in. Rectangles
// exclude their right edge, so x 200 is outside 100 to 200.
TEST_F(CButtonManagerTest, PressingOutsideThenMovingInPressesTheButton) {
    Run({
        {10, 10, true, kButtonNormal, -1},
        {199, 149, true, kButtonPressed, -1},
        {199, 149, false, kButtonHover, 1},
        {200, 149, false, kButtonLeaving, -1},  // right edge is outside
    });
}

// While disabled, states stay normal and no click is reported. Push carries the setting into the
// new context, but Pop sets it back to enabled.
TEST_F(CButtonManagerTest, DisabledManagerReportsNothingAndChangesNothing) {
    m_buttons.SetEnabled(false);
    Run({{150, 120, true, kButtonNormal, -1}, {150, 120, false, kButtonNormal, -1}});
    EXPECT_EQ(m_buttons.GetHoveredId(), -1);
    m_buttons.Push("screen");
    EXPECT_FALSE(m_buttons.IsEnabled()) << "pushing keeps the setting";
    m_buttons.Pop();
    EXPECT_TRUE(m_buttons.IsEnabled()) << "popping enables again";
}

// Names are cut to 63 bytes and a null name gives "". Extra pops leave the root and its buttons
// alone, and PopToRoot drops every other context.
TEST_F(CButtonManagerTest, ContextsStackAndTheRootStays) {
    EXPECT_STREQ(m_buttons.Top().name, "ROOT CONTEXT");
    const std::string longName(80, 'n');
    m_buttons.Push(longName.c_str());
    EXPECT_EQ(std::string(m_buttons.Top().name), std::string(63, 'n'));
    EXPECT_EQ(m_buttons.Find(1)->id, -1) << "a new context starts empty";
    m_buttons.Push(nullptr);
    EXPECT_STREQ(m_buttons.Top().name, "");
    EXPECT_EQ(m_buttons.GetContextCount(), 3);
    m_buttons.Pop();
    m_buttons.Pop();
    EXPECT_EQ(m_buttons.Find(1)->id, 1) << "the buttons below come back";
    m_buttons.Pop();
    m_buttons.Pop();
    EXPECT_EQ(m_buttons.GetContextCount(), 1);
    EXPECT_EQ(m_buttons.Find(2)->id, 2);

    m_buttons.Push("a");
    m_buttons.Push("b");
    m_buttons.PopToRoot();
    EXPECT_EQ(m_buttons.GetContextCount(), 1);
    EXPECT_STREQ(m_buttons.Top().name, "ROOT CONTEXT");
}

// Twins with one id are found and removed first-added first, and removing a missing id does
// nothing. Writes to the miss record don't last, because each miss resets it.
TEST_F(CButtonManagerTest, FindAndRemoveActOnTheFirstOfTwins) {
    ButtonDef twin = Def(1, {500, 500, 600, 600});
    m_buttons.Add(&twin);
    ButtonItem* found = m_buttons.Find(1);
    EXPECT_EQ(found->screen.left, 100);
    m_buttons.Remove(1);
    EXPECT_EQ(m_buttons.Find(1)->screen.left, 500);
    m_buttons.Remove(1);
    m_buttons.Remove(1);

    ButtonItem* none = m_buttons.Find(1);
    EXPECT_EQ(none->id, -1);
    none->id = 77;
    none->state = 3;
    none = m_buttons.Find(99);
    EXPECT_EQ(none->id, -1) << "the miss record is reset on every miss";
    EXPECT_EQ(none->state, 0);
}

// A destination with left and right both zero is resolved from the screen corner plus the source
// size: 10+40 = 50 and 20+20 = 40. Hover keeps what it was given. Copying a button copies its
// text, so the copy keeps "label".
TEST_F(CButtonManagerTest, LiveButtonsResolveTheirDestinationsAndCopyWhole) {
    ButtonDef def = Def(5, {10, 20, 110, 70});
    def.dest[kLookHover] = ButtonRect{1, 2, 3, 4};
    def.dest[kLookPressed] = ButtonRect{0, 5, 0, 9};  // left and right 0: default
    m_buttons.Add(&def);
    ButtonItem* item = m_buttons.Find(5);
    EXPECT_EQ(item->state, kButtonNormal);
    EXPECT_EQ(item->dest[kLookNormal].left, 10);
    EXPECT_EQ(item->dest[kLookNormal].top, 20);
    EXPECT_EQ(item->dest[kLookNormal].right, 50);
    EXPECT_EQ(item->dest[kLookNormal].bottom, 40);
    EXPECT_EQ(item->dest[kLookHover].right, 3);
    EXPECT_EQ(item->dest[kLookPressed].top, 20);
    EXPECT_EQ(item->inputBit, 0x1000);
    EXPECT_EQ(item->color, 0xffffffu);
    EXPECT_FALSE(item->excluded);
    item->text = "label";
    const ButtonItem copy(*item);
    item->text = "changed";
    EXPECT_STREQ(copy.text.GetString(), "label");
}

// A point inside the exclusion (120,120) hits nothing; at 160 it is past the exclusion's right
// edge but still inside the button.
TEST_F(CButtonManagerTest, ExclusionRectangleIsNoHit) {
    ButtonItem* item = m_buttons.Find(1);
    item->excluded = true;
    item->exclusion = ButtonRect{100, 100, 150, 150};
    m_buttons.Update(0, 120, 120, false);
    EXPECT_EQ(m_buttons.Find(1)->state, kButtonNormal);
    m_buttons.Update(1, 160, 120, false);
    EXPECT_EQ(m_buttons.Find(1)->state, kButtonHover);
}

// ClearContext also clears the flags, the draw position and the hover; ClearButtons removes
// buttons only.
TEST_F(CButtonManagerTest, ClearContextEmptiesButtonsAndFlags) {
    m_buttons.Top().flags[2] = 1;
    m_buttons.Top().drawPosition = 1;
    m_buttons.Update(0, 150, 120, false);
    m_buttons.ClearContext();
    EXPECT_EQ(m_buttons.Find(1)->id, -1);
    EXPECT_EQ(m_buttons.Top().flags[2], 0);
    EXPECT_EQ(m_buttons.Top().drawPosition, 0);
    EXPECT_EQ(m_buttons.GetHoveredId(), -1);
    const ButtonDef a = Def(1, {0, 0, 10, 10});
    m_buttons.Add(&a);
    m_buttons.ClearButtons();
    EXPECT_EQ(m_buttons.Find(1)->id, -1);
}

class CButtonManagerHitMapTest : public ScratchFolderTest {};

// Width and height as little-endian 32-bit values, then one byte per cell, row after row.
std::vector<uint8_t> HitMap(uint32_t width, uint32_t height, std::vector<uint8_t> cells) {
    ByteWriter w;
    w.U32LE(width);
    w.U32LE(height);
    std::vector<uint8_t> bytes = w.Bytes();
    bytes.insert(bytes.end(), cells.begin(), cells.end());
    return bytes;
}

// A cell's byte is the id of the button it belongs to. With a map loaded, rectangles no longer
// count: cell (1,1) is 0, so no button is hovered, even though button 4's rectangle covers that
// point. A new context has no map, and popping back loads "menu"'s map again.
TEST_F(CButtonManagerHitMapTest, HitMapDecidesAndComesBackAfterThePop) {
    tools::FpkWriter writer;
    // 4 × 2: button 3 on the left half, button 4 on the right half of the top row.
    writer.Add("sys\\menu.hmp", HitMap(4, 2, {3, 3, 4, 4, 0, 0, 0, 0}));
    ASSERT_TRUE(writer.WriteTo("data.fpk"));

    CButtonManager buttons;
    buttons.Push("menu");
    ButtonDef three = Def(3, {1000, 1000, 1001, 1001});  // rectangle never hit
    ButtonDef four = Def(4, {0, 0, 4, 2});
    buttons.Add(&three);
    buttons.Add(&four);
    EXPECT_FALSE(buttons.Load("sys\\missing.hmp"));
    EXPECT_FALSE(buttons.Top().usesHitMap);
    ASSERT_TRUE(buttons.Load("sys\\menu.hmp"));
    buttons.Update(0, 1, 0, false);
    EXPECT_EQ(buttons.GetHoveredId(), 3);
    buttons.Update(1, 1, 1, false);
    EXPECT_EQ(buttons.GetHoveredId(), -1) << "region 0 is nobody's, despite button 4's rectangle";
    buttons.Update(2, 9, 9, false);
    EXPECT_EQ(buttons.GetHoveredId(), -1) << "outside the map";

    buttons.Push("query");
    buttons.Update(3, 1, 0, false);
    EXPECT_EQ(buttons.GetHoveredId(), -1);
    buttons.Pop();
    buttons.Update(4, 3, 0, false);
    EXPECT_EQ(buttons.GetHoveredId(), 4) << "the map was loaded again";
}

}  // namespace
