/*
 * Checks the XML-backed player store through its public calls: typed reads and writes, key
 * spelling, saving and crash recovery, and the level, tower, bonus, hero and elapsed-time helpers
 * built on it. The store is a process-wide singleton, so the fixture points it at a temporary
 * directory and reloads it before a test body runs. Writes change the document in memory, save
 * puts it on disk, and reload drops the memory and reads the file again, which is how the tests
 * imitate a restart. Config, file paths and the clock are shared state too, and are put back after
 * a test. Parametrised suites reuse the same fixture for tables of inputs and expected results.
 */
#include "TowerDefenseBase/support/UserData.h"

#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "ml/Config.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

// Points the writable directory at a fresh folder and starts the store from it, as a first launch would.
class UserDataTest : public ::testing::Test
{
protected:
    // The old paths are read before they are replaced, because TearDown has nothing else to
    // restore them from.
    void SetUp() override
    {
        auto* files = eng::FileUtils::getInstance();
        _savedWritable = files->getWritablePath();
        _savedRoot = files->getResourceRoot();
        _savedSearch = files->getSearchPaths();
        files->setWritablePath(_dir.dir());
        setConfig("heroesCountSelectMin", "1");
        setConfig("heroesCountSelectMax", "2");
        // Has to follow setWritablePath: reload reads from the directory set there. It also
        // discards whatever the previous test left in the shared store, including entries that
        // were never saved.
        store()->reload();
    }

    // Restores the process-wide singletons, but not the store itself, which the next SetUp
    // reloads. Observers are not removed here either, so a test that adds one has to remove it.
    void TearDown() override
    {
        auto* files = eng::FileUtils::getInstance();
        files->setWritablePath(_savedWritable);
        files->setResourceRoot(_savedRoot);
        files->setSearchPaths(_savedSearch);
        for (auto& [key, value] : _savedConfig)
            Config::shared()->set(key, value);
        // Tests that override the time or the UTC offset do not undo it themselves; they rely on
        // this call.
        eng::Clock::reset();
    }

    static UserData* store() { return UserData::shared(); }

    // Changes a config value for the current test and remembers what TearDown has to put back.
    void setConfig(const std::string& key, const std::string& value)
    {
        // Records a key on its first change only. SetUp sets heroesCountSelectMin to "1" and a
        // test may then set "0"; without the check the second call would record "1" as the
        // original and leak it into later tests.
        if (!_savedConfig.count(key)) _savedConfig[key] = Config::shared()->get(key);
        Config::shared()->set(key, value);
    }

    fs::path file() const { return _dir.path() / UserData::kFileName; }
    // The suffix is appended to the full file name, extension included, so the backup sits beside
    // the file in the same directory.
    fs::path backup() const { return _dir.path() / (std::string(UserData::kFileName) + ".bak"); }

    // Files whose names start with "xmlfile_pugi.xml.bad-".
    std::vector<fs::path> keptAside() const
    {
        std::vector<fs::path> found;
        // rfind with start position 0 can match at the beginning only, which makes it a prefix
        // test.
        for (auto& entry : fs::directory_iterator(_dir.path()))
            if (entry.path().filename().string().rfind(std::string(UserData::kFileName) + ".bad-", 0) == 0)
                found.push_back(entry.path());
        return found;
    }

    // The value attribute of root/key in the file on disk, or "<missing>".
    std::string valueOnDisk(const std::string& elementName) const
    {
        // Parses the file separately from the store, so a test sees what was really written and
        // not what the store holds in memory.
        pugi::xml_document doc;
        // A file that does not exist ends here as well, because load_file fails for it in the same
        // way.
        if (!doc.load_file(file().c_str())) return "<unparsable>";
        // pugixml answers a lookup on a null node with another null, so a missing root or element
        // needs no check of its own and ends as "<missing>".
        pugi::xml_attribute attribute = doc.child("root").child(elementName.c_str()).attribute("value");
        return attribute ? attribute.value() : "<missing>";
    }

    // googletest builds a new fixture object for each test, so tests do not share a directory. As
    // a member it outlives both SetUp and TearDown.
    TempDir _dir;

private:
    std::string _savedWritable;
    std::string _savedRoot;
    std::vector<std::string> _savedSearch;
    // Config key to the value it had before the test first changed it; filled by setConfig.
    std::map<std::string, std::string> _savedConfig;
};

// --- Raw and typed access ---------------------------------------------------------------------------------

TEST_F(UserDataTest, FreshInstallReadsTheCallersDefaults)
{
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(store()->level_getCountPassed(), 0);
    EXPECT_TRUE(store()->get<bool>(UserDataKey::soundEnabled, UserDataDefault::soundEnabled));
    EXPECT_TRUE(store()->get<bool>(UserDataKey::musicEnabled, UserDataDefault::musicEnabled));
    EXPECT_FLOAT_EQ(store()->get<float>(UserDataKey::soundVolume, UserDataDefault::soundVolume), 1.0f);
    EXPECT_FLOAT_EQ(store()->get<float>(UserDataKey::musicVolume, UserDataDefault::musicVolume), 0.3f);
    EXPECT_TRUE(store()->get<bool>(UserDataKey::useTutorial, UserDataDefault::useTutorial));
    EXPECT_TRUE(
        store()->get<bool>(UserDataKey::bonusItemDefaultGetted, UserDataDefault::bonusItemDefaultGetted));
    EXPECT_EQ(store()->get_string(UserDataKey::scoreTimer), "");
    // The reads above must not create the root element as a side effect; it appears with the first
    // write.
    EXPECT_FALSE(store()->getXmlRoot());
}

