/*
 * Tests how the language service picks a language, reads its packs and translates keys. Each
 * fixture test searches a temporary root first and the text fixtures second, so a declaration
 * written by writeLanguages hides the fixtures' own while the packs are still found there. The
 * service is shared and keeps its packs between tests, so load has to run after any change of
 * paths, device language or declaration. At the end the fixture loads once more with nothing to
 * find, which leaves other tests with untranslated keys.
 */
#include "ml/Language.h"

#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{

// The closing slash is needed, as relative names are appended to this path directly.
const std::string kFixtures = std::string(TD_FIXTURES_DIR) + "/text/";

// Packs come from the fixtures; a test may put its own "lang/lang.xml" in a temporary root searched first.
class LanguageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::FileUtils* files = eng::FileUtils::getInstance();
        files->setResourceRoot(_root.dir());
        files->setSearchPaths({"", kFixtures});
    }

    void TearDown() override
    {
        // The device language is global to the process and would otherwise steer the language
        // choice of later tests.
        eng::Application::getInstance()->setCurrentLanguage(eng::LanguageType::English);
        leaveWithoutPacks();
    }

public:
    // Other tests see keys unchanged, as without any language file.
    static void leaveWithoutPacks()
    {
        eng::FileUtils::getInstance()->setSearchPaths({""});
        eng::FileUtils::getInstance()->setResourceRoot(testsupport::TempDir().dir());
        // Catches the warning that a load without a language file writes.
        eng::LogCapture quiet;
        Language::shared()->load();
        eng::FileUtils::getInstance()->resetForTests();
    }

protected:
    // Declares four languages. The fixtures hold no pack for ru, which gives the tests a language
    // that is declared but cannot be loaded; zh is the one with font options.
    void writeLanguages(const std::string& defaultId, const std::string& forcedId)
    {
        testsupport::writeFile(
            _root.path() / "lang/lang.xml",
            "<lang><languages default=\"" + defaultId + "\" forced=\"" + forcedId +
                "\">"
                "<language en=\"lang/en.plist\"/>"
                "<language de=\"lang/de.plist\"/>"
                "<language zh=\"lang/zh.plist\" onlysystemfont=\"yes\" systemfont=\"NotoSansCJK\"/>"
                "<language ru=\"lang/ru.plist\"/>"
                "</languages></lang>");
    }

    testsupport::TempDir _root;
};

