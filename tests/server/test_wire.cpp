// The arena's readers of client input: form bodies, numbers, nicknames, snapshots, bot scripts.

#include "server/Form.h"
#include "server/Json.h"
#include "server/Sha256.h"

#include <gtest/gtest.h>

using namespace arena;

// Checks the functions that turn raw client bytes into values, each called directly with good,
// damaged and oversized input. Form::parse splits and decodes a body, and parseInteger and
// cleanNickname then judge single values. The JSON tests cover the check and merging of snapshots
// and the way from a recording to a bot script. In general, broken structure is refused as a
// whole, while some odd values inside a sound document are replaced or dropped. The digests at the
// end are compared with published values.
TEST(ArenaForm, ParsesAndRefusesBodies)
{
    struct Case
    {
        const char* body;
        bool ok;
        const char* key;
        // A std::string and not a char pointer, because the last case expects a value that begins
        // with a NUL.
        std::string value;
    };
    const Case cases[] = {
        {"a=1&b=2", true, "b", "2"},
        {"nickname=Al%26ce%3D%23+x", true, "nickname", "Al&ce=# x"},
        {"a=1&a=2", true, "a", "1"}, // the first wins
        {"&&a=&", true, "a", ""},    // empty parts are skipped
        {"flag", true, "flag", ""},  // a key without '='
        {"a=%zz", false, "", ""},    // bad escape
        {"a=%4", false, "", ""},     // cut escape
        {"a=%", false, "", ""},
        {"=x", false, "", ""},    // no name
        {"%00=x", false, "", ""}, // NUL in a name
        {"a=%00b", true, "a", std::string("\0b", 2)},
    };
    for (const Case& c : cases)
    {
        std::string error;
        auto form = Form::parse(c.body, &error);
        EXPECT_EQ(form.has_value(), c.ok) << c.body << ": " << error;
        // Refused bodies have an empty key in the table, so there is no value to compare.
        if (form && *c.key)
        {
            EXPECT_EQ(form->get(c.key), c.value) << c.body;
        }
    }
    std::string many;
    // Seventeen short fields are too many, though each is valid; the '&' at the end adds only an
    // empty part, which is skipped.
    for (int i = 0; i < 17; ++i)
        many += "k" + std::to_string(i) + "=v&";
    EXPECT_FALSE(Form::parse(many, nullptr));
    EXPECT_TRUE(Form::parse(std::string(100000, 'x') + "=1", nullptr) == std::nullopt); // name too long
}

TEST(ArenaForm, EncodesAsAnHtmlForm)
{
    // Encoding goes byte by byte: é is the two UTF-8 bytes C3 A9, and a space becomes '+'.
    EXPECT_EQ(Form::encode("a b&c=d#é"), "a+b%26c%3Dd%23%C3%A9");
    auto back = Form::parse("n=" + Form::encode("x&y=z #"), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get("n"), "x&y=z #");
}

TEST(ArenaForm, IntegersAreStrict)
{
    EXPECT_EQ(parseInteger("42", 0, 100), 42);
    EXPECT_EQ(parseInteger("-5", -10, 10), -5);
    // The whole text must be a number within the bounds: 101 is just outside 0 to 100, and the row
    // of nines does not fit 64 bits and must not wrap into range.
    for (const char* bad : {"", "4x", " 4", "4 ", "+4", "0x10", "1e3", "99999999999999999999", "101", "--1"})
        EXPECT_FALSE(parseInteger(bad, 0, 100)) << bad;
}

TEST(ArenaForm, NicknamesAreCleaned)
{
    EXPECT_EQ(cleanNickname("  Bob  ", 48), "Bob");
    // Only the control bytes go; the printable rest of the escape sequence stays as
    // harmless-looking text.
    EXPECT_EQ(cleanNickname("A\x01\x1b[31mB\x7f", 48), "A[31mB");
    EXPECT_EQ(cleanNickname("##x&y=z", 48), "##x&y=z"); // kept: clients neutralise what they show
    EXPECT_EQ(cleanNickname("\xff\xfe"
                            "ok\xc3",
                            48),
              "ok"); // broken UTF-8 dropped
    // C2 85 is well-formed UTF-8 for U+0085, so it has to be dropped for being a control
    // character.
    EXPECT_EQ(cleanNickname("\xc2\x85"
                            "x",
                            48),
              "x"); // C1 control
    EXPECT_EQ(cleanNickname(std::string(5000, 'a'), 48).size(), 48u);
    // The limit counts bytes: the text has 6, and cutting at 5 would split é, so the whole
    // character goes and 4 remain.
    EXPECT_EQ(cleanNickname("aaaaé", 5), "aaaa"); // not cut inside a character
    EXPECT_EQ(redact("abcdef"), "ab...");
}