TEST_F(UserDataTest, FullscreenIsWindowedUntilChosenAndEveryCallerDefaultIsHonoured)
{
    EXPECT_FALSE(UserDataDefault::fullscreen);
    EXPECT_FALSE(store()->get<bool>(UserDataKey::fullscreen, UserDataDefault::fullscreen));
    // Nothing stored: the store answers whatever default the caller gives.
    EXPECT_TRUE(store()->get<bool>(UserDataKey::fullscreen, true));

    store()->write<bool>(UserDataKey::fullscreen, true);
    EXPECT_TRUE(store()->get<bool>(UserDataKey::fullscreen, false));
    // A stored false has to win over a default of true. Reading with the opposite default is what
    // tells a stored value from a fallback.
    store()->write<bool>(UserDataKey::fullscreen, false);
    EXPECT_FALSE(store()->get<bool>(UserDataKey::fullscreen, true));
}

TEST_F(UserDataTest, GetStringFallsBackOnMissingElementAttributeOrEmptyText)
{
    // Nothing has been written yet, so this lookup also runs without a root element.
    EXPECT_EQ(store()->get_string("nothing", "dflt"), "dflt");

    // This write creates the root. Without it append_child below would act on a null node, add
    // nothing, and the check would pass for a key that is simply absent.
    store()->write_string("present", "x");
    store()->getXmlRoot().append_child("no_attribute");
    EXPECT_EQ(store()->get_string("no_attribute", "dflt"), "dflt");

    // An empty value counts as not stored, so no caller can tell "" from a missing key when it
    // passes a default.
    store()->write_string("empty", "");
    EXPECT_EQ(store()->get_string("empty", "dflt"), "dflt");
    EXPECT_EQ(store()->get<int>("empty", 7), 7) << "an empty stored text is not 0 for an int key";

    EXPECT_EQ(store()->get_string("present", "dflt"), "x");
    EXPECT_EQ(store()->get("present", "dflt"), "x");
}

TEST_F(UserDataTest, WriteStringCreatesRootAndReusesTheKeyElement)
{
    store()->write_string("level_passed", "1");
    store()->write_string("level_passed", "2");
    pugi::xml_node root = store()->getXmlRoot();
    ASSERT_TRUE(root);
    EXPECT_STREQ(root.name(), "root");
    int count = 0;
    // Looks at all children of that name, since child() would return the first and hide a
    // duplicate element added by the second write.
    for (pugi::xml_node child : root.children("level_passed"))
    {
        ++count;
        EXPECT_STREQ(child.attribute("value").value(), "2");
    }
    EXPECT_EQ(count, 1);
}

using Value = std::variant<bool, int, float, std::string, uint64_t>;

struct WriteCase
{
    // Becomes the suffix of the generated test name, so it has to be unique in its table and made
    // of letters, digits and underscores.
    const char* name;
    Value value;
    const char* text; // as stored in the file
};

class UserDataWriteFormat : public UserDataTest, public ::testing::WithParamInterface<WriteCase>
{
};

// Checks the same value at three stages: the text in memory, the text in the file, and the typed
// value after the file is parsed again.
TEST_P(UserDataWriteFormat, StoresTheValueSyntaxAndReadsItBackAfterARestart)
{
    const WriteCase& c = GetParam();
    const std::string key = "typed_key";
    // The visitor receives the value with its real type, so write is called for bool, int, float,
    // string or uint64_t just as a caller would do it.
    std::visit([&](const auto& v) { store()->write(key, v); }, c.value);
    EXPECT_EQ(store()->get_string(key), c.text);

    ASSERT_TRUE(store()->save());
    EXPECT_EQ(valueOnDisk(key), c.text);
    store()->reload();

    std::visit(
        [&](const auto& v)
        {
            using T = std::decay_t<decltype(v)>;
            // Floats are stored with two decimals, so the value read back is compared with the
            // stored text and not with the original. 1.005f is slightly below 1.005, is stored as
            // "1.00" and comes back as 1.0.
            if constexpr (std::is_same_v<T, float>)
                EXPECT_FLOAT_EQ(store()->get<T>(key, T()), std::stof(c.text));
            else
                EXPECT_EQ(store()->get<T>(key, T()), v);
        },
        c.value);
}

