/*
 * Checks the property list reader, writer and value type, partly on fixture files and partly on
 * XML given inline. The file tests read through the FileUtils singleton, which their fixture
 * points at the engine fixtures and resets afterwards. Each read fills a PlistValue that the test
 * then walks with find, items and entries, while a LogCapture collects the lines written about bad
 * input. The last tests build values in code, to check conversions and a write and parse round
 * trip.
 */
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/PropertyList.h"

#include "support/TestSupport.h"

#include <limits>
#include <string>

using eng::PlistValue;
using eng::PropertyList;

namespace
{

// FileUtils is shared by the whole process, so it is reset on both sides of a test: before, to
// drop what an earlier test left, and after, so that the fixture root does not leak into later
// ones.
class PlistTest : public ::testing::Test
{
protected:
    PlistTest()
    {
        eng::FileUtils::getInstance()->resetForTests();
        eng::FileUtils::getInstance()->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/engine/");
    }
    ~PlistTest() override { eng::FileUtils::getInstance()->resetForTests(); }
};

TEST_F(PlistTest, EveryValueKindAndItsText)
{
    PlistValue root;
    eng::LogCapture log;
    ASSERT_TRUE(PropertyList::readDictionary("plist/values.plist", root));
    // The text is expected as the document spells it: 0.50 keeps its trailing zero and 2e3 its
    // exponent, though both are also read as numbers below. An empty or self-closed string has
    // text of length zero, which is not the same as having no text.
    struct Case
    {
        const char* key;
        PlistValue::Type type;
        const char* text;
    } cases[] = {
        {"window_title", PlistValue::Type::String, "Tower & Defense"},
        {"lives", PlistValue::Type::Integer, "20"},
        {"negative", PlistValue::Type::Integer, "-7"},
        {"speed", PlistValue::Type::Real, "0.50"},
        {"exponent", PlistValue::Type::Real, "2e3"},
        {"sound", PlistValue::Type::Boolean, "true"},
        {"music", PlistValue::Type::Boolean, "false"},
        {"blank", PlistValue::Type::String, " "},
        {"empty", PlistValue::Type::String, ""},
        {"selfclosed", PlistValue::Type::String, ""},
        {"cdata", PlistValue::Type::String, "<b>bold</b>"},
        {"unicode", PlistValue::Type::String, "Привет"},
        {"after", PlistValue::Type::String, "still read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.key);
        const PlistValue* v = root.find(c.key);
        // A fatal check, because the pointer is dereferenced next; it ends the whole test, not
        // just this case.
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), c.type);
        ASSERT_TRUE(v->asText().has_value());
        EXPECT_EQ(*v->asText(), c.text);
    }
    EXPECT_EQ(root.find("lives")->asInteger(), 20);
    EXPECT_DOUBLE_EQ(root.find("speed")->asReal(), 0.5);
    EXPECT_DOUBLE_EQ(root.find("exponent")->asReal(), 2000.0);
    EXPECT_FALSE(root.find("waves")->asText().has_value()) << "arrays are not text";
    EXPECT_FALSE(root.find("hero")->asText().has_value()) << "dicts are not text";
}

TEST_F(PlistTest, NestedValuesAndDuplicateKeys)
{
    PlistValue root;
    eng::LogCapture log;
    ASSERT_TRUE(PropertyList::readFile("plist/values.plist", root));
    // A key met twice: both entries kept in file order, find answers the first.
    EXPECT_EQ(root.find("window_title")->textOr(""), "Tower & Defense");
    // Each comparison adds 0 or 1, so the sum is the number of entries with that key.
    size_t titles = 0;
    for (const eng::PlistEntry& e : root.entries())
        titles += e.key == "window_title";
    EXPECT_EQ(titles, 2u);
    EXPECT_EQ(root.entries().front().key, "window_title");
    // The last entry kept stands after the bad ones, so a bad entry does not stop the reading.
    EXPECT_EQ(root.entries().back().key, "after");

    const PlistValue* waves = root.find("waves");
    ASSERT_TRUE(waves && waves->isArray());
    ASSERT_EQ(waves->size(), 3u);
    EXPECT_EQ(waves->items()[0].asInteger(), 1);
    EXPECT_EQ(waves->items()[1].textOr(""), "two");
    EXPECT_DOUBLE_EQ(waves->items()[2].find("three")->asReal(), 3.0);

    const PlistValue* hero = root.find("hero");
    ASSERT_TRUE(hero && hero->isDict());
    EXPECT_EQ(hero->find("name")->textOr(""), "Knight");
    EXPECT_EQ(hero->find("level"), nullptr) << "a bad integer is left out";
    ASSERT_NE(hero->find("skills"), nullptr);
    // An empty container stays as a value of size 0, whereas the bad integer beside it leaves no
    // entry at all.
    EXPECT_EQ(hero->find("skills")->size(), 0u);
}

