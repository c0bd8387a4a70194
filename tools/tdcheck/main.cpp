// tdcheck: checks a resource root as the game would read it and prints every fault as
// "file:line:column: error|warning: message". Exit status 1 when there is any error, 2 on a usage error.

#include "Checker.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{
// The stream is a parameter so that a requested help text goes to stdout, while the same text
// after a mistake goes to stderr.
void usage(FILE* out)
{
    std::fprintf(
        out, "usage: tdcheck [--also DIR]... [--no-generated] [--errors-only] ROOT\n"
             "Checks the resource root ROOT (for example content/) as the game reads it: every XML file\n"
             "and property list parses; every reference resolves; levels, units, towers and tables\n"
             "hold what the game needs. Prints each fault as file:line:column: error|warning: message\n"
             "and exits with 1 when there is any error.\n"
             "  --also DIR       a root searched after ROOT (the game searches the build's generated art)\n"
             "  --no-generated   do not search this build's generated placeholder art\n"
             "  --errors-only    print errors only\n");
}
} // namespace

int main(int argc, char** argv)
{
    tdcheck::Options options;
    bool generated = true;
    bool errorsOnly = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        // The directory must follow as its own argument. A trailing "--also" fails the second
        // condition, falls through to the last branch and ends the run with status 2.
        if (a == "--also" && i + 1 < argc)
            options.extraRoots.push_back(argv[++i]);
        else if (a == "--no-generated")
            generated = false;
        else if (a == "--errors-only")
            errorsOnly = true;
        else if (a == "--help" || a == "-h")
        {
            usage(stdout);
            return 0;
        }
        else if (!a.empty() && a[0] != '-' && options.root.empty())
            options.root = a;
        else
        {
            // A second root lands here too: in "tdcheck a b" the root is already "a" when "b"
            // arrives.
            std::fprintf(stderr, "tdcheck: unknown option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (options.root.empty() || !std::filesystem::is_directory(options.root))
    {
        std::fprintf(stderr, "tdcheck: %s\n",
                     options.root.empty() ? "no resource root given" : "not a folder");
        usage(stderr);
        return 2;
    }
#ifdef TD_GENERATED_CONTENT_DIR
    // Appended after the --also folders, so those come earlier in the search order. Without the
    // macro, --no-generated changes nothing.
    if (generated) options.extraRoots.push_back(TD_GENERATED_CONTENT_DIR);
#endif
    tdcheck::Checker checker(options);
    const int errors = checker.run();
    int warnings = 0;
    for (const auto& d : checker.diagnostics())
    {
        // Counted before the skip, so the summary still gives the number of warnings under
        // --errors-only.
        if (d.severity == tdcheck::Severity::warning)
        {
            ++warnings;
            if (errorsOnly) continue;
        }
        std::printf("%s\n", checker.format(d).c_str());
    }
    // The summary goes to stderr, which leaves only diagnostics on stdout for a tool that reads
    // them.
    std::fprintf(stderr, "tdcheck: %d errors, %d warnings\n", errors, warnings);
    // Warnings alone leave the status at 0.
    return errors > 0 ? 1 : 0;
}
