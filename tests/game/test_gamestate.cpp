/*
 * Checks how a game state is written to a JSON file through a coder and read back, including
 * missing, damaged and blocked files. Each test runs in a fixture that points the shared file
 * helper at a temporary directory and pins the shared clock, so file contents and times can be
 * compared exactly. Most tests build a state the way a launch does, change or save it, then launch
 * a second one to see what reached the disk. A small record type with one field per value kind
 * exercises the coder apart from the game state, and the last test covers the registry that turns
 * a type name into an object.
 */
#include "TowerDefenseBase/utilities/EncodableObject.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "TowerDefenseBase/utilities/StateCoder.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

namespace
{

// 2024-03-10 12:00:00 UTC.
constexpr std::time_t kNow = 1710072000;

// Every value kind the coder writes.
class Record : public EncodableObject
{
public:
    static constexpr const char* kName = "TestRecord";

    // The call order here sets the order of the properties in the file. The keys must match those
    // in initWithCoder, because values are found again by key and a missing one decodes to a
    // default such as 0.
    void encodeWithCoder(StateCoder& c) override
    {
        c.encodeIntForKey(number, "number");
        c.encodeDoubleForKey(ratio, "ratio");
        c.encodeStringForKey(text, "text");
        c.encodeBoolForKey(flag, "flag");
        c.encodeVectorOfCharsForKey(chars, "chars");
        c.encodeVectorOfIntsForKey(ints, "ints");
        // Doubles go in as a pointer and a count, unlike the other lists, which are passed as
        // whole vectors.
        c.encodeDoubleArrayForKey(doubles.data(), doubles.size(), "doubles");
        c.encodeVectorOfStringsForKey(strings, "strings");
    }
    void initWithCoder(StateCoder& c) override
    {
        number = c.decodeIntForKey("number");
        ratio = c.decodeDoubleForKey("ratio");
        text = c.decodeStringForKey("text");
        flag = c.decodeBoolForKey("flag");
        chars = c.decodeCharArrayForKey("chars");
        ints = c.decodeIntArrayForKey("ints");
        doubles = c.decodeDoubleArrayForKey("doubles");
        strings = c.decodeVectorOfStringsForKey("strings");
        // Asks the coder for the length separately, so the round trip can compare it with the
        // number of decoded ints.
        intsLength = c.getArrayLengthByKey("ints");
    }

    int number = 0;
    double ratio = 0.0;
    std::string text;
    bool flag = false;
    std::vector<char> chars;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    size_t intsLength = 0;
};

// The lambda registers the type while this constant is initialised, ahead of the tests. The
// "another registered type" case needs that: an unregistered TestRecord would be reported as an
// unknown type instead of as a wrong one.
const bool kRecordBooked = []
{
    registerEncodableObject(Record::kName, [] { return std::make_unique<Record>(); });
    return true;
}();

// Redirects two pieces of process-wide state, the writable path and the clock, and puts both back
// after each test.
class GameStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)kRecordBooked;
        auto* files = eng::FileUtils::getInstance();
        // Must be read before the path is replaced, or TearDown would have nothing to restore.
        _savedWritable = files->getWritablePath();
        files->setWritablePath(_dir.dir());
        // With a zero offset the day of the month does not depend on the time zone of the machine,
        // which the advert test relies on.
        eng::Clock::setUtcOffsetOverride(0);
        eng::Clock::setNowOverride(kNow);
    }
    void TearDown() override
    {
        eng::FileUtils::getInstance()->setWritablePath(_savedWritable);
        eng::Clock::reset();
    }

    fs::path file() const { return _dir.path() / GameState::kFileName; }

    // A state read as a fresh launch reads it.
    static std::unique_ptr<GameState> launch()
    {
        // Construction alone does not stand for a launch here; reload() is what brings in the
        // saved file.
        auto state = std::make_unique<GameState>();
        state->reload();
        return state;
    }

    // The layout a fresh state of kNow is saved in.
    static std::string freshFile(int ads = 0, int lastTime = static_cast<int>(kNow), int installed = 0,
                                 int check = 0, int first = 1)
    {
        // Compared with the file as a whole string, so property order and the lack of spaces
        // matter. Bools are written as 0 or 1. Note that the check value is written before the
        // installed value, although the parameters come the other way round.
        return "{\"object_type_name\":\"GameState\",\"key\":\"Root\",\"ref\":\"-1\",\"unique_objects\":[],"
               "\"properties\":[{\"type\":\"int\",\"key\":\"m_count_watch_ads\",\"value\":[" +
               std::to_string(ads) + "]},{\"type\":\"int\",\"key\":\"m_last_time\",\"value\":[" +
               std::to_string(lastTime) +
               "]},{\"type\":\"bool\",\"key\":\"is_check_previous_installed\",\"value\":[" +
               std::to_string(check) + "]},{\"type\":\"bool\",\"key\":\"is_first_start\",\"value\":[" +
               std::to_string(first) +
               "]},{\"type\":\"bool\",\"key\":\"is_pebble_goblins_instelled\",\"value\":[" +
               std::to_string(installed) + "]}]}";
    }

    testsupport::TempDir _dir;