TEST_F(PlistTest, BadEntriesAreLoggedWithFileAndKeyPath)
{
    PlistValue root;
    eng::LogCapture log;
    ASSERT_TRUE(PropertyList::readFile("plist/values.plist", root));
    // The key path joins the nested keys with a slash, so level inside hero is reported as
    // hero/level.
    EXPECT_TRUE(log.contains("PropertyList: [plist/values.plist]: bad integer [abc] at [hero/level]"));
    EXPECT_TRUE(log.contains("PropertyList: [plist/values.plist]: key [dangling] has no value"));
    EXPECT_TRUE(log.contains("PropertyList: [plist/values.plist]: unknown element <date> at [date]"));
    EXPECT_EQ(root.find("dangling"), nullptr);
    EXPECT_EQ(root.find("date"), nullptr);
}

// Needs no fixture root, since parse takes the text itself; its last argument is the name that the
// log lines show.
TEST(PlistReals, RealsBeyondTheIntegerRangeClampTheirIntegerViewWithALine)
{
    eng::LogCapture log;
    PlistValue v;
    ASSERT_TRUE(PropertyList::parse("<dict><key>big</key><real>2e23</real><key>low</key><real>-1e300</real>"
                                    "<key>ok</key><real>2.5</real></dict>",
                                    v, "lang/x.plist"));
    // 2e23 is far above the largest long long, about 9.2e18, so the integer view stops at that
    // limit while the real view keeps the value.
    EXPECT_EQ(v.find("big")->asInteger(), std::numeric_limits<long long>::max());
    EXPECT_DOUBLE_EQ(v.find("big")->asReal(), 2e23);
    EXPECT_EQ(v.find("low")->asInteger(), std::numeric_limits<long long>::min());
    // Within the range the fraction is cut off, not rounded up: 2.5 gives 2.
    EXPECT_EQ(v.find("ok")->asInteger(), 2);
    EXPECT_TRUE(
        log.contains("PropertyList: [lang/x.plist]: real [2e23] at [big] is beyond the integer range"));
    // One line for big and one for low; ok adds none.
    EXPECT_EQ(log.count("is beyond the integer range"), 2u);
}

TEST_F(PlistTest, UnreadableDocumentsFailWithALogLine)
{
    // The flag picks readDictionary over readFile, and the line needs to be just a part of what is
    // logged.
    struct Case
    {
        const char* file;
        bool dictionary;
        const char* line;
    } cases[] = {
        {"plist/missing.plist", false, "PropertyList: cannot read [plist/missing.plist]: file not found"},
        {"plist/broken.plist", false, "plist/broken.plist:2:"},
        {"plist/notdict.plist", true, "PropertyList: [plist/notdict.plist] is not a dictionary"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.file);
        PlistValue root;
        eng::LogCapture log;
        EXPECT_FALSE(c.dictionary ? PropertyList::readDictionary(c.file, root)
                                  : PropertyList::readFile(c.file, root));
        EXPECT_TRUE(log.contains(c.line));
        // A failed read hands back nothing partial: the array in notdict.plist parses, yet
        // readDictionary leaves the output null.
        EXPECT_TRUE(root.isNull());
    }
    PlistValue array;
    EXPECT_TRUE(PropertyList::readFile("plist/notdict.plist", array));
    EXPECT_TRUE(array.isArray());

    PlistValue bare;
    ASSERT_TRUE(PropertyList::readDictionary("plist/bare.plist", bare));
    EXPECT_EQ(bare.find("only")->textOr(""), "dict");

    eng::LogCapture log;
    PlistValue v;
    EXPECT_FALSE(PropertyList::parse("<html/>", v, "page"));
    EXPECT_TRUE(log.contains("PropertyList: [page] is not a property list (root <html>)"));
    // The root element is accepted here but has no child, which gets its own message, apart from
    // that for a wrong root.
    EXPECT_FALSE(PropertyList::parse("<plist/>", v, "hollow"));
    EXPECT_TRUE(log.contains("PropertyList: [hollow] holds no value"));
}

