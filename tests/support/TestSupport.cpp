/*
 * Implements the helpers for throwing assertions, temporary folders and whole-file access.
 */
#include "support/TestSupport.h"

#include "engine/FileUtils.h"

#include <fstream>
#include <random>
#include <sstream>

namespace testsupport
{

AssertTrap::AssertTrap()
{
    // The handler is global, so nested traps must end in reverse order.
    _previous = eng::setAssertHandler(
        [](const char* condition, const char* function, const char*, int) {
            throw eng::FatalAssertion{condition, function};
        });
}

AssertTrap::~AssertTrap()
{
    eng::setAssertHandler(std::move(_previous));
}

TempDir::TempDir()
{
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;)
    {
        _path = base / ("td-test-" + std::to_string(rd()));
        // False means the folder exists already, perhaps from a parallel run, so another number is
        // tried.
        if (std::filesystem::create_directory(_path)) break;
    }
}

TempDir::~TempDir()
{
    std::error_code ec;
    // The error_code overload does not throw on a file system error, as befits a destructor.
    std::filesystem::remove_all(_path, ec);
}

std::string readFile(const std::filesystem::path& p)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeFile(const std::filesystem::path& p, const std::string& text)
{
    std::filesystem::create_directories(p.parent_path());
    {
        // The inner scope closes the file before the cache is purged.
        std::ofstream out(p, std::ios::binary);
        out << text;
    }
    // Written behind the engine's back: a lookup cached before (maybe "no such file") must not hide it.
    eng::FileUtils::getInstance()->purgeCachedEntries();
}

} // namespace testsupport
