/*
 * Checks that decoration records come from def.json in kgdeco.fpk when the file tables load, and
 * that a decoration's picture loads into a texture only for an accepted slot, a defined id and a
 * picture present in the archive.
 */
#include "ResourceFixture.h"
#include "engine/Cp932Literal.h"

namespace {

TEST_F(ResourceTest, DecorationDefinitionsAndPicturesLoadFromKgdeco) {
    Archive("data.fpk", {{"charaid.tbl", Text("hero\r\n")},
                         {"bmp.tbl", Text("bg.bmp\r\n")},
                         {"bgm.tbl", Text("b1.ogg\r\n")},
                         {"se.tbl", Text("s1.ogg\r\n")},
                         {"movie.tbl", Text("op.mpg\r\n")}});
    // Without the archive the tables still load; the failure is only traced.
    EXPECT_TRUE(m_game->LoadFileTables());
    EXPECT_TRUE(Traced("飾り定義ファイルの読み込みが失敗 def.json in kgdeco.fpk\n"_sj));
    EXPECT_TRUE(m_game->m_decorations.Records().empty());

    Archive("kgdeco.fpk", {{"def.json", Text("[{\"id\": 4, \"texture\": \"star.kg\"},"
                                             " {\"id\": 5, \"texture\": \"none.kg\"}]")},
                           {"star.kg", Kg(24, 16, 0xFFFF0000u)}});
    // Once kgdeco.fpk exists, a second load reads its def.json.
    EXPECT_TRUE(m_game->LoadFileTables());
    ASSERT_NE(m_game->m_decorations.Find(4), nullptr);

    // Slot 2 lands in texture 37, which takes star.kg's 24 x 16 size.
    EXPECT_TRUE(m_game->LoadDecorationTexture(2, 4));
    EXPECT_EQ(m_game->m_textures[37].m_width, 24);
    EXPECT_EQ(m_game->m_textures[37].m_height, 16);
    // Slots 6 and -1 are refused, as is id 9, which def.json does not define.
    EXPECT_FALSE(m_game->LoadDecorationTexture(6, 4));
    EXPECT_FALSE(m_game->LoadDecorationTexture(-1, 4));
    EXPECT_FALSE(m_game->LoadDecorationTexture(0, 9));
    EXPECT_FALSE(m_game->LoadDecorationTexture(0, 5));  // its picture is missing
    // The failed load leaves slot 0's texture, number 35, unloaded.
    EXPECT_FALSE(m_game->m_textures[35].m_loaded);
}

}  // namespace