// Strings are wrapped in std::string because a bare literal could select the bool alternative of
// the variant. 5000000000 does not fit a 32-bit int, so it would expose a uint64_t written or read
// by way of int.
INSTANTIATE_TEST_SUITE_P(
    Types, UserDataWriteFormat,
    ::testing::Values(WriteCase{"bool_true", true, "yes"}, WriteCase{"bool_false", false, "no"},
                      WriteCase{"int_negative", -42, "-42"}, WriteCase{"int_max", INT_MAX, "2147483647"},
                      WriteCase{"float_two_decimals", 1.005f, "1.00"},
                      WriteCase{"float_volume", 0.3f, "0.30"}, WriteCase{"float_negative", -2.5f, "-2.50"},
                      WriteCase{"string_verbatim", std::string("a,b c"), "a,b c"},
                      WriteCase{"uint64_small", uint64_t(12), "12"},
                      WriteCase{"uint64_above_int", uint64_t(5000000000ull), "5000000000"},
                      WriteCase{"uint64_max", UINT64_MAX, "18446744073709551615"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReadCase
{
    const char* name;
    const char* stored;
    Value expected; // read with the type of `expected` and its type's zero as the default
};

class UserDataReadSyntax : public UserDataTest, public ::testing::WithParamInterface<ReadCase>
{
};

// The raw text goes in through write_string, which skips the typed formatting, so texts that
// write<T> would not produce can be tested too. The type to read is taken from the expected value.
TEST_P(UserDataReadSyntax, ConvertsStoredText)
{
    const ReadCase& c = GetParam();
    store()->write_string("k", c.stored);
    std::visit(
        [&](const auto& expected)
        {
            using T = std::decay_t<decltype(expected)>;
            EXPECT_EQ(store()->get<T>("k", T()), expected) << "stored: " << c.stored;
        },
        c.expected);
}

// Bool accepts the exact spellings listed as true, so "1" and "YES" read as false. Numbers use the
// leading part of the text: "12abc" gives 12 and "3.9" gives 3. An int out of range is clamped, so
// 99999999999 becomes INT_MAX. For uint64_t "-1" wraps to the largest value.
INSTANTIATE_TEST_SUITE_P(
    Texts, UserDataReadSyntax,
    ::testing::Values(ReadCase{"yes", "yes", true}, ReadCase{"Yes", "Yes", true},
                      ReadCase{"true", "true", true}, ReadCase{"True", "True", true},
                      ReadCase{"one_is_false", "1", false}, ReadCase{"YES_is_false", "YES", false},
                      ReadCase{"no", "no", false}, ReadCase{"int_plain", "17", 17},
                      ReadCase{"int_text", "abc", 0}, ReadCase{"int_leading_number", "12abc", 12},
                      ReadCase{"int_float_text", "3.9", 3},
                      ReadCase{"int_overflow_saturates", "99999999999", INT_MAX},
                      ReadCase{"int_underflow_saturates", "-99999999999", INT_MIN},
                      ReadCase{"float_plain", "2.25", 2.25f}, ReadCase{"float_text", "abc", 0.f},
                      // A range is not drawn at random here, and a reversed one is no fatal error.
                      ReadCase{"float_range_is_plain", "0.9..0.1", 0.9f},
                      ReadCase{"uint64_old_negative_sign_extends", "-1", UINT64_MAX},
                      ReadCase{"uint64_text", "x", uint64_t(0)}),
    [](const auto& info) { return std::string(info.param.name); });

// Defaults must come back untouched by the storage format: 1.005f is not cut to two decimals, and
// 2 to the power of 40 does not pass through a 32-bit int.
TEST_F(UserDataTest, MissingKeyYieldsTheTypedDefault)
{
    EXPECT_EQ(store()->get<int>("missing", 5), 5);
    EXPECT_FLOAT_EQ(store()->get<float>("missing", 1.005f), 1.005f);
    EXPECT_TRUE(store()->get<bool>("missing", true));
    EXPECT_EQ(store()->get<uint64_t>("missing", uint64_t(1) << 40), uint64_t(1) << 40);
    EXPECT_EQ(store()->get<std::string>("missing", "d"), "d");
}

// --- Keys -------------------------------------------------------------------------------------------------

struct KeyCase
{
    // Being a std::string, it makes EXPECT_EQ compare characters; two const char pointers would be
    // compared by address.
    std::string built;
    const char* expected;
};

// Keys are element names in saved files, so a changed spelling would leave existing progress
// unreachable. The uneven underscores and odd spellings are therefore part of the format and have
// to stay as listed.
TEST(UserDataKeys, CatalogueSpellings)
{
    using namespace UserDataKey;
    const KeyCase cases[] = {
        {levelComplete(3), "level_3complite_"},
        {levelScores(2), "level_2scores_"},
        {towerUpgradeLevel("cannon"), "tower_upgrade_levelcannon"},
        {bonusItem(1), "bonusitem1"},
        {scores(6), "scores_6"},
        {levelStars(4), "levelstars_4"},
        {levelUnlocked(4), "level_unlocked4"},
        {mapLevelPathShowed(5), "map_level_5_pathshowed"},
        {mapLevelAppearance(5, 3), "map_level_appearance5_3"},
        {levelSuccessfull(1), "level_successfull1"},
        {levelSuccessfullHard(1), "level_successfull_hard1"},
        {levelStar3Normal(1), "level_star3normal1"},
        {levelStar3Hard(1), "level_star3hard1"},
        {level3Star(1), "level_3star1"},
        {boughtScores(1), "bought_scores1"},
        {towerPlayable("ice"), "tower_playable_ice"},
        {towerPurchased("ice"), "tower_purchased_ice"},
        {heroBought("knight"), "hero_boughtknight"},
        {heroExp("knight"), "hero_expknight"},
        {heroPoints("knight", 2), "hero_pointsknight2"},
        {heroLevel(3, "knight"), "herolevel_3knight"},
        {heroTestDrive("knight"), "HeroTestDriveCountLaunchedknight"},
        {newLabelHero(2), "newlabelhs2"},
        {tutorial("firsttower"), "tutorialfirsttower"},
        {showUnitInfo("orc"), "showunitinfo_orc"},
        {shared("facebook"), "shared_facebook"},
        {leaderboardRecord("7"), "PlayServises_Leaderboard_record7"},
        {soundEnabled, "sound_enabled"},
        {musicEnabled, "music_enabled"},
        {soundVolume, "sound_volume"},
        {musicVolume, "music_volume"},
        {fullscreen, "fullscreen"},
        {levelPassed, "level_passed"},
        {heroCurrent, "hero_current"},
        {maxFuelValue, "max_fuel_value"},
        {scoreTimer, "score_timer"},
        {gameTime, "gametime"},
        {locationsCount, "locations_count"},
        {lastGameResult, "lastgameresult"},
        {gameWinCounter, "gamewincounter"},
        {loseCounter, "lose_counter"},
        {heroPointsGift, "heropoints_gift"},
        {heroRoomVisited, "heroroom_visited"},
        {bonusItemDefaultGetted, "bonusitemdefaultgetted"},
        {lootPickerBought, "lootPickerBought"},
        {useTutorial, "usetutorial"},
        {tutorialLootDrop, "tutoriallootdrop"},
        {giftCounter, "gift_counter"},
        {gameOpenComboCount, "GameOpenComboCount"},
        {gameOpenLastTime, "GameOpenLastTime"},
        {shopGift, "shopgift"},
        {unshowAd, "unshowad"},
        {awardForRate, "award_for_rate"},
        {fbShareStore, "fb_share_store"},
        {eulaAccept, "eula_accept"},
        {finalMovieShown, "final_movie_shown"},
        {awardRealDefault, "award_was_obtained_for_real_default"},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(c.built, c.expected);
}

// Ties the key catalogue to the file: a key that is a valid XML name appears unchanged as a direct
// child of root.
TEST_F(UserDataTest, CatalogueKeysAreElementsOfRootInTheFile)
{
    store()->write<int>(UserDataKey::levelStars(4), 3);
    store()->write<bool>(UserDataKey::level3Star(4), true);
    store()->write<float>(UserDataKey::heroExp("knight"), 12.5f);
    store()->write<std::string>(UserDataKey::scoreTimer, "5-4-3-2");
    ASSERT_TRUE(store()->save());

    EXPECT_EQ(valueOnDisk("levelstars_4"), "3");
    EXPECT_EQ(valueOnDisk("level_3star4"), "yes");
    EXPECT_EQ(valueOnDisk("hero_expknight"), "12.50");
    EXPECT_EQ(valueOnDisk("score_timer"), "5-4-3-2");
}

TEST_F(UserDataTest, KeysThatAreNoElementNamesStayReadableAcrossARestart)
{
    // A space, a leading digit and markup characters are not allowed in XML element names, so the
    // store has to escape such keys before it writes them.
    store()->tower_upgradeLevel("fire tower", 3);
    store()->write<int>("7th<&>\"'", 9);
    store()->write<int>("tower_upgrade_levelcannon", 2);
    ASSERT_TRUE(store()->save());

    // The file must be well-formed for any XML parser, not just readable by the store, so pugixml
    // loads it here directly.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(file().c_str())) << readFile(file());
    EXPECT_EQ(valueOnDisk("tower_upgrade_levelcannon"), "2") << "a valid name is stored as it stands";

    store()->reload();
    EXPECT_EQ(store()->tower_upgradeLevel("fire tower"), 3);
    EXPECT_EQ(store()->get<int>("7th<&>\"'", 0), 9);
    EXPECT_EQ(store()->tower_upgradeLevel("cannon"), 2);
    // If a space were simply turned into an underscore, "fire tower" and "fire_tower" would share
    // one element and this would read 3.
    EXPECT_EQ(store()->tower_upgradeLevel("fire_tower"), 0) << "escaping must not merge distinct keys";
}

TEST_F(UserDataTest, EmptyKeyIsNeverStored)
{
    eng::LogCapture log;
    store()->write_string("", "x");
    EXPECT_EQ(store()->get_string("", "d"), "d");
    EXPECT_TRUE(log.contains("empty key"));
    // An element without a name would make the document unparsable. Saving and loading it again
    // shows that the rejected write left nothing behind.
    ASSERT_TRUE(store()->save());
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(file().c_str()));
}

// --- Persistence ------------------------------------------------------------------------------------------

TEST_F(UserDataTest, WritesReachTheDiskOnlyWithSave)
{
    store()->level_setCountPassed(4);
    // Reload without save throws the pending write away, so code that changes progress has to call
    // save for it to last.
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 0) << "nothing was saved";

    store()->level_setCountPassed(4);
    store()->write<bool>(UserDataKey::soundEnabled, false);
    ASSERT_TRUE(store()->save());
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 4);
    EXPECT_FALSE(store()->get<bool>(UserDataKey::soundEnabled, true));
}

// Pins the exact text layout: one tab per entry, elements in the order they were first written,
// and a space before the closing slash.
TEST_F(UserDataTest, SavedFileHasOneRootIndentedByTabs)
{
    store()->write<int>("level_passed", 3);
    store()->write<bool>("sound_enabled", true);
    ASSERT_TRUE(store()->save());
    std::string text = readFile(file());
    EXPECT_NE(text.find("<root>\n\t<level_passed value=\"3\" />\n\t<sound_enabled value=\"yes\" />\n</root>"),
              std::string::npos)
        << text;
}

TEST_F(UserDataTest, ReadsAFileOfTheExistingLayout)
{
    writeFile(file(), "<?xml version=\"1.0\"?>\n<root>\n\t<level_passed value=\"3\" />\n"
                      "\t<hero_current value=\"1,0\" />\n\t<music_volume value=\"0.50\" />\n</root>\n");
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 3);
    // SetUp allows one to two heroes, so the two stored entries need neither padding nor cutting
    // and come back in file order.
    EXPECT_EQ(store()->hero_getSelected(), (std::vector<unsigned>{1, 0}));
    EXPECT_FLOAT_EQ(store()->get<float>(UserDataKey::musicVolume, 0.3f), 0.5f);
}

