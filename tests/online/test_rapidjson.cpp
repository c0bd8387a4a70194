// The JSON node: lookups that never fail, kinds checked on every read, safe parsing of outside text.

#include "TowerDefenseBase/online/RapidJson.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// A missing key or index gives a default or an empty node and never an error, so callers can chain
// lookups without checking each step.
TEST(RapidJsonNode, LookupsNeverFail)
{
    RapidJsonNode x(R"({"x":"5"})");
    EXPECT_EQ(x.get<std::string>("x"), "5");
    EXPECT_EQ(x.get<int>("y"), 0);
    RapidJsonNode ab(R"({"a":{"b":1}})");
    EXPECT_EQ(ab.node("a").node("b").as<int>(), 1);
    RapidJsonNode a1(R"({"a":1})");
    RapidJsonNode one = a1.node("a");
    // Looking up a key on a plain value returns that same node, while get on it still gives the
    // default, not the value 1.
    EXPECT_TRUE(one.node("b") == one);
    EXPECT_EQ(one.node("b").get<int>("c"), 0);
    EXPECT_EQ(RapidJsonNode(R"({"a":1,"b":2})").size(), 2u);
    EXPECT_EQ(RapidJsonNode("[1,2,3]").size(), 3u);
    EXPECT_EQ(RapidJsonNode("5").size(), 0u);
    // A text that is just null parses into a valid node that acts as an empty object. A null
    // inside an array, checked below, counts as no value.
    RapidJsonNode null("null");
    EXPECT_TRUE(static_cast<bool>(null));
    EXPECT_EQ(null.size(), 0u);
    EXPECT_TRUE(null.isObject());
    RapidJsonNode arr("[10,\"s\",null]");
    EXPECT_EQ(arr.get<int>(0), 10);
    EXPECT_EQ(arr.get<int>(5), 0);
    EXPECT_EQ(arr.get<int>(-1), 0);
    EXPECT_FALSE(arr.node(7));
    EXPECT_FALSE(arr.node(2)); // JSON null has no value
    // at() goes by position, also in an object: position 1 is the second member, m.
    EXPECT_EQ(RapidJsonNode(R"({"k":[1],"m":2})").at(1).as<int>(), 2);
    EXPECT_EQ(RapidJsonNode("7").at(0).size(), 0u); // a fresh empty object
}

TEST(RapidJsonNode, WrongKindsGiveDefaults)
{
    RapidJsonNode n(R"({"s":"text","i":7,"f":1.5,"o":{"a":1},"a":[1],"b":true,"n":null,"big":1e300,
                       "neg":-3,"u":4000000000,"d":5.0})");
    // The expected result of each typed getter for one key. There is no bool column because all
    // these keys must read as false.
    struct Case
    {
        const char* key;
        int i;
        unsigned u;
        float f;
        const char* s;
    };
    // No conversion between kinds: 4000000000 does not fit an int and gives 0, -3 gives 0 as
    // unsigned, and 5.0 is a float but not an int.
    const Case cases[] = {
        {"s", 0, 0, 0.0f, "text"}, {"i", 7, 7, 7.0f, ""},       {"f", 0, 0, 1.5f, ""},
        {"o", 0, 0, 0.0f, ""},     {"a", 0, 0, 0.0f, ""},       {"b", 0, 0, 0.0f, ""},
        {"n", 0, 0, 0.0f, ""},     {"neg", -3, 0, -3.0f, ""},   {"u", 0, 4000000000u, 4e9f, ""},
        {"d", 0, 0, 5.0f, ""},     {"missing", 0, 0, 0.0f, ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(n.get<int>(c.key), c.i) << c.key;
        EXPECT_EQ(n.get<unsigned>(c.key), c.u) << c.key;
        EXPECT_FLOAT_EQ(n.get<float>(c.key), c.f) << c.key;
        EXPECT_EQ(n.get<std::string>(c.key), c.s) << c.key;
        // This includes b, which is a JSON true: flags travel as text, and set<bool> writes "yes".
        EXPECT_FALSE(n.get<bool>(c.key)) << c.key;
    }
    EXPECT_EQ(n.get<float>("big"), std::numeric_limits<float>::max()); // not an out-of-range narrowing
    // Getters by key on an array, by index on an object.
    EXPECT_EQ(RapidJsonNode("[1]").get<int>("0"), 0);
    EXPECT_EQ(n.get<int>(0), 0);
    for (const char* t : {"yes", "Yes", "true", "True"})
        EXPECT_TRUE(RapidJsonNode(std::string("{\"b\":\"") + t + "\"}").get<bool>("b")) << t;
    EXPECT_FALSE(RapidJsonNode(R"({"b":"YES"})").get<bool>("b"));
}

