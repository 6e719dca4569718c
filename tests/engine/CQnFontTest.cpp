/*
 * Tests CQnFont, which builds a font either from a face name and cell height or from a whole
 * LOGFONTA, and caches the height, face name and LOGFONTA it used. The getters read that cached
 * state back, and Release must return every part of it to empty. Two free helpers are checked too:
 * one converts multibyte text to an owned UTF-16 buffer, the other maps code pages to font
 * charsets.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/CQnFont.h"
#include "engine/Cp932Literal.h"

TEST(CQnFont, CreateAndRelease) {
    CQnFont font;
    // Create refuses a null face, a zero height and a negative height, and none of these failed
    // calls leaves a font behind.
    EXPECT_FALSE(font.Create(nullptr, 28));
    EXPECT_FALSE(font.Create("ＭＳ ゴシック"_sj, 0));
    EXPECT_FALSE(font.Create("ＭＳ ゴシック"_sj, -28));
    EXPECT_EQ(font.GetFont(), nullptr);

    ASSERT_TRUE(font.Create("ＭＳ ゴシック"_sj, 28));
    ASSERT_NE(font.GetFont(), nullptr);
    EXPECT_EQ(font.GetHeight(), 28);
    EXPECT_TRUE(font.GetFaceName() == "ＭＳ ゴシック"_sj);
    const LOGFONTA& lf = font.GetLogFont();
    EXPECT_EQ(lf.lfHeight, 28);  // a cell height
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfCharSet, SHIFTJIS_CHARSET);
    EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
    EXPECT_STREQ(lf.lfFaceName, "ＭＳ ゴシック"_sj);
    // A positive height passed to Create reaches tmHeight unchanged, so the created font's full
    // cell is 28 units tall.
    EXPECT_EQ(font.GetFont()->GetTextMetrics().tmHeight, 28);

    font.Release();
    EXPECT_EQ(font.GetFont(), nullptr);
    EXPECT_EQ(font.GetHeight(), 0);
    EXPECT_TRUE(font.GetFaceName().IsEmpty());
    // Release also wipes the stored LOGFONTA's face name, not only the font object and cached
    // fields.
    EXPECT_EQ(font.GetLogFont().lfFaceName[0], 0);
}

TEST(CQnFont, LongFacesAreCutAndLogFontsCopied) {
    CQnFont font;
    const char* longFace = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnop";
    ASSERT_TRUE(font.Create(longFace, 20));
    // The 42-character face is cut to fit the 32-byte lfFaceName, which leaves 31 characters and
    // the terminator.
    EXPECT_EQ(std::strlen(font.GetLogFont().lfFaceName), 31u);

    LOGFONTA lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "ＭＳ 明朝"_sj);
    ASSERT_TRUE(font.CreateIndirect(&lf));
    EXPECT_EQ(font.GetLogFont().lfWeight, FW_BOLD);
    EXPECT_EQ(font.GetHeight(), -16);
    EXPECT_TRUE(font.GetFaceName() == "ＭＳ 明朝"_sj);
    // CreateIndirect keeps the negative height as given, and it is met as a character height:
    // tmHeight minus the internal leading comes to 16.
    EXPECT_EQ(font.GetFont()->GetTextMetrics().tmHeight -
                  font.GetFont()->GetTextMetrics().tmInternalLeading,
              16);
    EXPECT_FALSE(font.CreateIndirect(nullptr));
    // A failed CreateIndirect after a successful Create drops the earlier font instead of keeping
    // it.
    EXPECT_EQ(font.GetFont(), nullptr);
}

TEST(CQnFont, TextHelpers) {
    // The result owns its buffer and converts to false on failure; with CP_ACP, the mixed
    // full-width, ASCII and half-width text decodes as CP932.
    auto wide = MultiByteToWideAlloc("あAｱ"_sj, CP_ACP);
    ASSERT_TRUE(wide);
    EXPECT_EQ(std::u16string(wide.get()), u"あAｱ");
    // Empty input still gives a buffer, null input gives none, and code page 1252 is refused even
    // for plain ASCII.
    EXPECT_TRUE(MultiByteToWideAlloc("", 932));
    EXPECT_FALSE(MultiByteToWideAlloc(nullptr, CP_ACP));
    EXPECT_FALSE(MultiByteToWideAlloc("a", 1252));

    struct {
        uint32_t page;
        uint8_t charset;
    } cases[] = {{932, 128}, {936, 134}, {949, 129}, {950, 136}, {1250, 1}, {1252, 1}, {437, 1}};
    // Code pages outside the mapped set fall back to charset 1.
    for (auto c : cases) EXPECT_EQ(GetCharsetFromCodePage(c.page), c.charset) << c.page;
    EXPECT_EQ(GetCharsetFromACP(), SHIFTJIS_CHARSET);
}