// The second save moves the bytes of the first into the backup, so the backup is one save behind
// the main file.
TEST_F(UserDataTest, SaveKeepsThePreviousFileAsBackup)
{
    store()->level_setCountPassed(1);
    ASSERT_TRUE(store()->save());
    std::string first = readFile(file());
    store()->level_setCountPassed(2);
    ASSERT_TRUE(store()->save());
    EXPECT_EQ(readFile(backup()), first);
    EXPECT_EQ(valueOnDisk("level_passed"), "2");
}

TEST_F(UserDataTest, SaveOfAnEmptyStoreReadsBackWithoutComplaint)
{
    ASSERT_TRUE(store()->save());
    // Capturing starts after the save, so only what reload logs is counted.
    eng::LogCapture log;
    store()->reload();
    // front() is evaluated only when the check fails, and then the list has at least one line, so
    // it is not called on an empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_TRUE(keptAside().empty());
}

TEST_F(UserDataTest, ClearEmptiesTheStoreAndTheFileAtOnce)
{
    store()->level_setCountPassed(5);
    store()->bonusitem_add(1, 3);
    ASSERT_TRUE(store()->save());
    // Taken before clear, because clear writes the file itself and the backup is later compared
    // with this text.
    std::string progress = readFile(file());

    ASSERT_TRUE(store()->clear());
    EXPECT_EQ(store()->level_getCountPassed(), 0);
    EXPECT_FALSE(store()->getXmlRoot().first_child());

    // No save comes between clear and this reload, so the zeros below show that clear has already
    // reached the disk.
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 0);
    EXPECT_EQ(store()->bonusitem_count(1), 0);
    EXPECT_TRUE(keptAside().empty()) << "a cleared file is a valid file";
    EXPECT_EQ(readFile(backup()), progress) << "the cleared progress stays recoverable";
}