TEST(RapidJsonNode, OutsideTextIsParsedSafely)
{
    // The last case is well-formed JSON nested 71 deep, so only the depth limit can refuse it.
    // Sixty levels pass below.
    const std::string cases[] = {
        "{\"a\":",
        "{\"a\":1}}",
        "\xff\xfe",
        "{'a':1}",
        "NaN",
        "[1,2,",
        std::string(200000, '['),
        std::string(100000, '{'),
        "{\"a\":" + std::string(70, '[') + std::string(70, ']') + "}",
    };
    for (const std::string& t : cases)
    {
        RapidJsonNode n;
        EXPECT_FALSE(n.parse(t)) << t.substr(0, 20);
        // After a failed parse the node is empty and still usable: lookups give defaults and it
        // prints as null.
        EXPECT_FALSE(n) << t.substr(0, 20);
        EXPECT_EQ(n.size(), 0u);
        EXPECT_EQ(n.get<int>("a"), 0);
        EXPECT_EQ(n.toString(), "null");
    }
    RapidJsonNode deepOk(std::string(60, '[') + std::string(60, ']'));
    EXPECT_TRUE(deepOk);
    EXPECT_EQ(deepOk.toString().size(), 120u);
    RapidJsonNode big;
    // Spaces are legal inside an array, so the size alone refuses this text, which is two bytes
    // over the limit.
    EXPECT_FALSE(big.parse("[" + std::string(RapidJsonNode::kMaxBytes, ' ') + "]"));
    // Brackets inside strings do not count as nesting.
    EXPECT_TRUE(RapidJsonNode().parse("{\"s\":\"" + std::string(1000, '[') + "\\\"\"}"));
}

TEST(RapidJsonNode, BuildsCompactText)
{
    RapidJsonNode root;
    root.append_node("id").set<unsigned>(7);
    root.append_node("name").set<std::string>("a\"b");
    root.append_node("flag").set<bool>(true);
    root.append_node("x").set<float>(1.5f);
    // JSON has no NaN, so it is written as 0.0 and the text stays readable.
    root.append_node("bad").set<float>(std::nanf(""));
    root.append_node("c").set("text");
    // The returned node refers into the same tree, so what is pushed to list appears in root's
    // text.
    RapidJsonNode list = root.append_array("list");
    list.push_back().append_node("n").set<int>(-1);
    list.push_back().append_node("n").set<int>(2);
    EXPECT_EQ(
        root.toString(),
        R"({"id":7,"name":"a\"b","flag":"yes","x":1.5,"bad":0.0,"c":"text","list":[{"n":-1},{"n":2}]})");
    RapidJsonNode none = root.node("missing");
    // Writing to a missing node is refused and creates nothing. The toString that takes a string
    // then leaves its argument as it was.
    EXPECT_FALSE(none.set<int>(3));
    std::string untouched = "keep";
    none.toString(untouched);
    EXPECT_EQ(untouched, "keep");
    // A node keeps its tree alive.
    RapidJsonNode kept = RapidJsonNode(R"({"a":{"b":"c"}})").node("a");
    EXPECT_EQ(kept.get<std::string>("b"), "c");

    testsupport::TempDir dir;
    const std::string path = dir.dir() + "out.json";
    EXPECT_TRUE(root.saveFile(path));
    RapidJsonNode back;
    EXPECT_TRUE(back.loadFile(path));
    EXPECT_EQ(back.toString(), root.toString());
    // saveFile reports failure here, as it does not create missing directories.
    EXPECT_FALSE(root.saveFile(dir.dir() + "no/such/dir/x.json"));
}
