#pragma once
// Helpers shared by every test program.

#include "engine/Diagnostics.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace testsupport
{

// Fatal assertions throw eng::FatalAssertion while a trap is alive, so tests can check the condition text.
class AssertTrap
{
public:
    AssertTrap();
    ~AssertTrap();

private:
    eng::AssertHandler _previous;
};

// A fresh directory under the system temp folder, removed on destruction.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return _path; }
    // The path with a trailing separator, as the engine's writable path is written.
    std::string dir() const { return _path.string() + "/"; }

private:
    std::filesystem::path _path;
};

std::string readFile(const std::filesystem::path& p);
// Creates the folders on the way; the engine's cached file lookups are dropped so that it sees the file.
void writeFile(const std::filesystem::path& p, const std::string& text);

} // namespace testsupport

// Runs `stmt` and expects a fatal assertion whose condition text contains `text`.
#define EXPECT_FATAL(stmt, text)                                                                             \
    do                                                                                                       \
    {                                                                                                        \
        ::testsupport::AssertTrap trap_;                                                                     \
        bool raised_ = false;                                                                                \
        try                                                                                                  \
        {                                                                                                    \
            stmt;                                                                                            \
        }                                                                                                    \
        catch (const ::eng::FatalAssertion& e_)                                                              \
        {                                                                                                    \
            raised_ = true;                                                                                  \
            EXPECT_NE(e_.condition.find(text), std::string::npos) << "condition was: " << e_.condition;      \
        }                                                                                                    \
        EXPECT_TRUE(raised_) << "expected a fatal assertion containing: " << text;                           \
    } while (0)
