#include <thread>

#include "core/ResourceFixture.h"
#include "engine/Cp932Literal.h"

namespace {

class KGManagerTest : public ResourceTest {
protected:
    void SetUp() override {
        ResourceTest::SetUp();
        Entries entries;
        for (int i = 0; i < 21; ++i) entries.push_back({Name(i), Kg(i + 1, 2, 0xFF808080)});
        entries.push_back({"NOEXT", Kg(3, 3, 0xFF000000)});
        entries.push_back({"lower.kg", Kg(5, 3, 0xFF000000)});
        entries.push_back({"photo.png", Png(7, 3, 0xFF000000)});
        entries.push_back({"fake.png", Kg(9, 3, 0xFF000000)});
        Archive("kg.fpk", entries);
        m_cache().SetArchives("kg.fpk", "");
    }
    static std::string Name(int i) { return "CH" + std::to_string(i) + ".KG"; }
    KGManager& m_cache() { return m_game->m_kgCache; }
    int SlotOf(const std::string& name) {
        for (int i = 0; i < KGManager::kSlotCount; ++i)
            if (m_cache().IsInUse(i) && name == m_cache().GetName(i).GetString()) return i;
        return -1;
    }
    int SlotsInUse() {
        int n = 0;
        for (int i = 0; i < KGManager::kSlotCount; ++i) n += m_cache().IsInUse(i);
        return n;
    }
};

}  // namespace

TEST_F(KGManagerTest, KeepsTwentyPicturesAndReplacesTheLeastRecentlyUsed) {
    CDD9Texture* first = m_cache().Get(Name(0).c_str());
    for (int i = 1; i < 20; ++i) EXPECT_EQ(m_cache().Get(Name(i).c_str())->m_width, i + 1);
    EXPECT_EQ(SlotsInUse(), 20);
    // A hit refreshes the stamp and loads nothing: the archive is gone by now.
    std::filesystem::rename(InstallPath("kg.fpk"), InstallPath("kg.bak"));
    EXPECT_EQ(m_cache().Get(Name(0).c_str()), first);
    EXPECT_EQ(first->m_width, 1);
    std::filesystem::rename(InstallPath("kg.bak"), InstallPath("kg.fpk"));
    // The 21st name replaces the least recently used, which is now CH1.
    const int slotOf1 = SlotOf(Name(1));
    EXPECT_EQ(m_cache().FindLeastRecentlyUsed(), slotOf1);
    EXPECT_EQ(m_cache().Get(Name(20).c_str())->m_width, 21);
    EXPECT_EQ(SlotOf(Name(20)), slotOf1);
    EXPECT_EQ(SlotOf(Name(1)), -1);
    EXPECT_NE(SlotOf(Name(0)), -1);
    EXPECT_TRUE(m_boxes.empty());

    // After ReleaseAll every name loads again on first use.
    m_cache().ReleaseAll();
    EXPECT_EQ(SlotsInUse(), 0);
    EXPECT_EQ(m_cache().FindLeastRecentlyUsed(), -1);
    EXPECT_EQ(m_cache().Get(Name(1).c_str())->m_width, 2);
}

TEST_F(KGManagerTest, KindFollowsTheExtension) {
    EXPECT_EQ(m_cache().Get("NOEXT")->m_width, 3);
    EXPECT_EQ(m_cache().Get("lower.kg")->m_width, 5);
    EXPECT_EQ(m_cache().Get("photo.png")->m_width, 7);
    EXPECT_TRUE(m_boxes.empty());
    // KG data under a picture's extension goes to the image loader and fails.
    EXPECT_EQ(m_cache().Get("fake.png"), m_cache().GetDummy());
    EXPECT_EQ(m_cache().Get(nullptr), m_cache().GetDummy());
}

TEST_F(KGManagerTest, AMissingPictureEmptiesTheCacheAndIsReportedOnce) {
    for (int i = 0; i < 5; ++i) m_cache().Get(Name(i).c_str());
    EXPECT_EQ(m_cache().Get("GONE.KG"), m_cache().GetDummy());
    EXPECT_EQ(SlotsInUse(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "システムエラー|KGManager: GONE.KGが開けませんでした"_sj);
    ASSERT_EQ(g_kgFailedNames.size(), 1u);
    // Later requests answer the dummy without a box, also after ReleaseAll; the next frame
    // reloads what it needs.
    EXPECT_EQ(m_cache().Get("GONE.KG"), m_cache().GetDummy());
    m_cache().ReleaseAll();
    EXPECT_EQ(m_cache().Get("GONE.KG"), m_cache().GetDummy());
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_cache().Get(Name(3).c_str())->m_width, 4);

    // A failure met by the render thread is shown by the main thread's next call.
    std::thread render([&] { m_cache().Get("ALSO_GONE.KG"); });
    render.join();
    EXPECT_EQ(m_boxes.size(), 1u);
    m_cache().Get(Name(3).c_str());
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1], "システムエラー|KGManager: ALSO_GONE.KGが開けませんでした"_sj);
    ClearKGFailedNames();
    EXPECT_TRUE(g_kgFailedNames.empty());
}

TEST_F(KGManagerTest, ReloadsItsPicturesAfterTheDeviceIsCreatedAgain) {
    m_cache().Get(Name(4).c_str());
    m_cache().Get("photo.png");
    m_cache().Load(5, "CH9.KG");
    EXPECT_FALSE(m_cache().Load(5, "CH8.KG"));  // in use
    EXPECT_FALSE(m_cache().Load(20, "CH8.KG"));
    EXPECT_FALSE(m_cache().Load(-1, "CH8.KG"));

    // Every owner releases its objects before the device goes; the cache keeps its names.
    CD3D9& d3d = m_game->m_d3d;
    for (const std::string& name : {Name(4), std::string("photo.png"), Name(9)})
        m_cache().Get(name.c_str())->Release();
    d3d.ReleaseDevice();
    ASSERT_TRUE(d3d.CreateDevice(0, true, 0));
    ASSERT_TRUE(m_cache().Restore(&d3d));
    EXPECT_EQ(m_cache().Get(Name(4).c_str())->m_width, 5);
    EXPECT_EQ(m_cache().Get("photo.png")->m_width, 7);
    EXPECT_EQ(m_cache().Get(Name(9).c_str())->m_width, 10);
    EXPECT_FALSE(m_cache().Get(Name(9).c_str())->m_tiles.empty());
    EXPECT_EQ(m_cache().GetDummy()->m_width, 1);
    EXPECT_EQ(m_cache().GetDummy()->m_height, 1);

    m_cache().ReleaseResources();
    EXPECT_EQ(SlotsInUse(), 0);
    // Without a device every name gets the dummy, silently.
    m_boxes.clear();
    EXPECT_EQ(m_cache().Get(Name(4).c_str()), m_cache().GetDummy());
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(g_kgFailedNames.empty());
}
