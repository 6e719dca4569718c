/*
 * Checks script flag access: out-of-range numbers raise an error box and change nothing, some
 * flags are read from the persistent bank instead of the state, operands decode as a flag, the
 * result register or an immediate, and auto paging on voice end needs the value 1.
 */
#include "AdvFixture.h"
#include "engine/Cp932Literal.h"
#include "script/SysFlag.h"

namespace {

using GameFlagsTest = AdvFixture;

TEST_F(GameFlagsTest, OutOfRangeFlagsAreReportedAndLeftAlone) {
    CTessera& g = *m_game;
    // -1 is rejected here even though an operand of -1 means the result register.
    for (int32_t flag : {1000, -1, INT32_MIN}) {
        g.SPTSetFlagValue(flag, 7);
        EXPECT_EQ(
            LastBox(),
            std::string(CQnString()
                            .Format("SPTSetFlagValue: フラグの範囲が正しくありません\n\tiFlag = "
                                    "%d\n\tiValue = 7"_sj,
                                    flag)
                            .GetString()));
        EXPECT_EQ(g.SPTGetFlagValue(flag), -1);
        EXPECT_EQ(
            LastBox(),
            std::string(
                CQnString()
                    .Format("SPTGetFlagValue: フラグの範囲が正しくありません\n\tiFlag = %d"_sj,
                            flag)
                    .GetString()));
    }
    // The rejected writes left every flag at zero.
    for (int32_t v : g.m_state.flags) ASSERT_EQ(v, 0);
}

TEST_F(GameFlagsTest, PersistentFlagsAreReadFromTheBank) {
    CTessera& g = *m_game;
    g.SPTSetFlagValue(19, 5);
    g.SPTSetFlagValue(20, 6);
    // Flag 19 is held in the persistent bank while flag 20 stays in the state.
    EXPECT_EQ(g.m_persistentFlags[19].Get(), 5);
    // A loaded slot writes the state's copy; the persistent value still wins.
    g.m_state.flags[19] = 99;
    g.m_state.flags[20] = 98;
    EXPECT_EQ(g.SPTGetFlagValue(19), 5);
    EXPECT_EQ(g.SPTGetFlagValue(20), 98);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(GameFlagsTest, OperandsDecodeFlagsTheResultRegisterAndImmediates) {
    CTessera& g = *m_game;
    g.SPTSetFlagValue(999, 41);
    g.SetResultRegister(-12);
    struct Case {
        int32_t type, value;
        bool ok;
        int32_t out;
        const char* box;  // null: no box
    };
    // Type 0 value -2 still succeeds, yielding -1 with the getter's box, while 1000 fails with its
    // own box; failures write 0.
    const Case cases[] = {
        {0, 999, true, 41, nullptr},
        {0, -1, true, -12, nullptr},
        {0, -2, true, -1, "SPTGetFlagValue: フラグの範囲が正しくありません\n\tiFlag = -2"_sj},
        {0, 1000, false, 0, "フラグ範囲指定エラー(1000)"_sj},
        {1, -77, true, -77, nullptr},
        {2, 5, false, 0, "フラグ種類エラー(2)"_sj},
        {-1, 5, false, 0, "フラグ種類エラー(-1)"_sj},
    };
    for (const Case& c : cases) {
        // Cleared so LastBox and the empty check see only this case.
        m_boxes.clear();
        // Starting at 123 shows that every case writes out, failures included.
        int32_t out = 123;
        EXPECT_EQ(g.DecodeScriptOperand(c.type, c.value, out), c.ok) << c.type << " " << c.value;
        EXPECT_EQ(out, c.out) << c.type << " " << c.value;
        if (c.box)
            EXPECT_EQ(LastBox(), c.box);
        else
            EXPECT_TRUE(m_boxes.empty());
    }
}

TEST_F(GameFlagsTest, AutoPageOnVoiceEndNeedsExactlyOne) {
    CTessera& g = *m_game;
    // Only exactly 1 enables it; 2 does not count as true.
    g.SPTSetFlagValue(SysFlag::AutoPageOnVoiceEnd, 2);
    EXPECT_FALSE(g.IsAutoPageOnVoiceEnd());
    g.SPTSetFlagValue(SysFlag::AutoPageOnVoiceEnd, 1);
    EXPECT_TRUE(g.IsAutoPageOnVoiceEnd());
}

}  // namespace