TEST(PlistValue, Conversions)
{
    // The columns hold the results when -1, -1.0 and false are passed as fallbacks, so -1 shows
    // that no conversion was possible. Numeric text may have blanks around it, as " 42 " gives 42,
    // but "4x" is refused whole instead of being read as 4. Reals are cut toward zero, so -2.75
    // becomes -2.
    struct Case
    {
        PlistValue value;
        long long asInt;
        double asReal;
        bool asBool;
    } cases[] = {
        {PlistValue::makeInteger(5), 5, 5.0, true},        {PlistValue::makeReal(-2.75), -2, -2.75, true},
        {PlistValue::makeBool(true), 1, 1.0, true},        {PlistValue::makeBool(false), 0, 0.0, false},
        {PlistValue::makeString(" 42 "), 42, 42.0, false}, {PlistValue::makeString("yes"), -1, -1.0, true},
        {PlistValue::makeString("0"), 0, 0.0, false},      {PlistValue::makeString("4x"), -1, -1.0, false},
        {PlistValue::makeDict(), -1, -1.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value.textOr("<not text>"));
        EXPECT_EQ(c.value.asInteger(-1), c.asInt);
        EXPECT_DOUBLE_EQ(c.value.asReal(-1.0), c.asReal);
        EXPECT_EQ(c.value.asBool(false), c.asBool);
    }
    EXPECT_EQ(PlistValue::makeReal(0.1).textOr(""), "0.1");
    EXPECT_EQ(PlistValue::makeInteger(-12).textOr(""), "-12");
    EXPECT_FALSE(PlistValue().asText().has_value());
}

TEST(PlistValue, WrittenDocumentsReadBackTheSame)
{
    PlistValue root = PlistValue::makeDict();
    // Holds the characters that XML must escape, so it returns intact only if write and parse
    // agree on the escaping.
    root.add("title", PlistValue::makeString("a < b & \"c\""));
    root.add("count", PlistValue::makeInteger(3));
    root.add("ratio", PlistValue::makeReal(0.25));
    root.add("on", PlistValue::makeBool(true));
    root.add("blank", PlistValue::makeString(""));
    PlistValue list = PlistValue::makeArray();
    list.push(PlistValue::makeString("x"));
    PlistValue inner = PlistValue::makeDict();
    inner.add("deep", PlistValue::makeBool(false));
    list.push(std::move(inner));
    root.add("list", std::move(list));

    const std::string xml = PropertyList::write(root);
    PlistValue back;
    ASSERT_TRUE(PropertyList::parse(xml, back, "written")) << xml;
    ASSERT_TRUE(back.isDict());
    ASSERT_EQ(back.size(), root.size());
    EXPECT_EQ(back.find("title")->textOr(""), "a < b & \"c\"");
    EXPECT_EQ(back.find("count")->asInteger(), 3);
    EXPECT_DOUBLE_EQ(back.find("ratio")->asReal(), 0.25);
    EXPECT_TRUE(back.find("on")->asBool());
    // The odd fallback tells an empty string that was kept from a value without text, which would
    // give "?".
    EXPECT_EQ(back.find("blank")->textOr("?"), "");
    ASSERT_EQ(back.find("list")->size(), 2u);
    // The fallback is true, so false can come only from the stored value.
    EXPECT_FALSE(back.find("list")->items()[1].find("deep")->asBool(true));
}

} // namespace