TEST_F(UserDataTest, SaveIntoAVanishedDirectoryFailsAndIsLogged)
{
    store()->level_setCountPassed(1);
    fs::remove_all(_dir.path());
    eng::LogCapture log;
    EXPECT_FALSE(store()->save());
    EXPECT_FALSE(store()->clear());
    // One message from save and one from clear; both fail because their directory is gone.
    EXPECT_EQ(log.count("UserData: cannot save"), 2u);
    // Puts the fixture's directory back before teardown.
    fs::create_directories(_dir.path());
}

// A directory that occupies the temporary file's name makes the write fail at its first step.
// Since the new content goes to that temporary file first, the real file must stay byte for byte
// the same.
TEST_F(UserDataTest, SaveInterruptedBeforeTheRenameLeavesThePreviousFileIntact)
{
    store()->level_setCountPassed(7);
    ASSERT_TRUE(store()->save());
    const std::string before = readFile(file());

    // The temporary file cannot be created: the write stops before anything replaces the file.
    fs::create_directory(_dir.path() / (std::string(UserData::kFileName) + ".tmp"));
    store()->level_setCountPassed(8);
    {
        eng::LogCapture log;
        EXPECT_FALSE(store()->save());
        EXPECT_TRUE(log.contains("UserData: cannot save"));
    }
    EXPECT_EQ(readFile(file()), before);

    // The 8 was in memory only, so the reload returns to the 7 of the last successful save.
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 7);
}

// Leftovers of an interrupted save are half-written, so reload must delete them without using them
// as data; the complete main file still supplies the 3.
TEST_F(UserDataTest, LeftoverTemporaryFilesOfACrashAreRemovedOnLoad)
{
    store()->level_setCountPassed(3);
    ASSERT_TRUE(store()->save());
    const fs::path tmp = _dir.path() / (std::string(UserData::kFileName) + ".tmp");
    const fs::path backupTmp = _dir.path() / (std::string(UserData::kFileName) + ".bak.tmp");
    writeFile(tmp, "<root><level_pas");
    writeFile(backupTmp, "<root>");
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 3);
    EXPECT_FALSE(fs::exists(tmp));
    EXPECT_FALSE(fs::exists(backupTmp));
    EXPECT_TRUE(fs::exists(file()));
    // One more full save shows that the cleanup left the temporary names free to use.
    store()->level_setCountPassed(4);
    ASSERT_TRUE(store()->save());
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 4);
}

struct BadFileCase
{
    const char* name;
    // A zero-terminated string, so a case cannot contain a zero byte; "" produces a file of length
    // zero.
    const char* bytes;
};

class UserDataUnparsableFile : public UserDataTest, public ::testing::WithParamInterface<BadFileCase>
{
};

// The directory is new and holds no backup, so after the bad file is moved aside the store starts
// empty. The moved copy must keep its exact bytes, through the load and also through the next
// save.
TEST_P(UserDataUnparsableFile, IsKeptAsideAndNeverOverwritten)
{
    const std::string bad = GetParam().bytes;
    writeFile(file(), bad);
    {
        eng::LogCapture log;
        store()->reload();
        EXPECT_TRUE(log.contains(file().string())) << "the log names the file";
        EXPECT_TRUE(log.contains("kept aside"));
    }
    EXPECT_EQ(store()->level_getCountPassed(), 0);
    auto aside = keptAside();
    // Fatal on purpose, since aside[0] below is valid only if exactly one file was found.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), bad);

    // The first save after a failed load is the moment when the damaged file could be lost. The
    // copy is therefore counted and read again through the same path afterwards.
    store()->level_setCountPassed(1);
    ASSERT_TRUE(store()->save());
    ASSERT_EQ(keptAside().size(), 1u);
    EXPECT_EQ(readFile(aside[0]), bad);
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 1);
}

// An empty file counts as unparsable too, because pugixml requires a document element.
INSTANTIATE_TEST_SUITE_P(
    Files, UserDataUnparsableFile,
    ::testing::Values(BadFileCase{"truncated", "<?xml version=\"1.0\"?>\n<root>\n\t<level_pa"},
                      BadFileCase{"zero_bytes", ""}, BadFileCase{"garbage", "\x01\x02 not xml <<<"}),
    [](const auto& info) { return std::string(info.param.name); });

// The first save writes 6; the second writes 9 and leaves 6 in the backup. With the main file cut
// short, recovery yields 6, so the latest save is lost but not the progress before it.
TEST_F(UserDataTest, UnparsableFileWithAGoodBackupKeepsTheProgress)
{
    store()->level_setCountPassed(6);
    ASSERT_TRUE(store()->save());
    store()->level_setCountPassed(9);
    ASSERT_TRUE(store()->save()); // the backup now holds 6
    writeFile(file(), "<root><level_passed value=\"9\"");

    {
        eng::LogCapture log;
        store()->reload();
        EXPECT_TRUE(log.contains("restored from"));
    }
    EXPECT_EQ(store()->level_getCountPassed(), 6);
    // The damaged file is kept even though the backup could replace it.
    EXPECT_EQ(keptAside().size(), 1u);
    // Restored in place at once: a crash before the next save does not lose it.
    store()->reload();
    EXPECT_EQ(store()->level_getCountPassed(), 6);
}

