// tdsim, the headless battle runner, run as a program on the battle fixture: its options, the result of each
// run, the same output for the same command, the shapes of its JSON and CSV output, and that it leaves the
// player's user data alone.

#include "support/TestSupport.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef TD_TDSIM_EXE

namespace
{

namespace fs = std::filesystem;

// The battle fixture is both the --resources root of fixtureRun and the source of the copy that
// the replay test edits. TD_FIXTURES_DIR must expand to a string literal at compile time.
std::string fixture()
{
    return std::string(TD_FIXTURES_DIR) + "/battle";
}

// What one run of the program left behind. A status of -1 means the command did not end by a
// normal exit, so it cannot be mistaken for the 0, 1 or 2 that the tests expect.
struct ToolRun
{
    int status = -1;
    std::string out;
    std::string err;
};

// Single quotes make the shell take spaces, angle brackets and dollar signs literally. The text
// must hold no single quote itself, since that would end the quoting early.
std::string quote(const std::string& text)
{
    return "'" + text + "'";
}

// Runs tdsim with the arguments (each quoted) and the extra environment, in a scratch folder.
ToolRun runTdsim(const std::vector<std::string>& args, const std::map<std::string, std::string>& env = {})
{
    testsupport::TempDir logs;
    // The env program sets the variables for the child alone, so the test process keeps its own
    // HOME and TMPDIR. Keys go in unquoted and must be plain variable names. With an empty map,
    // env simply starts the program.
    std::string cmd = "env";
    for (const auto& [key, value] : env)
        cmd += " " + key + "=" + quote(value);
    cmd += " " + quote(TD_TDSIM_EXE);
    for (const auto& arg : args)
        cmd += " " + quote(arg);
    // The two streams go to separate files, because the tests parse standard output as JSON while
    // they search standard error for messages. Reading from /dev/null gives the program an
    // immediate end of input instead of a wait on the terminal.
    cmd += " > " + quote((logs.path() / "out").string()) + " 2> " + quote((logs.path() / "err").string()) +
           " < /dev/null";
    ToolRun run;
    const int raw = std::system(cmd.c_str());
    // std::system returns a wait status, not the exit code. On Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2.
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Both files are copied into strings here, while the scratch folder still exists, so the
    // result does not depend on it after the return.
    run.out = testsupport::readFile(logs.path() / "out");
    run.err = testsupport::readFile(logs.path() / "err");
    return run;
}

// Empty lines are dropped, so "a\n\nb\n" gives two entries. Fixed indices into the result
// therefore count non-empty lines, and blank lines in the program's layout may move without
// breaking a test.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) result.push_back(line);
    return result;
}

// An empty field in the middle is kept, but one after a final separator is not: "1,,3" gives three
// fields and "1,2," gives two. A count check on a row thus also requires its last column to be
// filled.
std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator))
        fields.push_back(field);
    return fields;
}

// The JSON objects of standard output, one per line.
std::vector<rapidjson::Document> objects(const std::string& out)
{
    std::vector<rapidjson::Document> docs;
    for (const std::string& line : lines(out))
    {
        rapidjson::Document doc;
        doc.Parse(line.c_str());
        // A line that does not parse is reported and the loop goes on, so one run shows every bad
        // line. The document is still added, which keeps the size of the result equal to the
        // number of lines.
        EXPECT_FALSE(doc.HasParseError()) << line;
        EXPECT_TRUE(doc.IsObject()) << line;
        docs.push_back(std::move(doc));
    }
    return docs;
}

// The object without its wall-clock members, as text for comparison.
std::string withoutWallClock(const rapidjson::Document& doc)
{
    std::string text;
    for (auto it = doc.MemberBegin(); it != doc.MemberEnd(); ++it)
    {
        // Members are taken in document order, so a changed order counts as a difference. For
        // example {"run":1,"result":"victory","speed":9.5} becomes "run=1;result=victory;".
        const std::string name = it->name.GetString();
        if (name == "wall_seconds" || name == "speed") continue;
        text += name + "=";
        // The integer test must come before IsNumber, which is true for integers as well. Other
        // numbers are written with the six decimals of std::to_string, and a value of another
        // kind, such as an array, adds only its name.
        if (it->value.IsString())
            text += it->value.GetString();
        else if (it->value.IsBool())
            text += it->value.GetBool() ? "true" : "false";
        else if (it->value.IsInt64())
            text += std::to_string(it->value.GetInt64());
        else if (it->value.IsNumber())
            text += std::to_string(it->value.GetDouble());
        text += ";";
    }
    return text;
}

