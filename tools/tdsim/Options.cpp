/*
 * Turns the command line into an Options value and builds the replay file name of each run.
 * parseOptions walks the arguments once, taking a value from "--name=value" or from the next
 * argument, and hands numbers to small parsers that leave their target alone on failure. Checks
 * between options wait until the walk is over, so the order of the arguments does not matter to
 * them. The first problem ends the parse with one line in `error`; fields set before it keep their
 * new values, so go by the ParseResult before using the options.
 */
#include "Options.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace tdsim
{

namespace
{

// Accepts the text only if strtol consumes the whole of it: "-7" passes, "12x" and "1.5" fail.
// `out` is written on success alone, so a caller can pass a field that already holds its default.
bool parseLong(const std::string& text, long& out)
{
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Text without digits fails here as well: strtol then leaves `end` at the start of the text,
    // which is not the terminator.
    if (errno == ERANGE || !end || *end != '\0') return false;
    out = value;
    return true;
}

// Both bounds are inclusive. They are compared while the value is still a long, so a number too
// large for int is refused and not cut down by the cast.
bool parseInt(const std::string& text, int low, int high, int& out)
{
    long value = 0;
    if (!parseLong(text, value) || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

bool parseSeconds(const std::string& text, double& out)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // An overflow such as "1e999" comes back from strtod as infinity, and strtod also reads "inf"
    // and "nan"; isfinite refuses them all. Zero and negative limits fail the last test.
    if (!end || *end != '\0' || !std::isfinite(value) || !(value > 0.0)) return false;
    out = value;
    return true;
}

} // namespace

// The text is a printf format whose single %d is filled by the number after it. A percent sign
// added to the text has to be doubled, and another conversion needs its own argument.
void printUsage(FILE* out)
{
    std::fprintf(
        out,
        "usage: tdsim [--level N] [--mode 1|2|3] [--seed S] [--runs K] [--time-limit SECONDS]\n"
        "             [--resources DIR] [--writable DIR] [--keep-lives] [--lab-level L]\n"
        "             [--csv FILE] [--json] [--quiet] [--verbose] [--record FILE] [--plot FILE.png|.svg]\n"
        "       tdsim --replay FILE [--resources DIR]\n"
        "       tdsim --campaign [--seed S] [--runs K] [--time-limit SECONDS] [--resources DIR]\n"
        "             [--writable DIR] [--json] [--quiet]\n"
        "Plays one level headless with the auto player, as fast as the machine allows, and prints\n"
        "one line per run and the distribution of stars over the runs.\n"
        "  --level N            level index (file ini/maps/mapN.xml); default 0\n"
        "  --mode M             1 normal, 2 hard, 3 survival; default 1\n"
        "  --seed S             seed of the first run; default 1\n"
        "  --runs K             K runs with the seeds S .. S+K-1; default 1\n"
        "  --time-limit SECONDS battle time after which a run stops undecided; default 3600\n"
        "  --resources DIR      resource root; default the repository's content/ (the build's\n"
        "                       generated placeholder art is searched after it)\n"
        "  --writable DIR       the game's writable folder: every run starts from the user data\n"
        "                       found there (a prepared profile); tdsim saves nothing into it.\n"
        "                       Default: an empty temporary folder, removed at the end\n"
        "  --keep-lives         the auto player holds the lives at %d before the start\n"
        "  --lab-level L        every tower's laboratory level (1..5) for the runs; default: the\n"
        "                       user data's own\n"
        "  --csv FILE           one row per wave per run: start_s is when the wave started; lives,\n"
        "                       money, spending and kills run from the end of the previous row (the\n"
        "                       battle's start for the first wave) to the next wave's start or the\n"
        "                       battle's end\n"
        "  --json               one JSON object per run on standard output (the table and the star\n"
        "                       distribution go to standard error)\n"
        "  --quiet              no progress line and no informational game lines; content errors\n"
        "                       and warnings are still shown (each distinct line once)\n"
        "  --verbose            also the game's debug lines\n"
        "  --record FILE        write each run's replay (JSON lines; with several runs one file\n"
        "                       per run, FILE-seedS)\n"
        "  --replay FILE        play a recorded battle without the auto player and print its final\n"
        "                       state hash; a replay of other content or version is refused\n"
        "  --plot FILE          draw the runs: the star (survival: wave reached) distribution and\n"
        "                       the lives at each wave's end over the runs (median and spread);\n"
        "                       .png or .svg\n"
        "  --campaign           the whole campaign through the map, from a fresh profile, with the\n"
        "                       level prices, the rewards, the star locks and the laboratory; one\n"
        "                       campaign per seed and one line (with --json one object) per battle\n"
        "Exit status: 0 done, 1 the game could not start or a file could not be written, 2 bad usage.\n",
        99999);
}

// Options that are not named keep what `o` held on entry, and a repeated option overwrites its
// earlier value.
ParseResult parseOptions(int argc, char** argv, Options& o, std::string& error)
{
    // An option of single-level runs, which the campaign has no use for.
    std::string singleOnly;
    for (int i = 1; i < argc; ++i)
    {
        std::string name = argv[i];
        std::optional<std::string> inlineValue;
        // Only names with two dashes are split, and at the first '=', so a value may contain more
        // of them: "--csv=a=b.csv" gives the name "--csv" and the value "a=b.csv".
        if (name.rfind("--", 0) == 0)
            if (const auto eq = name.find('='); eq != std::string::npos)
            {
                inlineValue = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
        // For switches: an inline value is an error here and not silently dropped.
        auto takesNoValue = [&]()
        {
            if (inlineValue)
            {
                error = name + " takes no value";
                return false;
            }
            return true;
        };
        std::string value;
        // Captures `i` by reference: taking the next argument also moves the loop past it, so it
        // is not read again as an option. That argument is taken whatever it looks like, which is
        // how "--seed -5" gets its negative number.
        auto takeValue = [&]()
        {
            // An inline value wins even when it is empty, so "--csv=" does not swallow the next
            // argument; the path options refuse the empty text themselves.
            if (inlineValue)
            {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= argc)
            {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };

        // Help ends the walk at once: later arguments are not looked at, but an error in an
        // earlier one has already been returned.
        if (name == "--help" || name == "-h") return ParseResult::help;
        // Remembers the last option of this kind for the message after the loop, since --campaign
        // may come before or after it. A new option that makes sense for single-level runs only
        // has to be added to this list too.
        if (name == "--level" || name == "--mode" || name == "--keep-lives" || name == "--lab-level" ||
            name == "--csv" || name == "--record" || name == "--replay" || name == "--plot")
            singleOnly = name;
        if (name == "--level")
        {
            if (!takeValue()) return ParseResult::error;
            if (!parseInt(value, 0, 9999, o.level))
            {
                error = "--level takes a level index from 0 to 9999, not [" + value + "]";
                return ParseResult::error;
            }
        }
        else if (name == "--mode")
        {
            if (!takeValue()) return ParseResult::error;
            if (!parseInt(value, 1, 3, o.mode))
            {
                error = "--mode takes 1 (normal), 2 (hard) or 3 (survival), not [" + value + "]";
                return ParseResult::error;
            }
        }
        else if (name == "--seed")
        {
            if (!takeValue()) return ParseResult::error;
            if (!parseLong(value, o.seed))
            {
                error = "--seed takes a whole number, not [" + value + "]";
                return ParseResult::error;
            }
        }
        else if (name == "--runs")
        {
            if (!takeValue()) return ParseResult::error;
            if (!parseInt(value, 1, 1000000, o.runs))
            {
                error = "--runs takes a count from 1 to 1000000, not [" + value + "]";
                return ParseResult::error;
            }
        }
        else if (name == "--time-limit")
        {
            if (!takeValue()) return ParseResult::error;
            if (!parseSeconds(value, o.timeLimit))
            {
                error = "--time-limit takes a positive number of seconds, not [" + value + "]";
                return ParseResult::error;
            }
        }
        else if (name == "--resources" || name == "--writable" || name == "--csv" || name == "--record" ||
                 name == "--replay" || name == "--plot")
        {
            if (!takeValue()) return ParseResult::error;
            // An empty string in these fields means "not given", as the --replay and --record
            // check below relies on, so an explicit empty value cannot be allowed through.
            if (value.empty())
            {
                error = name + " needs a non-empty value";
                return ParseResult::error;
            }
            // The ending is compared with its case, so "runs.PNG" is refused. Checking it now
            // reports a bad name before any battle is played.
            if (name == "--plot" && !(value.ends_with(".png") || value.ends_with(".svg")))
            {
                error = "--plot writes a .png or an .svg file, not [" + value + "]";
                return ParseResult::error;
            }
            (name == "--resources"  ? o.resources
             : name == "--writable" ? o.writable
             : name == "--csv"      ? o.csv
             : name == "--record"   ? o.record
             : name == "--replay"   ? o.replay
                                    : o.plot) = value;
        }
        else if (name == "--lab-level")
        {
            if (!takeValue()) return ParseResult::error;
            // o.labLevel is optional and stays unset unless the option is given, so the number is
            // parsed into a plain int first.
            int level = 0;
            if (!parseInt(value, 1, 5, level))
            {
                error = "--lab-level takes a level from 1 to 5, not [" + value + "]";
                return ParseResult::error;
            }
            o.labLevel = level;
        }
        else if (name == "--verbose")
            o.verbose = true;
        else if (name == "--keep-lives" || name == "--json" || name == "--quiet" || name == "--campaign")
        {
            // The conditional chain below yields the field itself, not a copy, so the assignment
            // sets the chosen switch. Its last branch catches what the others do not name: a
            // switch added to the condition above needs its own branch, or it would turn on the
            // campaign.
            if (!takesNoValue()) return ParseResult::error;
            (name == "--keep-lives" ? o.keepLives
             : name == "--json"     ? o.json
             : name == "--quiet"    ? o.quiet
                                    : o.campaign) = true;
        }
        else
        {
            error = "unknown option " + name;
            return ParseResult::error;
        }
    }
    if (o.campaign && !singleOnly.empty())
    {
        error = singleOnly + " does not go with --campaign";
        return ParseResult::error;
    }
    // Written as a subtraction because seed + runs could itself overflow. `runs` is at least 1
    // after parsing, so the right side stays in range. The test also leaves room for the number
    // one past the last seed: with 10 runs the highest seed accepted is LONG_MAX - 10.
    if (o.seed > LONG_MAX - o.runs)
    {
        error = "--seed plus --runs passes the largest seed";
        return ParseResult::error;
    }
    if (!o.replay.empty() && !o.record.empty())
    {
        error = "--replay and --record do not go together";
        return ParseResult::error;
    }
    return ParseResult::ok;
}

// With several runs the seed goes before the extension, so the runs do not overwrite each other:
// "out/run.jsonl" with seed 7 becomes "out/run-seed7.jsonl".
std::string recordPath(const Options& o, long seed)
{
    if (o.runs <= 1) return o.record;
    const size_t slash = o.record.find_last_of('/');
    const size_t dot = o.record.find_last_of('.');
    // A dot counts only after the last slash. In "v1.2/run" the dot belongs to the folder, so the
    // seed goes to the end: "v1.2/run-seed7".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? o.record.substr(0, dot) : o.record;
    const std::string extension = hasExtension ? o.record.substr(dot) : std::string();
    return stem + "-seed" + std::to_string(seed) + extension;
}

} // namespace tdsim