TEST_F(UserDataTest, TwoUnparsableFilesInOneSecondAreBothKept)
{
    // The frozen clock puts both failures in the same second, so a name made from the time alone
    // would let the second file replace the first.
    eng::Clock::setNowOverride(1700000000);
    writeFile(file(), "first <");
    store()->reload();
    writeFile(file(), "second <");
    store()->reload();
    auto aside = keptAside();
    ASSERT_EQ(aside.size(), 2u);
    // Directory iteration has no defined order, so the contents are compared as a set.
    std::set<std::string> contents{readFile(aside[0]), readFile(aside[1])};
    EXPECT_EQ(contents, (std::set<std::string>{"first <", "second <"}));
}

// --- Level progress ---------------------------------------------------------------------------------------

TEST_F(UserDataTest, IncrementPassedReturnsTheNewCount)
{
    EXPECT_EQ(store()->level_incrementPassed(), 1);
    EXPECT_EQ(store()->level_incrementPassed(), 2);
    EXPECT_EQ(store()->level_getCountPassed(), 2);
}

// Levels count from 0, so with 2 passed the next open one is level 2. Completing that level or a
// later one raises the count by exactly one: passed 2 with level 5 gives 3, not 6. Completing an
// earlier one changes nothing, as with passed 3 and level 2.
TEST_F(UserDataTest, LevelCompleteMarksTheLevelAndOpensAtMostOneMore)
{
    struct Case
    {
        int passed, level, expected;
    };
    const Case cases[] = {{2, 5, 3}, {2, 2, 3}, {3, 2, 3}, {0, 0, 1}};
    for (const Case& c : cases)
    {
        store()->level_setCountPassed(c.passed);
        store()->level_complite(c.level);
        EXPECT_EQ(store()->level_getCountPassed(), c.expected)
            << "passed " << c.passed << ", level " << c.level;
        // The marker is the text "complite_yes", not the "yes" used for stored bools.
        EXPECT_EQ(store()->get_string("level_" + std::to_string(c.level) + "complite_"), "complite_yes");
    }
}

TEST_F(UserDataTest, LevelScoresOnlyGrow)
{
    struct Case
    {
        int stored, offered, expected;
    };
    const Case cases[] = {{3, 1, 3}, {3, 3, 3}, {3, 8, 8}, {0, -1, 0}};
    for (const Case& c : cases)
    {
        // Written directly because the setter would refuse to lower the score: the last case needs
        // 0 after the case before it left 8.
        store()->write<int>("level_2scores_", c.stored);
        store()->level_setScoresByIndex(2, c.offered);
        EXPECT_EQ(store()->level_getScoresByIndex(2), c.expected) << c.stored << " then " << c.offered;
    }
    EXPECT_EQ(store()->level_getScoresByIndex(9), 0);
}

// Tells "at least as high" from "higher": the new 3 equals the 3 read from "3abc", and the text
// becomes a plain "3" only if an equal score is written as well.
TEST_F(UserDataTest, EqualScoreIsWrittenAgain)
{
    store()->write_string("level_2scores_", "3abc"); // reads as 3
    store()->level_setScoresByIndex(2, 3);
    EXPECT_EQ(store()->get_string("level_2scores_"), "3");
}

// --- Towers -----------------------------------------------------------------------------------------------

TEST_F(UserDataTest, TowerLevelIsStoredAndAnnouncedByName)
{
    std::vector<std::string> heard;
    // The callback holds a reference to a local vector while the store outlives the test, so it
    // has to be removed under the same id before the function returns.
    store()->observerTowerUpgraded().add(11, [&](const std::string& name) { heard.push_back(name); });
    EXPECT_EQ(store()->tower_upgradeLevel("cannon"), 0);
    store()->tower_upgradeLevel("cannon", 2);
    // Level 0 is what an unknown tower reads as, yet setting it is still announced.
    store()->tower_upgradeLevel("ice", 0);
    store()->observerTowerUpgraded().remove(11);
    store()->tower_upgradeLevel("cannon", 3);

    EXPECT_EQ(heard, (std::vector<std::string>{"cannon", "ice"}));
    EXPECT_EQ(store()->tower_upgradeLevel("cannon"), 3);
    EXPECT_EQ(store()->get_string("tower_upgrade_levelcannon"), "3");
}

TEST_F(UserDataTest, NegativeTowerLevelIsAProgrammingError)
{
    // The level check must come before the write, so the tower still reads 0 afterwards.
    EXPECT_FATAL(store()->tower_upgradeLevel("cannon", -1), "level >= 0");
    EXPECT_EQ(store()->tower_upgradeLevel("cannon"), 0);
}

// --- Bonus items ------------------------------------------------------------------------------------------

TEST_F(UserDataTest, BonusItemStockNeverGoesBelowZero)
{
    struct Case
    {
        int stock;
        int change; // added; negative changes go through bonusitem_sub
        int expected;
    };
    // Stock is kept between 0 and INT_MAX. 2 - 5 stops at 0, INT_MAX + 1 stays at INT_MAX instead
    // of overflowing, and 4 + INT_MIN is far below zero and gives 0.
    const Case cases[] = {{2, -5, 0},     {2, -2, 0}, {2, 3, 5}, {0, -1, 0}, {INT_MAX, 1, INT_MAX},
                          {4, INT_MIN, 0}};
    for (const Case& c : cases)
    {
        store()->write<int>("bonusitem1", c.stock);
        // INT_MIN cannot be negated within int, so that case goes through bonusitem_add with its
        // sign kept; the other negative changes are turned into a positive count for
        // bonusitem_sub.
        int answer = c.change < 0 && c.change != INT_MIN ? store()->bonusitem_sub(1, -c.change)
                                                         : store()->bonusitem_add(1, c.change);
        EXPECT_EQ(answer, c.expected) << c.stock << " + " << c.change;
        EXPECT_EQ(store()->bonusitem_count(1), c.expected);
    }
    store()->write<int>("bonusitem2", 4);
    // 4 minus INT_MIN is 4 + 2147483648, which exceeds the int range and is clamped.
    EXPECT_EQ(store()->bonusitem_sub(2, INT_MIN), INT_MAX) << "taking away a negative count adds it";
}

