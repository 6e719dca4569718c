/*
 * Checks the two paths of MessageBoxA that need no box on screen: with no display it writes the
 * text and caption to standard error, and a test hook receives the arguments and chooses the
 * answer.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/MessageBox.h"

using namespace platform;

namespace {

TEST(MessageBoxTest, WithoutDisplayTheTextGoesToStandardErrorWithTheDefaultAnswer) {
    // The tests run on SDL's dummy video driver: no display to show a box on.
    testing::internal::CaptureStderr();
    const int answer = MessageBoxA(nullptr, "\x83\x65\x83\x58\x83\x67", "\x8C\x78\x8D\x90",
                                   MB_OKCANCEL | MB_ICONHAND);
    const std::string err = testing::internal::GetCapturedStderr();
    // IDOK comes back even for MB_OKCANCEL.
    EXPECT_EQ(answer, IDOK);
    EXPECT_NE(err.find("警告"), std::string::npos);
    EXPECT_NE(err.find("テスト"), std::string::npos);
}

TEST(MessageBoxTest, TestHookScriptsTheAnswer) {
    std::string seenText, seenCaption;
    UINT seenType = 0;
    SetMessageBoxHookForTest([&](std::string_view text, std::string_view caption, UINT type) {
        seenText = text;
        seenCaption = caption;
        seenType = type;
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_OKCANCEL | MB_SETFOREGROUND), IDCANCEL);
    // The hook is cleared right after the call, so later tests take the normal path again.
    SetMessageBoxHookForTest(nullptr);
    EXPECT_EQ(seenText, "text");
    EXPECT_EQ(seenCaption, "caption");
    EXPECT_EQ(seenType, MB_OKCANCEL | MB_SETFOREGROUND);
}

}  // namespace