private:
    std::string _savedWritable;
};

} // namespace

TEST_F(GameStateTest, FreshInstallWritesNothingUntilTheFirstSaveThenTheKnownLayout)
{
    auto state = launch();
    EXPECT_EQ(state->getCountWatchAds(), 0);
    EXPECT_EQ(state->getLastTime(), static_cast<int>(kNow));
    EXPECT_FALSE(state->getIsPebbleGoblinsInstelled());
    EXPECT_FALSE(state->getIsCheckInstallPreviousVersion());
    EXPECT_TRUE(state->getIsFirstStart());
    // Reading a missing file gives defaults without creating one; the file appears with the first
    // save.
    EXPECT_FALSE(fs::exists(file()));

    ASSERT_TRUE(state->save());
    EXPECT_EQ(readFile(file()), freshFile());

    // Clears the first-start flag, which is the one value that differs between the two saves: the
    // last argument of freshFile goes from 1 to 0.
    state->firstStart();
    ASSERT_TRUE(state->saveData());
    EXPECT_EQ(readFile(file()), freshFile(0, static_cast<int>(kNow), 0, 0, 0));
    EXPECT_EQ(readFile(file().string() + ".bak"), freshFile()) << "the previous file is kept";
}

TEST_F(GameStateTest, ValuesSurviveARestart)
{
    auto state = launch();
    state->incrementCountWatchAds();
    state->incrementCountWatchAds();
    state->setIsPebbleGoblinsInstelled(true);
    state->setIsCheckInstallPreviousVersion(true);
    state->firstStart();
    ASSERT_TRUE(state->save());

    // Moves the clock by an hour so that a stored time can be told from a newly taken one.
    eng::Clock::advanceNow(3600);
    auto again = launch();
    EXPECT_EQ(again->getCountWatchAds(), 2);
    EXPECT_EQ(again->getLastTime(), static_cast<int>(kNow)) << "the last time is set at a fresh start only";
    EXPECT_TRUE(again->getIsPebbleGoblinsInstelled());
    EXPECT_TRUE(again->getIsCheckInstallPreviousVersion());
    EXPECT_FALSE(again->getIsFirstStart());

    // No save follows, so the reset itself has to reach the disk for the next launch to start
    // fresh. That launch then takes the current time, kNow + 3600.
    again->resetValues();
    auto fresh = launch();
    EXPECT_EQ(fresh->getCountWatchAds(), 0);
    EXPECT_TRUE(fresh->getIsFirstStart());
    EXPECT_EQ(fresh->getLastTime(), static_cast<int>(kNow + 3600));
}