TEST_F(LanguageTest, ChoosesForcedThenDeviceThenDefault)
{
    struct Case
    {
        const char* what;
        eng::LanguageType device;
        const char* defaultId;
        const char* forcedId;
        const char* expectedId;
        const char* expectedHello;
    };
    // A forced id wins over the device, and the device over the default. The last three rows show
    // that the default is not a safety net: once an id is chosen and has no pack, the result is
    // English, even with default de. A French device takes de from the same default, while a
    // Japanese one keeps its own id, finds no pack and ends at en.
    const Case cases[] = {
        {"english device", eng::LanguageType::English, "en", "", "en", "Hello"},
        {"forced german on an english device", eng::LanguageType::English, "en", "de", "de", "Hallo"},
        {"french device takes the default", eng::LanguageType::French, "en", "", "en", "Hello"},
        {"french device, german default", eng::LanguageType::French, "de", "", "de", "Hallo"},
        {"german device", eng::LanguageType::German, "en", "", "de", "Hallo"},
        {"chinese device", eng::LanguageType::Chinese, "en", "", "zh", "你好"},
        {"declared language whose pack is missing", eng::LanguageType::Russian, "de", "", "en", "Hello"},
        {"fixed choice that is not declared", eng::LanguageType::Japanese, "de", "", "en", "Hello"},
        {"forced id without a pack", eng::LanguageType::German, "de", "xx", "en", "Hello"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        writeLanguages(c.defaultId, c.forcedId);
        eng::Application::getInstance()->setCurrentLanguage(c.device);
        Language* language = Language::shared();
        // Loading again replaces the choice made by the row before, so the rows do not depend on
        // their order.
        language->load();
        EXPECT_EQ(language->current(), c.expectedId);
        EXPECT_EQ(language->string("hello"), c.expectedHello);
    }
}

TEST_F(LanguageTest, PackOptionsComeFromTheDeclaration)
{
    writeLanguages("en", "zh");
    Language* language = Language::shared();
    language->load();
    EXPECT_TRUE(language->useOnlySystemFont());
    EXPECT_EQ(language->getUsingSystemFontDefault(), "NotoSansCJK");

    // The font options follow the current pack, so those of zh must vanish on the switch to en.
    language->set("en");
    EXPECT_FALSE(language->useOnlySystemFont());
    EXPECT_EQ(language->getUsingSystemFontDefault(), "");
    // A declared language without a pack gets no entry, while zh stays loaded although it is no
    // longer current.
    EXPECT_EQ(language->packs().count("ru"), 0u);
    EXPECT_EQ(language->packs().count("zh"), 1u);
}

TEST_F(LanguageTest, PackKeepsTextValuesAndTheFirstOfARepeatedKey)
{
    std::shared_ptr<Language::Pack> pack = Language::shared()->loadPack("lang/en.plist");
    ASSERT_NE(pack, nullptr);
    EXPECT_EQ(pack->strings.at("hello"), "Hello");
    // Numbers and booleans are kept as text, so every value can be returned as a string. Nested
    // dictionaries and arrays have no text form and are left out.
    EXPECT_EQ(pack->strings.at("lives"), "20");
    EXPECT_EQ(pack->strings.at("speed"), "1.5");
    EXPECT_EQ(pack->strings.at("sound"), "true");
    EXPECT_EQ(pack->strings.count("nested"), 0u);
    EXPECT_EQ(pack->strings.count("list"), 0u);

    eng::LogCapture log;
    // A missing pack gives null and a log line with its path, so callers have to check the result.
    EXPECT_EQ(Language::shared()->loadPack("lang/none.plist"), nullptr);
    EXPECT_TRUE(log.contains("lang/none.plist"));
}

TEST_F(LanguageTest, LookupTranslatesMarkedNames)
{
    Language* language = Language::shared();
    language->load(); // the fixture's own lang.xml: English
    ASSERT_EQ(language->current(), "en");

    struct Case
    {
        const char* key;
        const char* expected;
    };
    // The whole key is looked up first. Failing that, each name between a pair of marks is
    // replaced by its translation, or by the bare name if it has none, so "#yes# or #missing#"
    // becomes "Yes or missing". A single mark without a partner changes nothing.
    const Case cases[] = {
        {"hello", "Hello"},
        {"unknown_key", "unknown_key"},
        {"", ""},
        {"Press #yes#", "Press Yes"},
        {"#yes# and #no#", "Yes and No"},
        {"#yes# or #missing#", "Yes or missing"},
        {"#yes#, thanks", "Yes, thanks"},
        // A remainder that is itself a key replaces what was collected before it.
        {"#yes#hello", "Hello"},
        {"#yes", "#yes"},
        {"lives", "20"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(language->string(c.key), c.expected) << "key: " << c.key;
}

TEST_F(LanguageTest, MissingLanguageFileIsLoggedAndKeysStayAsTheyAre)
{
    // Taking the fixtures out of the search leaves only the temporary root, which holds no
    // language file in this test.
    eng::FileUtils::getInstance()->setSearchPaths({""});
    eng::LogCapture log;
    Language* language = Language::shared();
    language->load();

    EXPECT_TRUE(log.contains("WARNING!!! Language wasnt loaded. Cannot open laguages path [" + _root.dir() +
                             "lang/lang.xml]"));
    EXPECT_EQ(language->current(), "en");
    EXPECT_FALSE(language->useOnlySystemFont());
    EXPECT_EQ(language->string("hello"), "hello");
    // The marks are removed even with no pack loaded; only the names between them stay
    // untranslated.
    EXPECT_EQ(language->string("#yes# and #no#"), "yes and no");
}

TEST_F(LanguageTest, BrokenLanguageFileIsLoggedLikeAMissingOne)
{
    // The root is searched before the fixtures, so this cut-off file is the one found, and the
    // intact one behind it is not used as a substitute.
    testsupport::writeFile(_root.path() / "lang/lang.xml", "<lang><languages default=");
    eng::LogCapture log;
    Language::shared()->load();
    EXPECT_TRUE(log.contains("WARNING!!! Language wasnt loaded."));
    EXPECT_EQ(Language::shared()->string("hello"), "hello");
}

// Runs against the game's real content instead of the fixtures. It uses EXPECT throughout, so a
// failed check still reaches the clean-up call at the end, which no TearDown would do here.
TEST(LanguageContent, ShippedPacksHaveTheWindowTitle)
{
    eng::FileUtils* files = eng::FileUtils::getInstance();
    files->setResourceRoot(TD_CONTENT_DIR);
    Language* language = Language::shared();
    language->load();
    EXPECT_EQ(language->current(), "en");
    EXPECT_EQ(language->string("window_title"), "Tower Defense");
    EXPECT_EQ(language->packs().size(), 2u);
    LanguageTest::leaveWithoutPacks();
}

} // namespace
