/*
 * Checks a collection of string pairs that is read from and written to text of the form
 * key:value,key:value. Commas inside values are written as the character 0x01 and turned back on
 * reading, so that text survives a round trip. Macros in values are expanded when the value is
 * stored.
 */
#include "ml/ParamCollection.h"

#include "ml/macroses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Entries = std::map<std::string, std::string>;

// Copies into a plain map, so collections are compared by content and a mismatch prints readably.
Entries entries(const ParamCollection& pc)
{
    return Entries(pc.begin(), pc.end());
}

class ParamCollectionTest : public ::testing::Test
{
protected:
    // Macros are global state; clearing them on both sides keeps tests from affecting each other.
    void SetUp() override { macros::clear(); }
    void TearDown() override { macros::clear(); }
};

TEST_F(ParamCollectionTest, ParsesText)
{
    struct Case
    {
        std::string text;
        Entries expected;
    };
    // The last literal is split after each \x01 because a hex escape takes in all hex digits that
    // follow: "\x01b" would be the single character 0x1B.
    const std::vector<Case> cases = {
        {"color:FF0000FF,offset:2x-2", {{"color", "FF0000FF"}, {"offset", "2x-2"}}},
        {"flag", {{"flag", ""}}},
        {"flag:", {{"flag", ""}}},
        {"", {}},
        // Empty keys are skipped.
        {":x,,a:1,", {{"a", "1"}}},
        // A repeated key keeps the last value.
        {"a:1,b:2,a:3", {{"a", "3"}, {"b", "2"}}},
        // Only the first colon splits: values keep theirs.
        {"pos:frame:0.5x0.5,time:12:30", {{"pos", "frame:0.5x0.5"}, {"time", "12:30"}}},
        // 0x01 inside a value is a comma.
        {"list:a\x01"
         "b\x01"
         "c,n:1",
         {{"list", "a,b,c"}, {"n", "1"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entries(ParamCollection(c.text)), c.expected) << "text: [" << c.text << "]";
}

TEST_F(ParamCollectionTest, WritesInKeyOrderWithEscapedCommas)
{
    ParamCollection pc;
    pc.set("zeta", "1");
    pc.set("alpha", "x,y");
    pc.set("flag", "");
    // An empty value is written as the bare key, without a colon.
    EXPECT_EQ(pc.string(), "alpha:x\x01y,flag,zeta:1");
    EXPECT_EQ(ParamCollection().string(), "");
}

TEST_F(ParamCollectionTest, TextRoundTrip)
{
    ParamCollection original;
    // Doubled and trailing commas are the hard part: each must come back as text and not as a
    // separator.
    original.set("names", "earth,sky,,sea,");
    original.set("offset", "2x-2");
    original.set("flag", "");
    original.set("pos", "right:-10x20add:0x5");
    original.set("k", ",");

    const ParamCollection copy(original.string());
    EXPECT_EQ(entries(copy), entries(original));
    EXPECT_EQ(copy.string(), original.string());
}

TEST_F(ParamCollectionTest, GetSetAndIsExist)
{
    ParamCollection pc("a:1,flag");
    EXPECT_EQ(pc.get("a"), "1");
    EXPECT_EQ(pc.get("missing"), "");
    EXPECT_EQ(pc.get("missing", "dflt"), "dflt");
    EXPECT_EQ(pc.get("flag", "dflt"), ""); // present with an empty value
    EXPECT_TRUE(pc.isExist("flag"));
    EXPECT_FALSE(pc.isExist("missing"));

    // With false as the third argument an existing value is kept, while a missing key is still
    // added, as b shows.
    pc.set("a", "2", false);
    EXPECT_EQ(pc.get("a"), "1");
    pc.set("a", "2", true);
    EXPECT_EQ(pc.get("a"), "2");
    pc.set("b", "3", false);
    EXPECT_EQ(pc.get("b"), "3");
}

TEST_F(ParamCollectionTest, ValuesAreMacroExpanded)
{
    macros::set("v", "42");
    // Expansion is repeated: both becomes two references to v, and those become 42,42. The comma
    // stays in the value because set does not split its text.
    macros::set("both", "##v##,##v##");
    ParamCollection pc("x:##v##,y:[##v##],z:##undefined##");
    EXPECT_EQ(pc.get("x"), "42");
    EXPECT_EQ(pc.get("y"), "[42]");
    // An unknown macro leaves its bare name behind.
    EXPECT_EQ(pc.get("z"), "undefined");

    pc.set("w", "##both##");
    EXPECT_EQ(pc.get("w"), "42,42");
    // Expanded once at storing time: later changes of the macro do not show.
    macros::set("v", "7");
    EXPECT_EQ(pc.get("x"), "42");
}

TEST_F(ParamCollectionTest, ParseAddsToExistingEntries)
{
    ParamCollection pc("a:1,b:2");
    pc.parse("b:3,c:4");
    EXPECT_EQ(entries(pc), (Entries{{"a", "1"}, {"b", "3"}, {"c", "4"}}));
}

} // namespace
