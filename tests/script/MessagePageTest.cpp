/*
 * Tests SetMessagePage, which takes a ScriptCommand naming a speaker, a voice and a run of lines
 * in the loaded scene text. It fills the window's speaker, lines and character count, and takes
 * the overlay and tint from the WindowStyle flag. Each page is appended to a backlog that keeps at
 * most 100 entries, each with a snapshot of the game state. Further tests cover the typing time of
 * a voiced page and the skip and instant-text checks driven by the system settings.
 */
#include "AdvFixture.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

using MessagePageTest = AdvFixture;

// Scene lines are numbered from 0 in the order of the > lines: 0 is a name line, 1 to 6 are the
// digits, 7 is the second name line and 8 is the long line.
const char8_t kPages[] =
    u8R"(
act A
scene 1 0
  SC_MESSAGE speaker=4
  > アキ　さん
  SC_MESSAGE speaker=0
  > 1
  > 2
  > 3
  > 4
  > 5
  > 6
  SC_MESSAGE speaker=7 voice=12
  > ＊
  > あいうえおかきくけこさしすせそたちつてと
  SC_END
)";

// aType carries the voice, aValue the first scene line and bValue the number of lines.
ScriptCommand Command(int speaker, int voice, int first, int count) {
    ScriptCommand c;
    c.kind = SC_MESSAGE;
    c.speaker = speaker;
    c.aType = voice;
    c.aValue = first;
    c.bValue = count;
    return c;
}

TEST_F(MessagePageTest, PagesAreBuiltFromTheSceneText) {
    WriteData(Utf8(kPages));
    CTessera& g = *m_game;
    ASSERT_TRUE(g.m_script.LoadAct(0, 1, 0));
    g.SPTSetFlagValue(SysFlag::WindowStyle, 3);

    // A spoken page of only the name line: no text, nothing to type.
    g.SetMessagePage(Command(4, 0, 0, 1));
    // For a nonzero speaker the first line is the name line. Only the part before the full-width
    // space becomes the speaker.
    EXPECT_EQ(Speaker(), "アキ"_sj);
    EXPECT_EQ(g.m_message.totalChars, 0);
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(g.m_message.overlayRect[0], 1024);
    EXPECT_EQ(g.m_message.overlayRect[3], 451);
    EXPECT_EQ(g.m_message.tintColor, 0xEF9F98);

    // Narration of six lines: four are shown, each further line is reported.
    g.SetMessagePage(Command(0, 0, 1, 6));
    EXPECT_EQ(m_boxes, std::vector<std::string>(2, "１ページの行数が多すぎる"_sj));
    EXPECT_EQ(Speaker(), "");
    EXPECT_EQ(Line(3), "4");
    // Each of the four shown one-byte lines counts as one character.
    EXPECT_EQ(g.m_message.totalChars, 4);
    EXPECT_EQ(g.m_message.overlayRect[0], 0);
    EXPECT_EQ(g.m_message.voiced, 0);

    // A name "＊" is no name; a voice makes the page voiced.
    g.SPTSetFlagValue(SysFlag::WindowStyle, 7);  // counts as type 0
    g.SetMessagePage(Command(7, 12, 7, 2));
    EXPECT_EQ(Speaker(), "");
    EXPECT_EQ(g.m_message.voiced, 1);
    // The long line's twenty two-byte characters count as 20.
    EXPECT_EQ(g.m_message.totalChars, 20);
    EXPECT_EQ(g.m_message.tintColor, 0x36AEF3);
    const BacklogEntry& newest = g.m_backlog.entries.back();
    EXPECT_EQ(newest.speaker, 7);
    EXPECT_EQ(newest.voice, 12);
    // The backlog entry keeps a copy of the same first line the window shows.
    EXPECT_EQ(std::string(newest.lines[0].GetString()), Line(0));

    // Lines outside the scene text are empty; huge counts stop at the end of the text.
    m_boxes.clear();
    // first + count would pass the int range, yet the page still stops at the scene's last line
    // and raises a single box.
    g.SetMessagePage(Command(0, 0, 2147483600, 2147483647));
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(m_boxes.size(), 1u);
    m_boxes.clear();
    g.SetMessagePage(Command(0, 0, -100000, 2147483647));
    EXPECT_EQ(m_boxes.size(), 1u);
    m_boxes.clear();
    // Starting at -3 for 2 lines reads only lines before 0. These are empty and raise no box.
    g.SetMessagePage(Command(0, 0, -3, 2));
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(Line(1), "");
}

