/*
 * Tests the key/value table. Load reads lines ending in CR LF and splits each at its first '='.
 * Get looks keys up with their case and spaces kept, and repeated loads merge into one table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/CStringTable.h"
#include "engine/Cp932Literal.h"

TEST(CStringTable, LoadsKeyValueLines) {
    struct Lookup {
        const char* key;
        const char* value;
    };
    struct Case {
        const char* text;
        std::vector<Lookup> lookups;
    };
    // Case by case: the last duplicate key wins, a line without '=' stores its key with an empty
    // value, and an empty key is allowed.
    const Case cases[] = {
        {"a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}},
        {"a=1\r\nb=2", {{"a", "1"}, {"b", ""}}},  // a last line without CR LF is not read
        {"x = y\r\n", {{"x ", " y"}, {"x", ""}}},
        {"k=1\r\nk=2\r\n", {{"k", "2"}}},
        {"eq=a=b\r\nnone\r\n=v\r\n", {{"eq", "a=b"}, {"none", ""}, {"", "v"}}},
        {"slExit=タイトルへ戻ります\r\nSLEXIT=x\r\n"_sj,
         {{"slExit", "タイトルへ戻ります"_sj}, {"slexit", ""}}},
        {"a=1\nb=2\r\n", {{"a", "1\nb=2"}}},  // a bare LF does not end a line
        {"", {{"a", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStringTable table;
        table.Load(c.text);
        for (const Lookup& l : c.lookups) {
            const char* value = table.Get(l.key);
            // An absent key also yields a non-null empty string, as for "b" in the second case.
            ASSERT_NE(value, nullptr) << l.key;
            EXPECT_STREQ(value, l.value) << l.key;
        }
    }
}

TEST(CStringTable, LaterLoadsAddAndReplace) {
    CStringTable table;
    table.Load("a=1\r\nb=2\r\n");
    // The second load adds c, replaces b and keeps a.
    table.Load("b=3\r\nc=4\r\n");
    EXPECT_STREQ(table.Get("a"), "1");
    EXPECT_STREQ(table.Get("b"), "3");
    EXPECT_STREQ(table.Get("c"), "4");
}