// The common options go in front and the caller's follow in their own order. The list is taken by
// value, so the insertion leaves the caller's vector unchanged and a test can reuse it.
std::vector<std::string> fixtureRun(std::vector<std::string> args)
{
    args.insert(args.begin(), {"--resources", fixture(), "--quiet"});
    return args;
}

// The folder test comes first because is_empty throws on a missing path. A folder that the program
// deleted gives false here, so the checks also catch that.
bool emptyFolder(const fs::path& path)
{
    return fs::is_directory(path) && fs::is_empty(path);
}

} // namespace

// Each row is a command line that must be refused before anything is played. The message is
// searched for as a part of standard error, so a short text such as "--mode takes" checks just the
// start of the sentence. The rows cover both "--name value" and "--name=value", values with
// trailing text such as "2x", a seed too large for 64 bits, and conflicts with --campaign on
// either side of the other option.
TEST(TdsimOptions, BadValuesGiveAUsageErrorAndExitStatus2)
{
    const struct
    {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--mode", "4"}, "--mode takes 1 (normal), 2 (hard) or 3 (survival), not [4]"},
        {{"--mode", "x"}, "--mode takes"},
        {{"--mode=0"}, "--mode takes"},
        {{"--runs", "0"}, "--runs takes a count"},
        {{"--runs"}, "--runs needs a value"},
        {{"--level", "-1"}, "--level takes a level index"},
        {{"--level", "2x"}, "--level takes a level index"},
        {{"--time-limit", "0"}, "--time-limit takes a positive number of seconds"},
        {{"--time-limit", "abc"}, "--time-limit takes"},
        {{"--seed", "1.5"}, "--seed takes a whole number"},
        {{"--seed", "99999999999999999999"}, "--seed takes a whole number"},
        {{"--lab-level", "6"}, "--lab-level takes a level from 1 to 5"},
        {{"--csv"}, "--csv needs a value"},
        {{"--json=yes"}, "--json takes no value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--campaign", "--level", "2"}, "--level does not go with --campaign"},
        {{"--lab-level", "2", "--campaign"}, "--lab-level does not go with --campaign"},
        {{"--resources", "/nonexistent/tdsim-resources"},
         "resource folder /nonexistent/tdsim-resources does not exist"},
        {{"--resources", fixture(), "--level", "7"}, "level 7 has no file ini/maps/map7.xml"},
    };
    for (const auto& c : cases)
    {
        // The joined command names the failing row in the test report, since all the rows share
        // the same assertions.
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const ToolRun run = runTdsim(c.args);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("usage: tdsim"), std::string::npos);
        // Standard output must stay empty on a refusal, so that a reader of the results does not
        // take the usage text for data.
        EXPECT_EQ(run.out, "");
    }

    // Asked for, the usage text is a result: it goes to standard output with status 0. After an
    // error it goes to standard error with status 2.
    const ToolRun help = runTdsim({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: tdsim"), std::string::npos);
    EXPECT_NE(help.out.find("--keep-lives"), std::string::npos);
}

// Builds a small resource folder in which each level has one defect, then checks the reason given.
// Status 2 means that the chosen mode does not fit the level, and status 1 means that the content
// cannot be played.
TEST(TdsimOptions, ALevelIsPlayedOnlyInTheModesItHasWavesFor)
{
    testsupport::TempDir resources;
    testsupport::writeFile(
        resources.path() / "ini/maps/map0.xml",
        R"(<level><normal startscore="100" healths="3"/><waves><wave count="1"/></waves></level>)");
    // The text stops inside a tag, so the file fails to parse before any level rule can be looked
    // at.
    testsupport::writeFile(resources.path() / "ini/maps/map1.xml", "<level><normal");
    // Levels that could only be played on defaults: no routes for the creeps, no wave, an unreadable creep.
    testsupport::writeFile(resources.path() / "ini/units/walker.xml",
                           R"(<unit unittype="creep" unitlayer="earth"/>)");
    // The tag is not closed. The unit file exists but cannot be parsed, which makes the creep
    // unreadable rather than missing.
    testsupport::writeFile(resources.path() / "ini/units/broken.xml", "<unit unittype=\"creep\"");
    // The route serves the earth layer, the one the walker creep uses. Levels 3 and 4 include it
    // so that they fail for their own defect, while level 2 leaves it out and so has no way for
    // its walker.
    const std::string route =
        R"(<routes><route name="0" type="earth"><main><p x="0" y="0"/><p x="9" y="0"/></main></route></routes>)";
    const std::string wave =
        R"(<wave count="1" defaultname="walker" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>)";
    testsupport::writeFile(resources.path() / "ini/maps/map2.xml",
                           "<level><normal healths=\"3\"/><waves>" + wave + "</waves></level>");
    testsupport::writeFile(resources.path() / "ini/maps/map3.xml",
                           "<level><normal healths=\"3\"/>" + route + "<waves/></level>");
    testsupport::writeFile(resources.path() / "ini/maps/map4.xml",
                           "<level><normal healths=\"3\"/>" + route +
                               "<waves>\n<wave><c name=\"walker\"/>\n" +
                               "<c name=\"broken\"/></wave></waves></level>");
    const struct
    {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--mode", "2"}, 2, "level 0 has no <waves_hard> section: it is not played in mode 2 (hard)"},
        {{"--mode", "3"},
         2,
         "level 0 has no <waves_survival> section: it is not played in mode 3 (survival)"},
        {{"--level", "1"}, 1, "level file ini/maps/map1.xml is not XML"},
        {{"--level", "2"},
         1,
         "level 2 is refused: ini/maps/map2.xml:1: error: creep [walker] walks on a layer that no route of "
         "the "
         "level serves (the level has no <routes>)"},
        {{"--level", "3"}, 1, "level 3 is refused: ini/maps/map3.xml:1: error: <waves> holds no wave"},
        {{"--level", "4"},
         1,
         "level 4 is refused: ini/maps/map4.xml:3: error: creep [broken]: ini/units/broken.xml cannot be "
         "read"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args{"--resources", resources.path().string(), "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runTdsim(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
    // --quiet hides progress and debug lines, never the content errors that explain a refusal.
    const ToolRun quiet = runTdsim({"--resources", resources.path().string(), "--quiet", "--level", "4"});
    // The refusal names the unit file, and this earlier message from the game gives the place and
    // the cause inside it. The last check looks for a progress line, which must be absent.
    EXPECT_NE(quiet.err.find("game: ini/units/broken.xml:1:"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find(": error: not XML"), std::string::npos) << quiet.err;
    EXPECT_EQ(quiet.err.find("game: loadLevel"), std::string::npos) << quiet.err;
}

// Covers the three possible endings and two ways to change one: held lives turn the lost hard
// battle into a victory, and a short limit stops the normal battle before it is decided.
TEST(TdsimRun, EveryRunOnTheFixtureEndsWithItsResult)
{
    const struct
    {
        std::vector<std::string> args;
        const char* result;
    } cases[] = {
        {{"--mode", "1"}, "victory"},
        {{"--mode", "2"}, "defeat"},
        {{"--mode", "3"}, "defeat"},
        // Lives held at 99999 before the start: the hard battle cannot be lost.
        {{"--mode", "2", "--keep-lives"}, "victory"},
        {{"--mode", "1", "--time-limit", "5"}, "timeout"},
    };
    for (const auto& c : cases)
    {
        // Every row has at least two arguments, so index 1 exists. The argument count tells apart
        // rows that start alike: "--mode 2" has two and "--mode 2 --keep-lives" has three.
        SCOPED_TRACE(c.args.front() + " " + c.args[1] + " " + std::to_string(c.args.size()));
        std::vector<std::string> args = fixtureRun(c.args);
        args.insert(args.end(), {"--runs", "2", "--json"});
        const ToolRun run = runTdsim(args);
        // Defeat and timeout also exit with 0. The status says that the runs were played, and the
        // outcome has to be read from the result member.
        ASSERT_EQ(run.status, 0) << run.err;
        const std::vector<rapidjson::Document> docs = objects(run.out);
        ASSERT_EQ(docs.size(), 2u);
        for (size_t i = 0; i < docs.size(); ++i)
        {
            const rapidjson::Document& d = docs[i];
            ASSERT_TRUE(d.HasMember("result") && d["result"].IsString());
            EXPECT_STREQ(d["result"].GetString(), c.result);
            // Runs are numbered from 1, and without --seed the first seed is 1 and grows by one
            // per run. Run and seed are therefore equal here: 1 and 1, then 2 and 2.
            EXPECT_EQ(d["run"].GetInt(), static_cast<int>(i) + 1);
            EXPECT_EQ(d["seed"].GetInt(), static_cast<int>(i) + 1);
            EXPECT_EQ(d["level"].GetInt(), 0);
            const int stars = d["stars"].GetInt();
            const int lives = d["lives_left"].GetInt();
            const std::string result = c.result;
            if (result == "victory")
            {
                EXPECT_GE(stars, 1);
                EXPECT_LE(stars, 3);
                EXPECT_GT(lives, 0);
                EXPECT_EQ(d["waves_finished"].GetInt(), d["waves_total"].GetInt());
            }
            else if (result == "defeat")
            {
                EXPECT_EQ(stars, 0);
                // The comparison allows a count below zero as well as exactly zero at the moment
                // of defeat.
                EXPECT_LE(lives, 0);
            }
            else
            {
                EXPECT_EQ(stars, 0);
                // The battle clock is compared with the limit, not the wall clock. With a limit of
                // 5 seconds, 4.98 to 5.02 passes.
                EXPECT_NEAR(d["battle_seconds"].GetDouble(), 5.0, 0.02);
            }
            // These checks hold for every ending. In the timeout row they mean that a tower was
            // already bought within the first five seconds of battle.
            EXPECT_GT(d["money_spent"].GetInt(), 0);
            EXPECT_GT(d["towers"].GetInt(), 0);
            EXPECT_GT(d["battle_seconds"].GetDouble(), 0.0);
            EXPECT_GT(d["wall_seconds"].GetDouble(), 0.0);
            EXPECT_EQ(std::string(d["state_hash"].GetString()).size(), 16u);
        }
        // The table and the distribution of stars (survival: of the waves reached) go to standard error
        // beside the JSON.
        const bool endless = docs[0]["endless"].GetBool();
        EXPECT_NE(run.err.find(endless ? "waves reached over 2 runs: " : "stars over 2 runs: "),
                  std::string::npos)
            << run.err;
        for (const auto& d : docs)
        {
            if (endless)
            {
                // The wave in progress when the battle ends counts as reached but not as finished,
                // so the two numbers may differ.
                EXPECT_GE(d["waves_reached"].GetInt(), d["waves_finished"].GetInt());
            }
        }
    }
}

TEST(TdsimRun, TheTableHasOneLinePerRunAndTheStarDistribution)
{
    const ToolRun run = runTdsim(fixtureRun({"--runs", "3", "--lab-level", "3"}));
    ASSERT_EQ(run.status, 0) << run.err;
    // Fifteen non-empty lines are expected. Index 2 is the table head, 3 to 5 are the runs, 6 is
    // the star distribution, 7 and 8 are the totals, 9 and 10 head the wave table, 11 to 13 are
    // the waves and 14 lists the towers. A line added to the report shifts the indices used below.
    const std::vector<std::string> out = lines(run.out);
    // Header, table head, runs, distribution, totals, share won, the per-wave table (head and one line per
    // wave) and the towers.
    ASSERT_EQ(out.size(), 2u + 1u + 3u + 2u + 1u + 2u + 3u + 1u) << run.out;
    // rfind with position 0 can match only at the start of the text, so a result of 0u means
    // "begins with". The rest of the line is left open.
    EXPECT_EQ(out[0].rfind("tdsim: level 0, mode 1 (normal), 3 runs from seed 1", 0), 0u) << out[0];
    const std::vector<std::string> head{"run",   "seed",  "result",   "stars",  "lives", "waves",
                                        "spent", "score", "battle_s", "wall_s", "speed"};
    // The head and the rows are split at white space, so column widths may change freely, but a
    // cell must not contain a space.
    std::istringstream headLine(out[2]);
    std::vector<std::string> columns;
    for (std::string word; headLine >> word;)
        columns.push_back(word);
    EXPECT_EQ(columns, head);
    int starCounts[4] = {0, 0, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        std::istringstream row(out[3 + static_cast<size_t>(i)]);
        std::vector<std::string> cells;
        for (std::string word; row >> word;)
            cells.push_back(word);
        // This stops the test before cells[5] is read from a row that is too short.
        ASSERT_EQ(cells.size(), head.size()) << out[3 + static_cast<size_t>(i)];
        EXPECT_EQ(cells[0], std::to_string(i + 1));
        EXPECT_EQ(cells[1], std::to_string(i + 1));
        EXPECT_EQ(cells[2], "victory");
        EXPECT_EQ(cells[5], "3/3");
        // The stars cell is used as an index, so it must lie between 0 and 3, the bounds of
        // starCounts.
        starCounts[std::stoi(cells[3])] += 1;
    }
    // The expected line is built from the table itself, so the two parts of the report must agree.
    // Stars of 3, 3 and 2 give "stars over 3 runs: 0: 0  1: 0  2: 1  3: 2".
    const std::string expected =
        "stars over 3 runs: 0: " + std::to_string(starCounts[0]) + "  1: " + std::to_string(starCounts[1]) +
        "  2: " + std::to_string(starCounts[2]) + "  3: " + std::to_string(starCounts[3]);
    EXPECT_EQ(out[6].rfind(expected, 0), 0u) << out[6];
    EXPECT_EQ(out[7].rfind("results: 3 victories, 0 defeats, 0 undecided;", 0), 0u) << out[7];
    EXPECT_EQ(out[8], "runs won: 3 of 3 (100%)");
    for (int wave = 1; wave <= 3; ++wave)
    {
        // The wave lines follow the two head lines at 9 and 10, so wave 1 is at index 11 and wave
        // 3 at 13. Just the first two numbers are read: the wave and how many runs it covers.
        std::istringstream row(out[10 + static_cast<size_t>(wave)]);
        int number = 0, runs = 0;
        row >> number >> runs;
        EXPECT_EQ(number, wave) << out[10 + static_cast<size_t>(wave)];
        EXPECT_EQ(runs, 3);
    }
    EXPECT_EQ(out[14].rfind("towers at the end (all runs, by kind and level): tesla L", 0), 0u) << out[14];
}

// Three seeds are played twice and compared object by object without the wall-clock members. Then
// one of the seeds is played by itself, to show that nothing carries over from the runs before it.
TEST(TdsimRun, TheSameCommandGivesTheSameResults)
{
    const std::vector<std::string> args = fixtureRun({"--mode", "3", "--runs", "3", "--json"});
    const ToolRun first = runTdsim(args);
    const ToolRun second = runTdsim(args);
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(second.status, 0) << second.err;
    const std::vector<rapidjson::Document> a = objects(first.out);
    const std::vector<rapidjson::Document> b = objects(second.out);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    // A set keeps equal hashes once, so a size of 3 proves that the three battles ended in
    // different states.
    std::set<std::string> hashes;
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(withoutWallClock(a[i]), withoutWallClock(b[i]));
        hashes.insert(a[i]["state_hash"].GetString());
    }
    // Each seed plays its own battle.
    EXPECT_EQ(hashes.size(), 3u);

    // A seed gives the same battle wherever it stands in a series.
    const ToolRun alone = runTdsim(fixtureRun({"--mode", "3", "--seed", "3", "--json"}));
    ASSERT_EQ(alone.status, 0) << alone.err;
    const std::vector<rapidjson::Document> c = objects(alone.out);
    ASSERT_EQ(c.size(), 1u);
    // The series starts at seed 1, so seed 3 is its third run, at index 2. The times are compared
    // exactly, since an identical battle must print an identical number.
    EXPECT_STREQ(c[0]["state_hash"].GetString(), a[2]["state_hash"].GetString());
    EXPECT_EQ(c[0]["waves_finished"].GetInt(), a[2]["waves_finished"].GetInt());
    EXPECT_EQ(c[0]["battle_seconds"].GetDouble(), a[2]["battle_seconds"].GetDouble());
}

// One command writes both the CSV and the JSON, so the rows of each wave can be checked against
// the totals of the very same runs.
TEST(TdsimRun, TheCsvHasOneRowPerWavePerRun)
{
    testsupport::TempDir dir;
    const std::string csv = (dir.path() / "waves.csv").string();
    const ToolRun run =
        runTdsim(fixtureRun({"--runs", "2", "--mode", "3", "--seed", "4", "--csv", csv, "--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<rapidjson::Document> docs = objects(run.out);
    ASSERT_EQ(docs.size(), 2u);
    const std::vector<std::string> rows = lines(testsupport::readFile(csv));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "run,seed,level,mode,wave,start_s,end_s,lives_start,lives_end,money_start,money_end,"
                       "money_spent,creeps_killed,score,creeps_leaked");
    // Rows are grouped by their first column, the run number. The head is skipped by starting at
    // 1, and rows keep their file order within a run, which the wave numbering check relies on.
    std::map<int, std::vector<std::vector<std::string>>> byRun;
    for (size_t i = 1; i < rows.size(); ++i)
    {
        std::vector<std::string> fields = split(rows[i], ',');
        ASSERT_EQ(fields.size(), 15u) << rows[i];
        byRun[std::stoi(fields[0])].push_back(fields);
    }
    ASSERT_EQ(byRun.size(), 2u);
    for (const auto& [runNumber, waves] : byRun)
    {
        SCOPED_TRACE(runNumber);
        // Run numbers start at 1 and the documents at 0, so run 2 is docs[1].
        const rapidjson::Document& d = docs[static_cast<size_t>(runNumber - 1)];
        // Every wave that started has its row, numbered from 1; the endless mode plays past the level's
        // waves.
        EXPECT_GE(static_cast<int>(waves.size()), d["waves_finished"].GetInt());
        EXPECT_GT(static_cast<int>(waves.size()), 3);
        int kills = 0;
        int spent = 0;
        // Starting at zero also requires that the first wave does not begin at a negative time.
        double previousEnd = 0.0;
        for (size_t w = 0; w < waves.size(); ++w)
        {
            const auto& f = waves[w];
            EXPECT_EQ(f[1], std::to_string(d["seed"].GetInt()));
            EXPECT_EQ(f[2], "0");
            EXPECT_EQ(f[3], "3");
            EXPECT_EQ(std::stoi(f[4]), static_cast<int>(w) + 1);
            const double start = std::stod(f[5]);
            const double end = std::stod(f[6]);
            // Waves must not overlap: each starts no earlier than the previous one ended. The tiny
            // allowance absorbs rounding of the numbers.
            EXPECT_GE(start, previousEnd - 1e-9);
            EXPECT_GE(end, start);
            previousEnd = end;
            spent += std::stoi(f[11]);
            kills += std::stoi(f[12]);
        }
        // The rows add up to the run, and the last one ends with the battle.
        EXPECT_NEAR(previousEnd, d["battle_seconds"].GetDouble(), 0.001);
        // Money spent and creeps killed are amounts per wave, so they are summed. The score column
        // is a running total, so its last row alone must equal the score of the run.
        EXPECT_EQ(spent, d["money_spent"].GetInt());
        EXPECT_EQ(kills, d["creeps_killed"].GetInt());
        EXPECT_EQ(std::stoi(waves.back()[13]), d["score"].GetInt());
    }
}

// Points every folder variable at an empty sandbox, so that a stray file shows up there. Three
// runs follow: without a profile, with a profile read from disk, and with the same laboratory
// level given as an option.
TEST(TdsimRun, ThePlayersUserDataIsLeftAlone)
{
    testsupport::TempDir sandbox;
    const fs::path home = sandbox.path() / "home";
    const fs::path xdg = sandbox.path() / "xdg";
    const fs::path tmp = sandbox.path() / "tmp";
    for (const auto& p : {home, xdg, tmp})
        fs::create_directories(p);
    const std::map<std::string, std::string> env{
        {"HOME", home.string()}, {"XDG_DATA_HOME", xdg.string()}, {"TMPDIR", tmp.string()}};

    // Without --writable: a temporary folder, gone at the end; nothing under the home folders.
    const ToolRun temporary = runTdsim(fixtureRun({"--runs", "2", "--json"}), env);
    ASSERT_EQ(temporary.status, 0) << temporary.err;
    EXPECT_TRUE(emptyFolder(home));
    EXPECT_TRUE(emptyFolder(xdg));
    // An empty folder here shows that the program removed its temporary profile. The scratch
    // folder of runTdsim does not disturb this, because the test process creates it and does not
    // see the changed TMPDIR.
    EXPECT_TRUE(emptyFolder(tmp));

    // With --writable the runs start from the profile found there (towers raised in the laboratory, so they
    // are upgraded in battle and more is spent), and the profile is not written.
    const fs::path writable = sandbox.path() / "profile";
    fs::create_directories(writable);
    const std::string profile =
        "<?xml version=\"1.0\"?>\n<root>\n\t<tower_upgrade_leveltesla value=\"3\" />\n</root>\n";
    testsupport::writeFile(writable / "xmlfile_pugi.xml", profile);
    const ToolRun told =
        runTdsim(fixtureRun({"--runs", "2", "--json", "--writable", writable.string()}), env);
    ASSERT_EQ(told.status, 0) << told.err;
    // The whole text is compared, so even a rewrite with the same values but other spacing would
    // fail.
    EXPECT_EQ(testsupport::readFile(writable / "xmlfile_pugi.xml"), profile);
    EXPECT_EQ(fs::directory_iterator(writable)->path().filename(), "xmlfile_pugi.xml");
    // The default-constructed iterator is the end marker, so the distance is the number of
    // entries. Together with the name check, this proves that no second file was added.
    EXPECT_EQ(std::distance(fs::directory_iterator(writable), fs::directory_iterator()), 1);
    EXPECT_TRUE(emptyFolder(home));
    EXPECT_TRUE(emptyFolder(xdg));
    EXPECT_TRUE(emptyFolder(tmp));
    const std::vector<rapidjson::Document> fresh = objects(temporary.out);
    const std::vector<rapidjson::Document> raised = objects(told.out);
    ASSERT_EQ(fresh.size(), 2u);
    ASSERT_EQ(raised.size(), 2u);
    // Both commands use seeds 1 and 2, so the runs at one index differ just in the profile, and
    // the extra spending comes from the raised tower.
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_GT(raised[i]["money_spent"].GetInt(), fresh[i]["money_spent"].GetInt());

    // The same as the laboratory level given on the command line.
    const ToolRun given = runTdsim(fixtureRun({"--runs", "2", "--json", "--lab-level", "3"}), env);
    ASSERT_EQ(given.status, 0) << given.err;
    const std::vector<rapidjson::Document> same = objects(given.out);
    ASSERT_EQ(same.size(), 2u);
    for (size_t i = 0; i < same.size(); ++i)
        EXPECT_EQ(withoutWallClock(same[i]), withoutWallClock(raised[i]));
}

// A recorded run replays without the auto player to the run's own state hash; a replay of changed content,
// of another version or cut short is refused with the reason.
TEST(TdsimReplay, ARecordedRunReplaysToItsStateHashAndOtherContentIsRefused)
{
    testsupport::TempDir dir;
    // A copy is used because the test later changes towers.xml. The shared fixture must stay as it
    // is for the other tests.
    const fs::path content = dir.path() / "content";
    fs::copy(fixture(), content, fs::copy_options::recursive);
    for (const char* mode : {"1", "3"})
    {
        SCOPED_TRACE(std::string("mode ") + mode);
        const std::string file = (dir.path() / (std::string("run") + mode + ".jsonl")).string();
        const ToolRun recorded = runTdsim({"--resources", content.string(), "--quiet", "--mode", mode,
                                           "--seed", "5", "--time-limit", "120", "--json", "--record", file});
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        const std::vector<rapidjson::Document> runs = objects(recorded.out);
        ASSERT_EQ(runs.size(), 1u);
        const std::string text = testsupport::readFile(file);
        // The replay starts with its type and version in this order, so the check depends on the
        // order of the members as well as on their values.
        EXPECT_EQ(text.rfind("{\"type\":\"replay\",\"version\":1,", 0), 0u) << text.substr(0, 200);
        EXPECT_NE(text.find("\"type\":\"build\""), std::string::npos);
        EXPECT_NE(text.find("\"name\":\"ini/towers.xml\""), std::string::npos);

        // No mode, level, seed or time limit is passed, so everything the battle needs has to come
        // from the replay file and the content folder.
        const ToolRun played = runTdsim({"--resources", content.string(), "--quiet", "--replay", file});
        ASSERT_EQ(played.status, 0) << played.err;
        EXPECT_NE(played.out.find(std::string("final state hash ") + runs[0]["state_hash"].GetString()),
                  std::string::npos)
            << played.out;
    }

    // The recording of the normal mode, which has just replayed correctly, is the base for the
    // damaged copies, so each refusal comes from the one change made to it.
    const std::string file = (dir.path() / "run1.jsonl").string();
    const std::string original = testsupport::readFile(file);
    struct Case
    {
        const char* what;
        std::string replay;
        const char* message;
    };
    std::string otherVersion = original;
    // The searched text is 11 characters long, quotes and colon included, and find returns its
    // first occurrence, the one in the opening line.
    otherVersion.replace(otherVersion.find("\"version\":1"), 11, "\"version\":7");
    const std::vector<Case> cases = {
        {"another version", otherVersion, "version 7; this build plays version 1"},
        {"cut short", original.substr(0, original.find("\"type\":\"end\"") - 1), "no end line"},
        {"not a replay", "{\"type\":\"run\"}\n", "not a replay"},
    };
    // The same file is overwritten for each case. Status 1 marks a replay that cannot be played,
    // as opposed to the 2 of a wrong command line.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path bad = dir.path() / "bad.jsonl";
        testsupport::writeFile(bad, c.replay);
        const ToolRun refused =
            runTdsim({"--resources", content.string(), "--quiet", "--replay", bad.string()});
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.err.find(c.message), std::string::npos) << refused.err;
    }

    // The tower table changes: the replay names it and does not play.
    const fs::path towers = content / "ini" / "towers.xml";
    // An XML comment at the end changes no tower value, yet the replay must be refused. The
    // comparison is therefore on the content of the file, not on the numbers read from it.
    testsupport::writeFile(towers, testsupport::readFile(towers) + "<!-- retuned -->\n");
    const ToolRun refused = runTdsim({"--resources", content.string(), "--quiet", "--replay", file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("recorded against other content: ini/towers.xml differs"), std::string::npos)
        << refused.err;
    // The refusal must come before the battle is played, so no final hash may be printed.
    EXPECT_EQ(refused.out.find("final state hash"), std::string::npos);
}

// The whole shipped campaign from a fresh profile: one object per battle, in order, whose gold, stars and
// passed levels add up from one battle to the next; the campaign ends with every level passed, and the
// same command plays the same campaign.
TEST(TdsimCampaign, TheShippedCampaignIsPlayedThroughWithItsPricesRewardsAndLaboratory)
{
    // No --resources is given, so the program uses its default content. The seed also names the
    // campaign in the closing message, which reads "campaign 3".
    const std::vector<std::string> args = {"--campaign", "--seed", "3", "--json", "--quiet"};
    const ToolRun run = runTdsim(args);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<rapidjson::Document> battles = objects(run.out);
    ASSERT_GE(battles.size(), 5u);
    // The gold before the first battle, from which the test keeps its own balance. Winning 40 and
    // then spending 60 would leave 80, and the program must report the same.
    int gold = 100;
    int passed = 0;
    int stars = 0;
    // Levels count from 0, so this is both the index of the first level not yet won and the number
    // of levels passed.
    int expectedLevel = 0;
    int spent = 0;
    for (size_t i = 0; i < battles.size(); ++i)
    {
        const rapidjson::Document& b = battles[i];
        SCOPED_TRACE(i);
        // Presence and type are checked first, because reading a missing member or asking a string
        // for an integer trips an assertion inside rapidjson.
        for (const char* member :
             {"level", "stars", "gold_won", "gold_spent", "gold", "passed", "stars_total"})
            ASSERT_TRUE(b.HasMember(member) && b[member].IsInt()) << member;
        ASSERT_TRUE(b.HasMember("result") && b["result"].IsString());
        ASSERT_TRUE(b.HasMember("lab") && b["lab"].IsArray());
        const std::string result = b["result"].GetString();
        EXPECT_EQ(b["battle"].GetInt(), static_cast<int>(i) + 1);
        // Every start costs the level's fuel.
        EXPECT_STREQ(b["price_currency"].GetString(), "fuel");
        EXPECT_GE(b["price"].GetInt(), 1);
        // A level is played until it is won; a replay for stars goes back to an earlier one.
        EXPECT_LE(b["level"].GetInt(), expectedLevel);
        if (result == "victory")
        {
            EXPECT_GE(b["stars"].GetInt(), 1);
            EXPECT_GT(b["gold_won"].GetInt(), 0);
            // Only a win on the furthest open level moves the campaign on. With expectedLevel at
            // 2, a win on level 2 makes it 3, while a repeated win on level 0 leaves it at 2.
            if (b["level"].GetInt() == expectedLevel) ++expectedLevel;
        }
        else
        {
            EXPECT_EQ(result, "defeat");
            EXPECT_EQ(b["stars"].GetInt(), 0);
            EXPECT_EQ(b["gold_won"].GetInt(), 0);
        }
        gold += b["gold_won"].GetInt() - b["gold_spent"].GetInt();
        EXPECT_EQ(b["gold"].GetInt(), gold) << "the gold adds up";
        EXPECT_GE(b["gold"].GetInt(), 0);
        // Comparing the two conditions checks both directions: spending needs an entry in the lab
        // list, and an entry needs spending.
        EXPECT_EQ(b["gold_spent"].GetInt() > 0, b["lab"].Size() > 0) << "gold goes to the laboratory only";
        spent += b["gold_spent"].GetInt();
        EXPECT_EQ(b["passed"].GetInt(), expectedLevel);
        EXPECT_GE(b["passed"].GetInt(), passed);
        // A replay of an earlier level may add stars but must not lower the total, even when it
        // goes worse than before.
        EXPECT_GE(b["stars_total"].GetInt(), stars);
        passed = b["passed"].GetInt();
        stars = b["stars_total"].GetInt();
    }
    EXPECT_EQ(passed, 5) << "the campaign is finished";
    EXPECT_GT(spent, 0) << "the laboratory was used";
    // The closing message is written to standard error and must appear in spite of --quiet.
    EXPECT_NE(run.err.find("campaign 3: finished: 5 of 5 levels passed"), std::string::npos) << run.err;

    const ToolRun again = runTdsim(args);
    ASSERT_EQ(again.status, 0);
    // Each campaign is joined into one text, so a missing, added or reordered battle shows up as
    // well as a changed value.
    std::string first;
    std::string second;
    for (const auto& doc : battles)
        first += withoutWallClock(doc) + "\n";
    for (const auto& doc : objects(again.out))
        second += withoutWallClock(doc) + "\n";
    EXPECT_EQ(first, second);
}

#else

// Without the program's path the tests above are not compiled. This one takes their place and is
// reported as skipped, so their absence stays visible in the results.
TEST(TdsimRun, NeedsTheTool)
{
    GTEST_SKIP() << "tdsim is not built in this configuration";
}

#endif