TEST_F(MessagePageTest, ALongPageTypesAtTheConfiguredSpeed) {
    Start(Utf8(kPages));
    CTessera& g = *m_game;
    g.m_settings.narratorId = 99;  // every speaker speaks
    ASSERT_TRUE(NextPage());
    Press(GameKey::LeftButton);
    ASSERT_TRUE(NextPage());
    Press(GameKey::LeftButton);
    ASSERT_TRUE(RunTo(kAdvStepTyping));
    // Twenty double-byte characters at the voiced speed 2: forty frames.
    EXPECT_EQ(g.m_message.totalChars, 20);
    // typeStart is the frame on which typing began. The loop ticks until the step leaves typing.
    const uint32_t start = g.m_message.typeStart;
    while (Step() == kAdvStepTyping) Tick();
    EXPECT_EQ(g.m_frameCount - start, 40u);
}

TEST_F(MessagePageTest, TheHistoryKeepsTheNewestHundredPages) {
    WriteData(Utf8(kPages));
    CTessera& g = *m_game;
    ASSERT_TRUE(g.m_script.LoadAct(0, 1, 0));
    g.m_script.NextCommand();
    // A pending background that has not yet been applied is still captured in each page's
    // snapshot.
    g.m_displayDelta.pendingBg = 42;
    for (int i = 0; i < 101; ++i) {
        g.m_state.result = i;
        // i % 3 makes the first line cycle over 0 to 2.
        g.SetMessagePage(Command(0, 0, i % 3, 1));
    }
    ASSERT_EQ(g.m_backlog.entries.size(), 100u);
    // After 101 pages with a cap of 100, the oldest entry, result 0, is dropped and the front
    // holds result 1.
    EXPECT_EQ(g.m_backlog.entries.front().scene.result, 1);
    const GameState& snapshot = g.m_backlog.entries.back().scene;
    EXPECT_EQ(snapshot.result, 100);
    EXPECT_EQ(snapshot.display.bgCg, 42);
    EXPECT_EQ(snapshot.reserved[0], 0);
    EXPECT_EQ(snapshot.reserved[1], 1);
    EXPECT_EQ(snapshot.reserved[3], 1);
}

TEST_F(MessagePageTest, SkipAndInstantTextFollowTheSettings) {
    CTessera& g = *m_game;
    g.m_message.pageRead = 0;
    g.m_sysData.skipUnread = 1;
    EXPECT_TRUE(g.IsSkipAllowed());
    g.m_run.skipBlocked = 1;
    // skipBlocked stops skipping on an unread page.
    EXPECT_FALSE(g.IsSkipAllowed());
    g.m_message.pageRead = 1;
    // A read page may still be skipped while skipBlocked is set.
    EXPECT_TRUE(g.IsSkipAllowed());
    g.m_sysData.textSpeed[0] = 0;
    g.m_sysData.textSpeed[1] = 3;
    g.m_message.voiced = 0;
    // An unvoiced page uses textSpeed[0], and at 0 its text counts as instant.
    EXPECT_TRUE(g.IsTextInstant());
    g.m_message.voiced = 1;
    // A voiced page uses textSpeed[1], here 3, so its text is not instant.
    EXPECT_FALSE(g.IsTextInstant());

    g.ShowTimedIndicator();
    EXPECT_EQ(g.m_message.indicatorOn, 1);
    g.HideTimedIndicator();
    EXPECT_EQ(g.m_message.indicatorOn, 0);
    // A name of ＊ clears the speaker and resets the name offset to 0.
    g.SetSpeakerName("＊"_sj);
    EXPECT_EQ(Speaker(), "");
    EXPECT_EQ(g.m_message.nameOffsetX, 0);
}

}  // namespace