TEST(ArenaJson, SnapshotsAreChecked)
{
    rules::SnapshotSummary s;
    std::string error;
    EXPECT_TRUE(
        json::checkSnapshot(R"({"id":7,"state":2,"health":3,"score":-5,"x":[1,{"y":null}]})", &s, &error));
    EXPECT_EQ(s.id, 7);
    EXPECT_EQ(s.state, 2);
    EXPECT_EQ(s.health, 3);
    EXPECT_EQ(s.score, 0); // negative counts read as 0
    // A wrong type reads as 0 and a huge number is capped. The same summary is used again, so the
    // 3 from before must be overwritten.
    EXPECT_TRUE(json::checkSnapshot(R"({"health":"lots","id":1e300})", &s, &error));
    EXPECT_EQ(s.health, 0);
    EXPECT_EQ(s.id, 1000000000);
    // State is stricter than the counts: 7 or a string makes the whole snapshot invalid. Text
    // after the object is refused as well.
    const char* bad[] = {"",    "null", "[1,2]", "\"x\"", "{\"id\":1", "{\"state\":7}", "{\"state\":\"1\"}",
                         "{} x"};
    for (const char* b : bad)
        EXPECT_FALSE(json::checkSnapshot(b, &s, &error)) << b;
    // The error text shows that depth is what stops this input, before its not being an object
    // matters.
    EXPECT_FALSE(json::checkSnapshot(std::string(100000, '[') + std::string(100000, ']'), &s, &error));
    EXPECT_EQ(error, "nested too deeply");
    // Brackets inside a string do not count, even after an escaped quote; the real depth is 1.
    EXPECT_TRUE(json::depthWithin("{\"a\":\"[[[[[[[[[[[[[[[[[[[[[[[[\\\"[[[[\"}", 2));
}

TEST(ArenaJson, OneShotEntriesOfAnUndeliveredSnapshotSurvive)
{
    const std::string older = R"({"id":1,"bonusitems":[{"name":"a","pos":"1.00x2.00"}],"activeskills":[]})";
    const std::string newer = R"({"id":2,"bonusitems":[{"name":"b","pos":"3.00x4.00"}]})";
    const std::string merged = json::mergeOneShots(older, newer);
    EXPECT_NE(merged.find("\"name\":\"a\""), std::string::npos);
    EXPECT_NE(merged.find("\"name\":\"b\""), std::string::npos);
    // Entries kept from the older snapshot come before the new ones, so they stay in the order
    // they happened.
    EXPECT_LT(merged.find("\"a\""), merged.find("\"b\""));
    // With nothing to carry over, or an older text that cannot be parsed, the newer snapshot comes
    // back unchanged.
    EXPECT_EQ(json::mergeOneShots("{}", newer), newer);
    EXPECT_EQ(json::mergeOneShots("not json", newer), newer);
}

TEST(ArenaJson, RecordingsBecomeScripts)
{
    // Seven entries go in and three come out. The unknown action, the build without its tower, the
    // bare string and the time that is not a number are dropped, and the rest are sorted to 0, 2
    // and 9.
    const std::string recording =
        R"({"actions":[{"action":"upgrade_tower","time":9,"id":1000001},)"
        R"({"action":"build_tower","time":2,"tower":"gun","place_index":0,"id":1000001},)"
        R"({"action":"create_hero","time":0,"index":0,"pos":"300x420"},{"action":"dance","time":1},)"
        R"({"action":"build_tower","time":3},"junk",{"action":"skill","time":"late"}]})";
    std::string script;
    std::string error;
    ASSERT_TRUE(json::convertRecording(recording, &script, &error)) << error;
    EXPECT_EQ(script,
              R"({"actions":[{"action":"create_hero","time":0.0,"index":0,"pos":"300x420"},)"
              R"({"action":"build_tower","time":2.0,"tower":"gun","place_index":0,"tower_id":1000001},)"
              R"({"action":"upgrade_tower","time":9.0,"tower_id":1000001}]})");
    EXPECT_TRUE(json::checkBotScript(script, &error));
    // A recording with no usable action at all is an error rather than an empty script.
    EXPECT_FALSE(json::convertRecording(R"({"actions":[{"action":"dance","time":1}]})", &script, &error));
    EXPECT_FALSE(json::checkBotScript(R"({"actions":[{"action":1,"time":0}]})", &error));
}

TEST(ArenaSha256, KnownDigests)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes are exactly 15625 blocks of 64, so the padding needs a block of its own.
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    // At 56 bytes, the marker byte and the 8-byte length no longer fit into the first block (56 +
    // 1 + 8 = 65), so the padding runs into a second.
    EXPECT_EQ(sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}
