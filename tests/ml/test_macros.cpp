/*
 * Checks the macro table, where text between two ## markers is replaced by the value set for that
 * name and the result is scanned again until no pair is left. An undefined name stands for itself.
 * The table is global, so the fixture empties it around each test, and a Temporal adds entries
 * that go away with its scope. Cycles, overlong chains and runaway growth must end with a log line
 * instead of a hang, which the tests read through a LogCapture opened before the parse. The last
 * test covers outsideText, which prepares foreign text for use beside macros.
 */
#include "ml/macroses.h"

#include "support/TestSupport.h"

#include <string>
#include <vector>

namespace
{

class MacrosTest : public ::testing::Test
{
protected:
    void SetUp() override { macros::clear(); }
    void TearDown() override { macros::clear(); }
};

TEST_F(MacrosTest, ExpandsRecursivelyAndUndefinedNamesStandForThemselves)
{
    macros::set("a", "##b##");
    macros::set("b", "x");
    // "##a####b##" is two pairs side by side: a gives "##b##", then "x", and the second pair gives
    // another "x". "####" is a pair around an empty name, which is undefined and so yields its own
    // empty text. A marker without a partner stays in the text.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"##a##y", "xy"},
        {"##undefined##", "undefined"},
        {"plain text", "plain text"},
        {"", ""},
        {"half ##open", "half ##open"},
        {"##a####b##", "xx"},
        {"[##a##:##b##:##c##]", "[x:x:c]"},
        {"####", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(macros::parse(text), expected) << "text: [" << text << "]";
}

TEST_F(MacrosTest, ReplacementRepeatsFromTheStart)
{
    // The value of "open" completes a marker pair with the text after it.
    macros::set("open", "##na");
    macros::set("name", "done");
    // "##open##" becomes "##na", which leaves "##name##" and then "done". A scan that went on
    // behind the inserted value would miss this pair.
    EXPECT_EQ(macros::parse("##open##me##"), "done");
}

TEST_F(MacrosTest, SetEraseClearGet)
{
    macros::set("k", "v1");
    EXPECT_TRUE(macros::isExist("k"));
    EXPECT_EQ(macros::get("k"), "v1");
    macros::set("k", "v2");
    EXPECT_EQ(macros::parse("##k##"), "v2");

    macros::set("ref", "##k##");
    EXPECT_EQ(macros::get("ref"), "##k##"); // stored as set, expanded on use

    macros::erase("k");
    EXPECT_FALSE(macros::isExist("k"));
    EXPECT_EQ(macros::get("k"), "");
    // The value of ref still holds "##k##", so after the erase the inner name is undefined and
    // stands for itself.
    EXPECT_EQ(macros::parse("##ref##"), "k");

    macros::clear();
    EXPECT_FALSE(macros::isExist("ref"));
    EXPECT_EQ(macros::parse("##ref##"), "ref");
}

TEST_F(MacrosTest, SelfReferenceTerminatesAndLogsOnce)
{
    eng::LogCapture log;
    macros::set("mself", "<##mself##>");
    EXPECT_EQ(macros::parse("##mself##"), "<mself>");
    EXPECT_EQ(macros::parse("a##mself##b"), "a<mself>b");
    // Both parses run into the loop, yet the name is reported only the first time.
    EXPECT_EQ(log.count("[mself]"), 1u);
}

TEST_F(MacrosTest, CycleThroughOtherNamesTerminates)
{
    eng::LogCapture log;
    macros::set("cyc_a", "A##cyc_b##");
    macros::set("cyc_b", "B##cyc_a##");
    // cyc_a gives "A##cyc_b##", then "AB##cyc_a##"; cyc_a is still being expanded, so its bare
    // name ends the chain. Starting from cyc_b cuts at the other name, hence two log lines.
    EXPECT_EQ(macros::parse("##cyc_a##"), "ABcyc_a");
    EXPECT_EQ(macros::parse("##cyc_b##"), "BAcyc_b");
    EXPECT_EQ(log.lines().size(), 2u);
}

TEST_F(MacrosTest, SameNameTwiceOnOneLevelIsNoCycle)
{
    eng::LogCapture log;
    macros::set("w", "x");
    macros::set("pair", "##w##-##w##");
    EXPECT_EQ(macros::parse("##pair##/##pair##"), "x-x/x-x");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(MacrosTest, LongChainsResolveAndOverlongOnesStop)
{
    // A chain of 10 resolves completely.
    for (int i = 0; i < 10; ++i)
        macros::set("short" + std::to_string(i), "##short" + std::to_string(i + 1) + "##");
    macros::set("short10", "end");
    EXPECT_EQ(macros::parse("##short0##"), "end");

    eng::LogCapture log;
    for (int i = 0; i < 200; ++i)
        macros::set("deep" + std::to_string(i), "##deep" + std::to_string(i + 1) + "##");
    macros::set("deep200", "end");
    const std::string result = macros::parse("##deep0##");
    EXPECT_NE(result, "end");
    // The depth limit itself is left open: the result only has to begin with the name of some link
    // in the chain.
    EXPECT_EQ(result.rfind("deep", 0), 0u);
    EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(MacrosTest, ExplosiveGrowthStops)
{
    eng::LogCapture log;
    macros::set("g0", "xy");
    for (int i = 1; i <= 24; ++i)
    {
        const std::string prev = "##g" + std::to_string(i - 1) + "##";
        macros::set("g" + std::to_string(i), prev + prev);
    }
    // Fully expanded this would be 32 MB.
    const std::string result = macros::parse("##g24##");
    // Each level doubles the one before: g1 has 4 bytes, g2 has 8, and g19 would already reach
    // this bound of 1,048,576.
    EXPECT_LT(result.size(), 1u << 20);
    EXPECT_EQ(result.rfind("xyxy", 0), 0u);
    EXPECT_FALSE(log.lines().empty());
}

TEST_F(MacrosTest, TemporalDefinesForAScope)
{
    macros::set("greeting", "hello ##who##");
    {
        macros::Temporal scope{{"who", "Bob"}, {"other", "1"}};
        EXPECT_EQ(macros::parse("##greeting##"), "hello Bob");
        EXPECT_TRUE(macros::isExist("other"));
    }
    EXPECT_FALSE(macros::isExist("who"));
    EXPECT_FALSE(macros::isExist("other"));
    EXPECT_EQ(macros::parse("##greeting##"), "hello who");
}

TEST_F(MacrosTest, TemporalGivesBackWhatItShadowed)
{
    macros::set("sound_enabled", "no");
    {
        macros::Temporal outer{{"sound_enabled", "yes"}};
        {
            // One scope sets the same name twice and the later value wins. Leaving it must bring
            // back "yes"; undoing the entries in the order they were set would end on "maybe".
            macros::Temporal inner(
                macros::Temporal::Pairs{{"sound_enabled", "maybe"}, {"sound_enabled", "again"}});
            EXPECT_EQ(macros::parse("##sound_enabled##"), "again");
        }
        EXPECT_EQ(macros::parse("##sound_enabled##"), "yes");
    }
    EXPECT_EQ(macros::get("sound_enabled"), "no");
}

TEST_F(MacrosTest, TemporalFromAMap)
{
    const std::map<std::string, std::string> values = {{"m1", "a"}, {"m2", "b"}};
    {
        macros::Temporal scope(values);
        EXPECT_EQ(macros::parse("##m1####m2##"), "ab");
    }
    EXPECT_EQ(macros::parse("##m1####m2##"), "m1m2");
}

TEST_F(MacrosTest, OutsideTextCanNeitherExpandNorRevealMacros)
{
    macros::set("multiplayerServerURL", "http://secret");
    struct Case
    {
        std::string text;
        size_t maxBytes;
        std::string expected;
    };
    // Marker characters and control bytes are dropped, even a single #. Of an escape sequence only
    // the control byte goes, so "[2J" remains. The limit counts bytes: two three-byte characters
    // with a limit of 5 leave one.
    const std::vector<Case> cases = {
        {"Player One", 24, "Player One"},
        {"##player_name##", 24, "player_name"},
        {"##multiplayerServerURL##", 64, "multiplayerServerURL"},
        {"x##y", 24, "xy"},
        {"a\x01"
         "b\nc\x1b[2J\x7f",
         24, "abc[2J"},
        {"#", 24, ""},
        {"", 24, ""},
        {"abcdefghij", 4, "abcd"},
        // "\xC3\xA9" is one character (e-acute): a cut never leaves half of it.
        {"ab\xC3\xA9", 3, "ab"},
        {"ab\xC3\xA9", 4, "ab\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 5, "\xE2\x82\xAC"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::string safe = macros::outsideText(c.text, c.maxBytes);
        EXPECT_EQ(safe, c.expected);
        EXPECT_EQ(macros::parse(safe), safe) << "nothing left to expand";
    }

    // A nickname made to loop through the macro that shows it stays as written.
    const std::string nickname = macros::outsideText("##player_name##");
    // The value is now the bare word player_name, so expanding the greeting inserts it once and
    // finds no further pair.
    macros::Temporal scope{{"player_name", nickname}};
    EXPECT_EQ(macros::parse("Hi ##player_name##"), "Hi player_name");
    EXPECT_EQ(macros::outsideText(std::string(100, 'n')).size(), macros::kOutsideTextMaxBytes);
}

} // namespace
