// The content checker on a small valid resource root, and on copies of it broken the way authors break
// content: each fault must be named with its file, line and message.

#include "Checker.h"

#include "engine/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace
{

// The shared fixture is read in place or copied, and the edits go to the copy, so the tests do not
// depend on their order.
const fs::path kGood = fs::path(TD_FIXTURES_DIR) / "tdcheck" / "good";

// One row of the fault table: an edit to the valid root, then the diagnostic it must produce. The
// first four strings and the optional second pair drive copyWith(); reportedFile, line, severity
// and message are compared with what the checker reports.
struct Break
{
    // Also the source of the gtest name and the key for two special cases in the test body, so
    // renaming a row can mean changing it there too.
    const char* name;
    const char* file;
    // Replaces the first `from` with `to`; an empty `from` replaces the whole file.
    const char* from;
    const char* to;
    // Can differ from `file`: raising maxlevel in ini/units/gun1.xml is reported in
    // ini/towers.xml, where the tower is listed. An empty string accepts any file.
    const char* reportedFile;
    // 0 accepts any line, for faults that concern a whole file or whose line does not matter to
    // the row.
    int line;
    tdcheck::Severity severity;
    // A part of the expected message, not the whole of it; an empty string accepts any message.
    const char* message;
    // A second edit of the same file, when one is not enough.
    const char* from2 = nullptr;
    // Must be given whenever from2 is, since copyWith() hands it to std::string::replace(), which
    // cannot take a null pointer. To delete the text, pass an empty string.
    const char* to2 = nullptr;
};

// Lists what the checker reported, one formatted diagnostic a line, as the explanation printed
// with a failed expectation.
std::string describe(const tdcheck::Checker& checker)
{
    std::string text;
    for (const auto& d : checker.diagnostics())
        text += checker.format(d) + "\n";
    return text;
}

// Gives each test its own copy of the valid root. gtest builds a new fixture object for each test,
// so `root` starts empty and is deleted with the object.
class TdcheckTest : public ::testing::Test
{
protected:
    // The file utilities are one object for the whole process. They are reset while `root` still
    // exists, because TearDown() runs before the fixture's members are destroyed, and the next
    // test then starts without this one's paths.
    void TearDown() override { eng::FileUtils::getInstance()->resetForTests(); }

    // A copy of the valid root with one edit.
    void copyWith(const Break& b)
    {
        // The target folder already exists, made by TempDir, so the contents of the valid root
        // land directly in it.
        fs::copy(kGood, root.path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const fs::path file = root.path() / b.file;
        // A missing file counts as empty text. Together with an empty `from`, a row could
        // therefore add a file the valid root does not have.
        std::string text = fs::exists(file) ? testsupport::readFile(file) : std::string();
        // Handled apart because searching for an empty string succeeds at position 0, and the
        // replacement would then be inserted in front of the old content instead of taking its
        // place.
        if (std::string(b.from).empty())
            text = b.to;
        else
        {
            const size_t at = text.find(b.from);
            // If the fixture changes and the text is gone, the row fails here and names the text
            // it looked for, instead of checking a root that was never broken.
            ASSERT_NE(at, std::string::npos) << b.name << ": " << b.from;
            // Just the first occurrence changes, so `from` has to be long enough for its first
            // match to be the intended one.
            text.replace(at, std::strlen(b.from), b.to);
        }
        if (b.from2)
        {
            // Searches the text as the first edit left it, so that edit must not remove or
            // duplicate what this one looks for. For example, <routes> becomes <roads> first and
            // </routes> becomes </roads> here, which keeps the XML well formed.
            const size_t at = text.find(b.from2);
            ASSERT_NE(at, std::string::npos) << b.name << ": " << b.from2;
            text.replace(at, std::strlen(b.from2), b.to2);
        }
        // Goes through the helper because it also drops the engine's cached lookups, so the
        // checker sees the edited file.
        testsupport::writeFile(file, text);
    }

    // Deleted with all its contents when the fixture goes, whether the test passed or not.
    testsupport::TempDir root;
};

TEST_F(TdcheckTest, TheValidRootHasNoFault)
{
    tdcheck::Checker checker({kGood.string(), {}});
    EXPECT_EQ(checker.run(), 0);
    // A return value of 0 speaks for errors; the valid root must not produce warnings either, so
    // the list itself has to be empty.
    EXPECT_TRUE(checker.diagnostics().empty()) << describe(checker);
}

using tdcheck::Severity;
const Break kBreaks[] = {
    {"an unclosed tag", "ini/units/soldier.xml", "</children>", "", "ini/units/soldier.xml", 17,
     Severity::error, "not XML: Start-end tags mismatch"},
    {"an empty file", "ini/fuel.xml", "", "", "ini/fuel.xml", 0, Severity::error,
     "not XML: the file is empty"},
    {"a broken property list", "images/ui.plist", "</dict></plist>", "</dict>", "images/ui.plist", 7,
     Severity::error, "not XML"},
    {"isometricValue 0", "ini/config.xml", "1.5", "0", "ini/config.xml", 2, Severity::error,
     "isometricValue must be a number above 0"},
    {"fuel on with no cap", "ini/fuel.xml", "value=\"10\"", "value=\"0\"", "ini/fuel.xml", 2, Severity::error,
     "the fuel \"max\" is not above 0"},
    {"skills that cannot be placed", "ini/skills.xml", "40", "0", "ini/skills.xml", 1, Severity::error,
     "distance_to_road must be above 0"},
    {"no arena bet", "ini/levels.xml", "<bet type", "<nobet type", "ini/levels.xml", 1, Severity::error,
     "multiplayer_bets holds no bet"},
    {"a level without its entry", "ini/levels.xml", "level_1", "level_9", "ini/levels.xml", 1,
     Severity::error, "level index 0 (ini/maps/map0.xml) has no entry level_1"},
    {"a hero threshold out of range", "ini/herolevels.xml", "exp=\"100\"", "exp=\"1e12\"",
     "ini/herolevels.xml", 4, Severity::error, "exp [1e12] is not a number"},
    {"an upgrade cost out of range", "ini/herolevels.xml", "exp=\"20\"", "exp=\"1e10\"", "ini/herolevels.xml",
     8, Severity::error, "upgrade cost [1e10]"},
    {"a skill count past any table", "ini/herolevels.xml", "<upgradecost>",
     "<heroesparams><hero name=\"hero1\" skillscount=\"5000\"/></heroesparams><upgradecost>",
     "ini/herolevels.xml", 6, Severity::error, "skillscount [5000] must be a number in 0..64"},
    {"a tower without its level file", "ini/towers.xml", "name=\"gun\"", "name=\"cannon\"", "ini/towers.xml",
     2, Severity::error, "tower [cannon] has no level file ini/units/cannon1.xml"},
    {"a playable tower that is not in the table", "ini/towers.xml", "default_playable=\"gun\"",
     "default_playable=\"gun,laser\"", "ini/towers.xml", 1, Severity::error,
     "default_playable names [laser]"},
    {"a tower level with no radius", "ini/units/gun2.xml", "radius=\"140\"", "", "ini/units/gun2.xml", 1,
     Severity::error, "content assertion \"radius > 0\""},
    {"a tower level that never fires", "ini/units/gun2.xml", "delay=\"0.5\"", "delay=\"0\"",
     "ini/units/gun2.xml", 1, Severity::error, "content assertion \"speed > 0\"",
     "<state_charging duration=\"0.5\"/>", ""},
    {"a tower level named otherwise", "ini/units/gun2.xml", "name=\"gun\"", "name=\"gun2\"",
     "ini/units/gun2.xml", 1, Severity::error, "name must be the tower's name [gun]"},
    {"a missing tower level", "ini/units/gun1.xml", "maxlevel=\"2\"", "maxlevel=\"3\"", "ini/towers.xml", 2,
     Severity::error, "level 3 has no file ini/units/gun3.xml"},
    {"negative health", "ini/units/soldier.xml", "health=\"100\"", "health=\"-5\"", "ini/units/soldier.xml",
     1, Severity::error, "health [-5] must be a number above 0"},
    {"negative radius", "ini/units/soldier.xml", "radius=\"0\"", "radius=\"-1\"", "ini/units/soldier.xml", 1,
     Severity::error, "radius [-1] must be a number of at least 0"},
    {"an unknown unit type", "ini/units/soldier.xml", "unittype=\"creep\"", "unittype=\"creeper\"",
     "ini/units/soldier.xml", 1, Severity::error, "unknown unittype [creeper]"},
    {"an unknown layer", "ini/units/soldier.xml", "unitlayer=\"earth\"", "unitlayer=\"ground\"",
     "ini/units/soldier.xml", 1, Severity::error, "unitlayer [ground] is none of earth, sky, sea, any"},
    {"a creep without its colour keys", "ini/units/soldier.xml", "color_ice=\"\" ", "",
     "ini/units/soldier.xml", 1, Severity::warning, "a creep should give color_ice"},
    {"a creep without overlays", "ini/units/soldier.xml", "<extraproperties fire_pos=\"0x26\"/>", "",
     "ini/units/soldier.xml", 1, Severity::warning, "without extraproperties"},
    {"a missing bullet", "ini/units/gun1.xml", "bullets/shot.xml", "bullets/none.xml", "ini/units/gun1.xml",
     1, Severity::error, "bullet [ini/units/bullets/none.xml] does not exist"},
    {"a bad trajectory", "ini/units/bullets/shot.xml", "trajectory=\"line\"", "trajectory=\"arc\"",
     "ini/units/bullets/shot.xml", 1, Severity::error, "trajectory [arc] is neither line nor parabolic"},
    {"a creep that never finishes dying", "ini/units/soldier.xml", "<death stop=\"sleep\"/>", "",
     "ini/units/soldier.xml", 4, Severity::warning, "die -> death and a stop transition out of death"},
    {"an unknown machine event", "ini/units/soldier.xml", "<sleep move=\"move\"/>", "<sleep walk=\"move\"/>",
     "ini/units/soldier.xml", 6, Severity::error, "unknown machine event [walk]"},
    {"an unstoppable unit that never walks", "ini/units/soldier.xml", "unittype=\"creep\"",
     "unittype=\"unstoppable\"", "ini/units/soldier.xml", 4, Severity::error,
     "an unstoppable unit needs the transition sleep: move -> move", "<sleep move=\"move\"/>",
     "<stop move=\"move\"/>"},
    {"a level without routes", "ini/maps/map0.xml", "<routes>", "<roads>", "ini/maps/map0.xml", 24,
     Severity::error, "<waves> has creeps but the level has no <routes>", "</routes>", "</roads>"},
    {"a creep layer with no route", "ini/maps/map0.xml", "type=\"earth\"", "type=\"sky\"",
     "ini/maps/map0.xml", 25, Severity::error,
     "creep [soldier] walks on the layer [earth] but no route has type=\"earth\""},
    {"a lane of one point", "ini/maps/map0.xml", "<p x=\"1000\" y=\"110\"/>", "", "ini/maps/map0.xml", 4,
     Severity::error, "route 0 lane <left> needs at least two points"},
    {"a level without its background", "ini/maps/map0.xml", "images/bg.png", "images/none.png",
     "ini/maps/map0.xml", 1, Severity::warning, "the background [images/none.png] does not exist"},
    {"a coordinate that is no number", "ini/maps/map0.xml", "<p x=\"1000\" y=\"100\"/>",
     "<p x=\"inf\" y=\"100\"/>", "ini/maps/map0.xml", 5, Severity::error,
     "<p> x [inf] is not a number within 100000 of the origin"},
    {"a place outside the map", "ini/maps/map0.xml", "x=\"200\" y=\"200\"", "x=\"2000\" y=\"200\"",
     "ini/maps/map0.xml", 11, Severity::error, "tower place 2000x200 lies outside the 1024x768 map"},
    {"an empty wave list", "ini/maps/map0.xml", "<waves>", "<waves/><unused>", "ini/maps/map0.xml", 24,
     Severity::error, "<waves> holds no playable wave: the battle can never end", "</waves>", "</unused>"},
    {"no wave section", "ini/maps/map0.xml", "<waves>", "<unused>", "ini/maps/map0.xml", 1, Severity::error,
     "no <waves> section: the battle can never end", "</waves>", "</unused>"},
    {"a counted wave without a score", "ini/maps/map0.xml", "defaultscore=\"8\"", "defaultscore=\"0\"",
     "ini/maps/map0.xml", 25, Severity::error, "content assertion \"dscore != 0\""},
    {"a counted wave without a name", "ini/maps/map0.xml", "count=\"3\" defaultname=\"soldier\"",
     "count=\"3\"", "ini/maps/map0.xml", 25, Severity::error, "content assertion \"dname.empty() == false\""},
    {"a creep that dies at once", "ini/maps/map0.xml",
     "defaulthealthrate=\"1\" defaultscore=\"8\" defaultdelay=\"2\">",
     "defaultscore=\"8\" defaultdelay=\"2\">", "ini/maps/map0.xml", 28, Severity::error,
     "creep [soldier] has health rate 0 "},
    {"a missing creep", "ini/maps/map0.xml", "<c healthrate=\"2\"/>", "<c name=\"ghost\"/>",
     "ini/maps/map0.xml", 29, Severity::error, "creep [ghost]: ini/units/ghost.xml does not exist"},
    {"an unreadable creep", "ini/units/soldier.xml", "", "<unit name=", "ini/maps/map0.xml", 25,
     Severity::error, "creep [soldier]: ini/units/soldier.xml cannot be read"},
    {"a unit event among the level events", "ini/maps/map0.xml", "<setproperty target", "<createunit target",
     "ini/maps/map0.xml", 15, Severity::error, "<createunit> needs a unit to run on"},
    {"an unknown event kind", "ini/gamescene/window.xml", "<runaction target", "<runanimation target",
     "ini/gamescene/window.xml", 16, Severity::error, "unknown event kind <runanimation>"},
    {"an unknown node type", "ini/gamescene/window.xml", "type=\"sprite\"", "type=\"sprit\"",
     "ini/gamescene/window.xml", 3, Severity::error, "unknown node type [sprit] in children"},
    {"an unknown root type", "ini/gamescene/window.xml", "type=\"layerext\"", "type=\"layerx\"",
     "ini/gamescene/window.xml", 1, Severity::error, "Class with key [layerx] not registred"},
    {"a missing template", "ini/gamescene/window.xml", "name=\"window\"",
     "name=\"window\" template=\"ini/none.xml\"", "ini/gamescene/window.xml", 1, Severity::error,
     "template [ini/none.xml] does not exist"},
    {"a bad colour length", "ini/units/soldier.xml", "color=\"FFFFFF\"", "color=\"FFFFF\"",
     "ini/units/soldier.xml", 12, Severity::error, "color [FFFFF] must be 6 or 8 hex digits"},
    {"a missing menu image", "ini/gamescene/window.xml", "imageN=\"ui::close.png\"",
     "imageN=\"ui::open.png\"", "ini/gamescene/window.xml", 6, Severity::error,
     "imageN [ui::open.png]: no such image or atlas frame"},
    {"a missing sprite image", "ini/gamescene/window.xml", "images/window.png", "images/windows.png",
     "ini/gamescene/window.xml", 3, Severity::warning, "image [images/windows.png]: no such image"},
    {"a missing font", "ini/gamescene/window.xml", "fonts/caption.fnt", "fonts/title.fnt",
     "ini/gamescene/window.xml", 7, Severity::error, "font [fonts/title.fnt] does not exist"},
    {"an atlas without its texture", "images/ui.png", "", "", "images/ui.plist", 0, Severity::error, ""},
    {"a property on the wrong node kind", "ini/gamescene/window.xml", "image=\"images/window.png\"/>",
     "image=\"images/window.png\" cols=\"3\"/>", "ini/gamescene/window.xml", 0, Severity::error,
     "building the layout stops the game: content assertion \"scrollmenu\""},
    {"a missing text key", "ini/gamescene/window.xml", "text=\"x\"", "text=\"menu_close\"",
     "ini/gamescene/window.xml", 7, Severity::warning, "text key [menu_close] is not in lang/en.plist"},
    {"a missing tower description", "ini/towers.xml", "gun_desc", "cannon_desc", "ini/towers.xml", 4,
     Severity::warning, "text key [cannon_desc] is not in lang/en.plist"},
    {"a missing sound", "ini/gamescene/window.xml", "text=\"x\"", "text=\"x\" sound=\"audio/none.mp3\"",
     "ini/gamescene/window.xml", 7, Severity::warning, "sound [audio/none.mp3] does not exist"},
    {"a missing language pack", "lang/lang.xml", "lang/en.plist", "lang/fr.plist", "lang/lang.xml", 3,
     Severity::error, "language [en]: pack [lang/fr.plist] does not exist"},
    {"an achievement name that is no key", "ini/achievements.xml", "name=\"ach_build_tower\"",
     "name=\"1st tower\"", "ini/achievements.xml", 2, Severity::error,
     "achievement name [1st tower] is no valid user data key"},
    {"an achievement without the prefix", "ini/achievements.xml", "name=\"ach_build_tower\"",
     "name=\"build_tower\"", "ini/achievements.xml", 2, Severity::warning, "should start with ach_"},
    {"a bonus item without initcount", "ini/bonusitems.xml", "initcount=\"3\" ", "", "ini/bonusitems.xml", 2,
     Severity::warning, "<bonus_mine> has no initcount"},
    {"a bonus item without its unit", "ini/bonusitems.xml", "bonus_mine default", "bonus_bomb default",
     "ini/bonusitems.xml", 2, Severity::error,
     "bonus item [bonus_bomb]: ini/units/bonus_bomb.xml does not exist"},
    {"a square that is no single pixel", "images/square.png", "", "", "images/square.png", 0, Severity::error,
     "must be one white pixel"},
    {"a hero base point off the road", "ini/maps/map0.xml", "x=\"500\" y=\"120\"", "x=\"500\" y=\"400\"",
     "ini/maps/map0.xml", 19, Severity::error,
     "the hero base point 500x400 lies more than 50 from every road"},
    {"a level unit that builds no unit", "ini/units/homebase.xml", "type=\"homebase\"", "type=\"unit\"",
     "ini/maps/map0.xml", 22, Severity::error, "has type [unit], which builds no unit"},
    {"a build menu with too few slots", "ini/gamescene/menucreatetower.xml", "tower_name_1##\"",
     "tower_one##\"", "ini/gamescene/menucreatetower.xml", 0, Severity::error,
     "the build menu has 0 tower slots for 1 playable towers", "tower_name_1##_un", "tower_one##_un"},
    {"a negative delay", "ini/maps/map0.xml", "defaultdelay=\"2\"", "defaultdelay=\"-2\"",
     "ini/maps/map0.xml", 25, Severity::error, "defaultdelay [-2] must be a number in 0..3600"},
    {"a price that is no number", "ini/towers.xml", "70,100", "70,lots", "ini/towers.xml", 3, Severity::error,
     "cost [lots] is not a whole price of at least 0"},
    {"an Animate without frames", "ini/units/soldier.xml", "FadeTo[0.5,0]", "Animate[1,]",
     "ini/units/soldier.xml", 15, Severity::error,
     "action [Animate[1,]] stops the game: content assertion \"0\""},
    {"an Animate with an empty folder", "ini/units/soldier.xml", "FadeTo[0.5,0]",
     "Animate[1,folder:images/units/]", "ini/units/soldier.xml", 15, Severity::error,
     "content assertion \"0\""},
    {"an action that builds nothing", "ini/gamescene/window.xml", "Sequence[FadeIn[0.2],ScaleTo[0.1,1]]",
     "Fly[1]", "ini/gamescene/window.xml", 12, Severity::error, "action [Fly[1]] builds nothing"},
};

// Joins the fixture with gtest's parameter interface, so each row of the table runs as a test of
// its own with a fresh copy of the root.
class TdcheckBreak : public TdcheckTest, public ::testing::WithParamInterface<Break>
{
};

TEST_P(TdcheckBreak, IsNamedWithItsFileLineAndMessage)
{
    const Break& b = GetParam();
    copyWith(b);
    // Text replacement can empty a file but not remove it. copyWith() has already emptied the
    // image, and deleting it here produces the missing texture the row is about.
    if (std::string(b.name) == "an atlas without its texture") fs::remove(root.path() / "images/ui.png");
    // A PNG cannot be written as a text edit in the table, so a ready-made one beside the valid
    // root takes the place of the emptied copy. This has to follow copyWith(), which would
    // otherwise overwrite it again.
    if (std::string(b.name) == "a square that is no single pixel")
        fs::copy_file(kGood.parent_path() / "square_2x1.png", root.path() / "images/square.png",
                      fs::copy_options::overwrite_existing);
    // Created after the last edit, so that it cannot have read anything from the root before it
    // was broken.
    tdcheck::Checker checker({root.path().string(), {}});
    const int errors = checker.run();
    // A row that expects a warning says nothing about the number of errors, so the count is
    // checked for error rows alone.
    if (b.severity == Severity::error)
    {
        EXPECT_GT(errors, 0) << describe(checker);
    }
    bool found = false;
    for (const auto& d : checker.diagnostics())
        if ((std::string(b.reportedFile).empty() || d.file == b.reportedFile) &&
            (b.line == 0 || d.line == b.line) && d.severity == b.severity &&
            d.message.find(b.message) != std::string::npos)
            found = true;
    // On failure the expected place and message are printed next to everything the checker did
    // report, which usually shows whether the line or the wording has moved.
    EXPECT_TRUE(found) << b.name << "\nexpected " << b.reportedFile << ":" << b.line << ": " << b.message
                       << "\ngot:\n"
                       << describe(checker);
}

// gtest accepts letters, digits and underscores in a parameter name and needs each name to be
// unique. "isometricValue 0" becomes isometricValue_0, which can be used in a test filter. Two
// rows whose names differ just in punctuation or spaces would collide.
INSTANTIATE_TEST_SUITE_P(Faults, TdcheckBreak, ::testing::ValuesIn(kBreaks),
                         [](const ::testing::TestParamInfo<Break>& info)
                         {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

#ifdef TD_TDCHECK_EXE
// The tool prints one line per fault as file:line:column: error|warning: message and exits 1 on an error.
TEST_F(TdcheckTest, TheToolPrintsEachFaultAndExitsWithOneOnAnError)
{
    // copyWith() reads just the edit, so the expected file, line and message stay blank; the
    // expectations below check the tool's printed output instead.
    copyWith({"", "ini/units/soldier.xml", "health=\"100\"", "health=\"-5\"", "", 0, Severity::error, ""});
    // The tool's error stream is merged into its output, so the pipe receives the text whichever
    // stream it was written to.
    const std::string command =
        std::string(TD_TDCHECK_EXE) + " --no-generated " + root.path().string() + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[512];
    // fgets() returns at most 511 characters at a time. A longer line arrives in pieces, and
    // appending them puts it together again. Reading to the end also lets the tool finish writing
    // before the pipe is closed.
    while (std::fgets(buffer, sizeof(buffer), pipe))
        out += buffer;
    // pclose() returns the wait status, not the exit code; WEXITSTATUS takes the code out of it,
    // so that an exit with 1 compares equal to 1.
    const int status = ::pclose(pipe);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The path, line, severity and message are sought as one unbroken piece, which proves that
    // they belong to the same fault.
    EXPECT_NE(out.find(root.path().string() +
                       "/ini/units/soldier.xml:1: error: health [-5] must be a number above 0"),
              std::string::npos)
        << out;
    // The summary pins the exact counts: this single edit must give one error and no follow-up
    // faults or warnings.
    EXPECT_NE(out.find("tdcheck: 1 errors, 0 warnings"), std::string::npos) << out;

    // The same call on the valid root is the counter-check, showing that the exit code 1 above
    // comes from the fault and not from the way the tool is started. Its output is discarded
    // because the exit code alone is compared.
    const std::string good =
        std::string(TD_TDCHECK_EXE) + " --no-generated " + kGood.string() + " >/dev/null 2>&1";
    // std::system() also returns a wait status on POSIX systems, hence the same macro.
    EXPECT_EQ(WEXITSTATUS(std::system(good.c_str())), 0);
}
#endif

} // namespace