TEST_F(GameStateTest, FileWithoutTheFirstStartEntryReadsAsFirstStart)
{
    // The stored time equals the pinned clock, so the day is the same and the count of 1 is kept.
    // Another day of the month would clear it and hide whether it was read.
    writeFile(file(),
              "{\"object_type_name\":\"GameState\",\"key\":\"Root\",\"ref\":\"-1\",\"unique_objects\":[],"
              "\"properties\":[{\"type\":\"int\",\"key\":\"m_count_watch_ads\",\"value\":[1]},"
              "{\"type\":\"int\",\"key\":\"m_last_time\",\"value\":[1710072000]}]}");
    auto state = launch();
    EXPECT_TRUE(state->getIsFirstStart());
    EXPECT_EQ(state->getCountWatchAds(), 1);
}

TEST_F(GameStateTest, WatchedAdvertsStartAgainOnAnotherDayOfTheMonth)
{
    // First start on the 3rd of March with two adverts watched.
    const std::time_t third = eng::Clock::makeTime(2024, 2, 3, 10);
    // Months count from zero in makeTime, so 2 is March and 3 is April. The stored day is the 3rd,
    // with a count of 2.
    writeFile(file(), freshFile(2, static_cast<int>(third), 0, 0, 0));

    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 2, 3, 23));
    EXPECT_EQ(launch()->getCountWatchAds(), 2) << "same day";
    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 3, 3, 9));
    EXPECT_EQ(launch()->getCountWatchAds(), 2) << "the 3rd of a later month counts as the same day";
    // Day 5 against the stored day 3 differs, so the count of 2 drops to 0.
    eng::Clock::setNowOverride(eng::Clock::makeTime(2024, 2, 5, 9));
    EXPECT_EQ(launch()->getCountWatchAds(), 0);
}

// One bad value rejects the whole state: after each case all the checked fields hold their fresh
// defaults, with no mix of read and default values.
TEST_F(GameStateTest, DamagedFilesStartFreshWithALogLineAndNeverStop)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // A part of the expected log line, not the whole of it.
        const char* logged;
    };
    // Stops inside the open property list, so each case that uses it adds one property and then
    // closes with "]}".
    const std::string head =
        "{\"object_type_name\":\"GameState\",\"key\":\"Root\",\"ref\":\"-1\",\"unique_objects\":[],"
        "\"properties\":[";
    // Cutting at 80 characters ends the text inside the "properties" key, just after "pro". The
    // trailing-bytes case holds a complete state with a count of 3 before the extra brace, so a
    // reader that stopped at the first complete object would show 3 instead of 0. The 200000
    // nested brackets check that depth alone does not bring the reader down.
    const Case cases[] = {
        {"empty", "", "there are parse errors"},
        {"truncated", freshFile(3).substr(0, 80), "there are parse errors"},
        {"not json", "r2d2", "there are parse errors"},
        {"trailing bytes", freshFile(3) + "}", "there are parse errors"},
        {"list at the top", "[1,2,3]", "no JSON object"},
        {"deep nesting", std::string(200000, '[') + std::string(200000, ']'), "no JSON object"},
        {"no type name", "{\"properties\":[]}", "\"object_type_name\" is missing"},
        {"properties no list", "{\"object_type_name\":\"GameState\",\"properties\":{}}",
         "\"properties\" is missing"},
        {"int holds a string", head + "{\"type\":\"int\",\"key\":\"m_count_watch_ads\",\"value\":[\"x\"]}]}",
         "[m_count_watch_ads] holds a value that is no int"},
        {"int beyond the int range",
         head + "{\"type\":\"int\",\"key\":\"m_last_time\",\"value\":[99999999999]}]}",
         "[m_last_time] holds a value that is no int"},
        {"bool holds a text", head + "{\"type\":\"bool\",\"key\":\"is_first_start\",\"value\":[\"yes\"]}]}",
         "holds a value that is no bool"},
        {"empty value list", head + "{\"type\":\"int\",\"key\":\"m_count_watch_ads\",\"value\":[]}]}",
         "has an empty \"value\" list"},
        {"value no list", head + "{\"type\":\"int\",\"key\":\"m_count_watch_ads\",\"value\":3}]}",
         "has no \"value\" list"},
        {"key no string", head + "{\"type\":\"int\",\"key\":7,\"value\":[3]}]}", "has no string \"key\""},
        {"property no object", head + "7]}", "a property is no JSON object"},
        {"unknown kind", head + "{\"type\":\"float\",\"key\":\"x\",\"value\":[1]}]}",
         "the unknown type [float]"},
        {"nested object",
         head + "{\"object_type_name\":\"GameState\",\"key\":\"x\",\"ref\":\"1\",\"properties\":[]}]}",
         "nested objects are not supported"},
        {"object list", head + "{\"type\":\"vector_objects\",\"key\":\"x\",\"value\":[]}]}",
         "object lists are not supported"},
        {"shared objects",
         "{\"object_type_name\":\"GameState\",\"unique_objects\":[{\"object_type_name\":\"GameState\"}],"
         "\"properties\":[]}",
         "shared objects are not supported"},
        {"unknown type name", "{\"object_type_name\":\"Spaceship\",\"properties\":[]}",
         "holds an object of the unknown type [Spaceship]"},
        {"another registered type", "{\"object_type_name\":\"TestRecord\",\"properties\":[]}",
         "holds a [TestRecord], not a [GameState]"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Written directly instead of through save(), which is the step that leaves a .bak file,
        // so the case gets no good backup to fall back on.
        writeFile(file(), c.bytes);
        // Created anew for each case and before the launch, so a line logged by an earlier case
        // cannot satisfy this one.
        eng::LogCapture log;
        auto state = launch();
        EXPECT_TRUE(log.contains(c.logged));
        // The second alternative serves the type-name cases, whose messages begin with "holds an
        // object" or "holds a [TestRecord]".
        EXPECT_TRUE(log.contains("is not a saved state") || log.contains("holds a"));
        EXPECT_EQ(state->getCountWatchAds(), 0);
        EXPECT_TRUE(state->getIsFirstStart());
        EXPECT_EQ(state->getLastTime(), static_cast<int>(kNow));
    }
}