// --- Heroes -----------------------------------------------------------------------------------------------

struct SelectedCase
{
    const char* stored;
    const char* min;
    const char* max;
    std::vector<unsigned> expected;
};

TEST_F(UserDataTest, SelectedHeroesAreNormalisedToTheSquadSize)
{
    // Short lists are padded with 0, 1 and so on up to the minimum: "" with minimum 2 gives 0,1
    // and "5" gives 5,0. Long lists keep their first entries up to the maximum. An empty maximum
    // acts as 0, and the minimum of 1 does not refill the list after that cut. Empty, non-numeric
    // and negative entries are skipped.
    const SelectedCase cases[] = {
        {"", "2", "3", {0, 1}},
        {"5", "2", "3", {5, 0}},
        {"0", "2", "3", {0, 0}}, // padding does not look for duplicates
        {"1,2,3,4", "1", "2", {1, 2}},
        {"3,1", "1", "2", {3, 1}},
        {"", "0", "2", {}},
        {"1,2", "1", "", {}}, // no maximum configured
        {"1,,x,-2,4", "0", "5", {1, 4}},
    };
    for (const SelectedCase& c : cases)
    {
        setConfig("heroesCountSelectMin", c.min);
        setConfig("heroesCountSelectMax", c.max);
        // Stored as raw text, since hero_writeArray would drop duplicates and could not produce
        // the malformed lists.
        store()->write_string("hero_current", c.stored);
        EXPECT_EQ(store()->hero_getSelected(), c.expected) << "stored [" << c.stored << "]";
    }
}

TEST_F(UserDataTest, BadHeroEntryIsLogged)
{
    // With a minimum of 0 no padding is added, so the result shows just the entry that could be
    // parsed.
    setConfig("heroesCountSelectMin", "0");
    store()->write_string("hero_current", "1,x");
    eng::LogCapture log;
    EXPECT_EQ(store()->hero_getSelected(), (std::vector<unsigned>{1}));
    EXPECT_TRUE(log.contains("[x]"));
}

struct SelectCase
{
    const char* stored;
    const char* max;
    // Index of the place to fill; -1 means no slot is active.
    int slot;
    unsigned index;
    const char* expected;
};

// The hero is first taken out of the list, then placed, and duplicates are dropped last. With slot
// 1, "1,2" and hero 1, the list shrinks to 2 and becomes 2,1. Without a slot the hero is appended,
// and a full squad loses its first entry: "1,2" plus 4 gives 2,4. With slot 2, an empty list grows
// to 0,0,5 and collapses to 0,5.
TEST_F(UserDataTest, HeroSelectFillsTheActiveSlotOrRotatesTheSquad)
{
    // Keeps the minimum-size padding out of the expected lists.
    setConfig("heroesCountSelectMin", "0");
    const SelectCase cases[] = {
        {"1,2", "2", -1, 4, "2,4"},
        {"1,2", "2", 0, 4, "4,2"},
        {"1", "2", -1, 4, "1,4"},
        {"1,2", "2", -1, 1, "2,1"}, // already chosen: moved to the end
        {"1,2", "2", 1, 1, "2,1"},
        {"", "3", 2, 5, "0,5"},  // the slot is reached with zeros, which then
                                 // collapse
        {"2", "3", 2, 2, "0,2"}, // duplicates of the padding collapse
        {"1,2", "2", 1, 2, "1,2"},
    };
    for (const SelectCase& c : cases)
    {
        setConfig("heroesCountSelectMax", c.max);
        store()->write_string("hero_current", c.stored);
        store()->hero_setActiveSlot(c.slot);
        store()->hero_select(c.index);
        EXPECT_EQ(store()->get_string("hero_current"), c.expected)
            << "stored [" << c.stored << "] slot " << c.slot << " index " << c.index;
    }
}

TEST_F(UserDataTest, HeroSelectBeyondTheSquadIsAProgrammingError)
{
    setConfig("heroesCountSelectMax", "2");
    // With a maximum of 2 the valid slots are 0 and 1. Setting slot 2 is accepted; the range is
    // checked when a hero is selected.
    store()->hero_setActiveSlot(2);
    EXPECT_FATAL(store()->hero_select(1), "_currentHeroSlot < max");
}

// The active slot is run-time state: saving does not write it, and reload sets it back to -1.
TEST_F(UserDataTest, ActiveSlotStartsUnsetOnEveryRun)
{
    EXPECT_EQ(store()->hero_getActiveSlot(), -1);
    store()->hero_setActiveSlot(1);
    ASSERT_TRUE(store()->save());
    store()->reload();
    EXPECT_EQ(store()->hero_getActiveSlot(), -1);
}

TEST_F(UserDataTest, HeroUnselectRemovesTheHero)
{
    setConfig("heroesCountSelectMin", "0");
    setConfig("heroesCountSelectMax", "3");
    store()->write_string("hero_current", "1,2,3");
    store()->hero_unselect(2);
    EXPECT_EQ(store()->get_string("hero_current"), "1,3");
    // Removing a hero who is not in the squad leaves the list as it was.
    store()->hero_unselect(7);
    EXPECT_EQ(store()->get_string("hero_current"), "1,3");
}

TEST_F(UserDataTest, HeroWriteArrayDropsLaterDuplicatesAndAnnounces)
{
    int calls = 0;
    // The callback counts in a local variable, so it is removed below before the test ends.
    store()->observerHeroesChanged().add(5, [&] { ++calls; });
    struct Case
    {
        std::vector<unsigned> list;
        const char* expected;
    };
    const Case cases[] = {{{1, 2, 1, 3, 2}, "1,2,3"}, {{}, ""}, {{4}, "4"}, {{0, 0, 0}, "0"}};
    for (const Case& c : cases)
    {
        // A known old value makes sure that even an empty list really overwrites it. This raw
        // write does not announce a change, which is why four cases end with four calls.
        store()->write_string("hero_current", "9");
        store()->hero_writeArray(c.list);
        EXPECT_EQ(store()->get_string("hero_current", "<none>"), *c.expected ? c.expected : "<none>");
        pugi::xml_node node = store()->getXmlRoot().child("hero_current");
        EXPECT_STREQ(node.attribute("value").value(), c.expected);
    }
    EXPECT_EQ(calls, 4);

    store()->hero_select(3);
    store()->hero_unselect(3);
    // Select and unselect announce one change each, on top of the four counted above.
    EXPECT_EQ(calls, 6);
    store()->observerHeroesChanged().remove(5);
    store()->hero_writeArray({1});
    EXPECT_EQ(calls, 6);
}