TEST_F(GameStateTest, DamagedFileWithAGoodBackupKeepsTheState)
{
    auto state = launch();
    state->incrementCountWatchAds();
    // A cleared flag and a count of 1 both differ from the fresh defaults, so the checks below can
    // tell a restored state from a new one.
    state->firstStart();
    ASSERT_TRUE(state->save());
    ASSERT_TRUE(state->save()); // the backup now holds the same good state
    writeFile(file(), "{\"object_type_name\":\"GameSt");

    eng::LogCapture log;
    auto again = launch();
    EXPECT_TRUE(log.contains("its backup was read instead"));
    EXPECT_FALSE(again->getIsFirstStart());
    EXPECT_EQ(again->getCountWatchAds(), 1);
}

TEST_F(GameStateTest, FailedSaveLeavesThePreviousFileAsItWas)
{
    auto state = launch();
    ASSERT_TRUE(state->save());
    const std::string before = readFile(file());

    // The temporary file cannot be made: nothing replaces the file.
    fs::create_directory(file().string() + ".tmp");
    // These changes live in memory only while saving is blocked; the launch further down must
    // still see the old file, where the first-start flag is set.
    state->firstStart();
    state->incrementCountWatchAds();
    {
        eng::LogCapture log;
        // A directory already holds the name of the temporary file, so it cannot be opened for
        // writing and save() reports false.
        EXPECT_FALSE(state->save());
        EXPECT_TRUE(log.contains("StateCoder: cannot save"));
    }
    EXPECT_EQ(readFile(file()), before);
    EXPECT_TRUE(launch()->getIsFirstStart());
    // The directory is empty, so remove() can delete it. The same state object then saves again,
    // which shows that the failed attempt did not lose its changes.
    fs::remove(file().string() + ".tmp");
    EXPECT_TRUE(state->save());
    EXPECT_FALSE(launch()->getIsFirstStart());
}

TEST_F(GameStateTest, CoderRoundTripsEveryKindAndWritesValidJsonForAnyText)
{
    Record record;
    // The record is built directly and not by allocWithString, so its type name has to be set by
    // hand before saving.
    record.setObjectNameId(Record::kName);
    record.number = -42;
    record.ratio = 0.25;
    // Mixes characters that JSON requires to be escaped, among them a control character, with a
    // non-ASCII letter.
    record.text = "quote \" backslash \\ new\nline tab\t bell\x07 ü";
    record.flag = true;
    record.chars = {'a', '"', 'z'};
    record.ints = {1, -2, 3};
    // JSON has no notation for NaN or infinity; both are written as 0.000000 and so come back as
    // 0.0, not as they were.
    record.doubles = {1.5, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    record.strings = {"one", "", "th\"ree"};

    StateCoder writer;
    ASSERT_TRUE(writer.saveObjectToFile("record.json", record));
    EXPECT_FALSE(record.isSaved()) << "the saved mark is cleared after writing";
    const std::string text = readFile(_dir.path() / "record.json");
    // Doubles are written with six decimals. 0.25 and 1.5 survive that exactly, which is why the
    // checks below may compare with plain equality; a value needing more decimals would come back
    // rounded.
    EXPECT_NE(text.find("{\"type\":\"double\",\"key\":\"ratio\",\"value\":[0.250000]}"), std::string::npos);
    EXPECT_NE(text.find("\"value\":[1.500000,0.000000,0.000000]"), std::string::npos) << "no NaN in JSON";

    Record back;
    back.setObjectNameId(Record::kName);
    StateCoder reader;
    ASSERT_TRUE(reader.readObjectFromFile("record.json", back));
    EXPECT_EQ(back.number, -42);
    EXPECT_EQ(back.ratio, 0.25);
    EXPECT_EQ(back.text, record.text);
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.chars, record.chars);
    EXPECT_EQ(back.ints, record.ints);
    EXPECT_EQ(back.intsLength, 3u);
    EXPECT_EQ(back.doubles, (std::vector<double>{1.5, 0.0, 0.0}));
    EXPECT_EQ(back.strings, record.strings);
    EXPECT_TRUE(reader.containsValueForKey("strings"));
    EXPECT_FALSE(reader.containsValueForKey("missing"));
    // An absent int decodes to 0, the same as a stored 0, so containsValueForKey is the way to
    // tell them apart.
    EXPECT_EQ(reader.decodeIntForKey("missing"), 0);
    EXPECT_EQ(reader.decodeStringForKey("number"), "") << "a key of another kind holds no string";
}

TEST_F(GameStateTest, FirstValueEncodedUnderAKeyStays)
{
    // No file is involved: the coder decodes straight from what was encoded into it. A repeated
    // key is ignored, so 1 stays and 2 is dropped.
    StateCoder coder;
    coder.encodeIntForKey(1, "k");
    coder.encodeIntForKey(2, "k");
    coder.encodeStringForKey("a", "s");
    coder.encodeStringForKey("b", "s");
    EXPECT_EQ(coder.decodeIntForKey("k"), 1);
    EXPECT_EQ(coder.decodeStringForKey("s"), "a");
}

TEST_F(GameStateTest, RegistryCreatesBookedTypesAndRefusesOthers)
{
    std::unique_ptr<EncodableObject> state = allocWithString(GameState::kTypeName);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(dynamic_cast<GameState*>(state.get()), nullptr);
    // The registry gives the new object its type name, so callers need not set it as the record
    // test does.
    EXPECT_EQ(state->getObjectNameId(), "GameState");

    eng::LogCapture log;
    // An unregistered name yields a null pointer and a log line, so callers have to check the
    // result before using it.
    EXPECT_EQ(allocWithString("Spaceship"), nullptr);
    EXPECT_TRUE(log.contains("unknown object type [Spaceship]"));
}