// --- Elapsed time -----------------------------------------------------------------------------------------

TEST_F(UserDataTest, ElapsedTimeSinceTheStoredStamp)
{
    // Without a fixed offset the stored hours and days would be compared with the time zone of the
    // machine running the test.
    eng::Clock::setUtcOffsetOverride(0);
    // The month counts from 0, so this is 10 January, and the day of the year counts from 0 as
    // well, which gives 9.
    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 0, 10, 12, 30, 15)); // day of the year 9
    struct Case
    {
        const char* stamp;
        int64_t expected;
    };
    // A stamp reads seconds-minutes-hours-day of the year. Against 15-30-12-9, "0-30-12-9" is 15
    // seconds earlier and "15-30-12-7" two days, or 172800 seconds.
    const Case cases[] = {
        {"15-30-12-9", 0},         {"0-30-12-9", 15},       {"15-29-12-9", 60}, {"15-30-11-9", 3600},
        {"15-30-12-7", 2 * 86400}, {"15-30-12-10", -86400}, // a later stamp gives a negative answer
    };
    for (const Case& c : cases)
    {
        store()->write_string("score_timer", c.stamp);
        EXPECT_EQ(getElapsedTimeFromPreviosLaunch("score_timer"), c.expected) << c.stamp;
    }
    // Without a stamp the answer is 0, the same as for a stamp taken right now.
    EXPECT_EQ(getElapsedTimeFromPreviosLaunch("no_stamp"), 0);
}

TEST_F(UserDataTest, ElapsedTimeIgnoresTheYear)
{
    eng::Clock::setUtcOffsetOverride(0);
    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 0, 1, 0, 0, 10));
    store()->write_string("score_timer", "0-0-0-364"); // 31 December of the year before
    // The stamp has no year, so day 364 is subtracted from day 0: 10 - 31449600 gives -31449590.
    // Callers have to expect a large negative answer after New Year.
    EXPECT_EQ(getElapsedTimeFromPreviosLaunch("score_timer"), 10 - 364 * 86400);
}

TEST_F(UserDataTest, MalformedStampCountsAsNone)
{
    eng::Clock::setUtcOffsetOverride(0);
    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 0, 10, 12, 30, 15));
    // Covers text without numbers, too few fields, a field that is not a number, and a number too
    // large for its field.
    for (const char* stamp : {"garbage", "1-2-3", "1-2-3-x", "99999999999-0-0-0"})
    {
        store()->write_string("score_timer", stamp);
        // A new capture for each stamp, so a message about an earlier one cannot satisfy the
        // check.
        eng::LogCapture log;
        EXPECT_EQ(getElapsedTimeFromPreviosLaunch("score_timer"), 0) << stamp;
        EXPECT_TRUE(log.contains("score_timer")) << stamp;
    }
}

// --- Starter bonus items ----------------------------------------------------------------------------------

TEST_F(UserDataTest, StarterBonusItemsAreGrantedOnce)
{
    // The starter items are read from ini/bonusitems.xml, so the resource root is pointed at the
    // test fixtures, with an empty search path to look directly beneath it.
    eng::FileUtils::getInstance()->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/userdata/");
    eng::FileUtils::getInstance()->setSearchPaths({""});
    store()->write<int>("bonusitem1", 2);

    checkDefaultBonusesItems();
    // The grant is added to the existing stock: 2 held before plus 3 from the file.
    EXPECT_EQ(store()->bonusitem_count(1), 5);
    EXPECT_EQ(store()->bonusitem_count(2), 2) << "without initcount the count is the slot number";
    EXPECT_EQ(store()->bonusitem_count(3), 0);
    // The flag works the other way round from its name: true means the grant is still due, and it
    // becomes false once the items are given.
    EXPECT_FALSE(store()->get<bool>(UserDataKey::bonusItemDefaultGetted, true));

    // The flag is now false, so a second call must leave the counts unchanged.
    checkDefaultBonusesItems();
    EXPECT_EQ(store()->bonusitem_count(1), 5);
    EXPECT_EQ(store()->bonusitem_count(2), 2);

    store()->reload();
    // The 2 written at the start was not saved either, so the count falls to 0 and not back to 2.
    EXPECT_EQ(store()->bonusitem_count(1), 0) << "the grant is not saved by itself";
}

// A grant that could not be read must not be marked as given, or the player would never receive
// it. The flag stays true, and a later call with the file in place grants the items.
TEST_F(UserDataTest, StarterBonusItemsWaitForAMissingFile)
{
    TempDir emptyRoot;
    eng::FileUtils::getInstance()->setResourceRoot(emptyRoot.dir());
    eng::FileUtils::getInstance()->setSearchPaths({""});
    {
        eng::LogCapture log;
        checkDefaultBonusesItems();
        EXPECT_TRUE(log.contains("ini/bonusitems.xml"));
    }
    EXPECT_TRUE(store()->get<bool>(UserDataKey::bonusItemDefaultGetted, true));

    eng::FileUtils::getInstance()->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/userdata/");
    checkDefaultBonusesItems();
    // No stock existed here, so the 3 is the amount from the file alone.
    EXPECT_EQ(store()->bonusitem_count(1), 3);
}

} // namespace
