/*
 * Tests file lookup, reading and atomic writing through the FileUtils singleton, against temporary
 * folders that stand for the resource root and the writable folder. The fixture resets the
 * singleton before and after a test, since roots, search paths and cached lookups are state shared
 * by the whole process. Lookup tests set search paths and compare the resolved full path, with an
 * empty string meaning not found. The cache test shows which calls drop remembered results and
 * which outside changes stay unseen until a purge. The write tests check the target, its backup
 * and its temporary names on disk after success and after failure.
 */
#include "engine/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::FileUtils;

namespace
{

// A resource root with a root copy and a language copy of one file, plus files only in the root.
class FileUtilsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test may have left in the singleton before the new root is set.
        files()->resetForTests();
        testsupport::writeFile(root.path() / "a.txt", "root a");
        testsupport::writeFile(root.path() / "en" / "a.txt", "english a");
        testsupport::writeFile(root.path() / "ini" / "x.xml", "<x/>");
        files()->setResourceRoot(root.path().string());
        files()->setWritablePath(writable.dir());
    }
    // Runs before the TempDir members are destroyed, so the singleton doesn't go on pointing at
    // deleted folders.
    void TearDown() override { files()->resetForTests(); }

    static FileUtils* files() { return FileUtils::getInstance(); }
    // Ends with a slash, so tests append relative names to it directly.
    std::string rootDir() const { return root.dir(); }

    testsupport::TempDir root;
    testsupport::TempDir writable;
};

} // namespace

TEST_F(FileUtilsTest, RootIsAbsoluteWithOneTrailingSlash)
{
    EXPECT_EQ(files()->getResourceRoot(), rootDir());
    // SetUp passed the path without a trailing slash; passing it with one must not double it.
    files()->setResourceRoot(rootDir());
    EXPECT_EQ(files()->getResourceRoot(), rootDir());
    EXPECT_TRUE(FileUtils::isAbsolutePath(files()->getResourceRoot()));
}

TEST_F(FileUtilsTest, TheRootIsSearchedBeforeAnySearchPathIsSet)
{
    // The default list holds one empty entry, which stands for the root itself.
    EXPECT_EQ(files()->getSearchPaths(), (std::vector<std::string>{""}));
    EXPECT_EQ(files()->fullPathForFilename("a.txt"), rootDir() + "a.txt");
    EXPECT_TRUE(files()->isFileExist("ini/x.xml"));
}

TEST_F(FileUtilsTest, LookupAlongSearchPaths)
{
    struct Case
    {
        // Tried from first to last; the first folder holding the file wins.
        std::vector<std::string> paths;
        std::string name;
        std::string expected; // relative to the root; empty: not found
    };
    const Case cases[] = {
        {{"en", "", "en", ""}, "a.txt", "en/a.txt"},      // the language copy wins
        {{"en", "", "en", ""}, "ini/x.xml", "ini/x.xml"}, // falls through to the root
        {{"", "en"}, "a.txt", "a.txt"},                   // order matters
        {{"en/"}, "a.txt", "en/a.txt"},                   // a trailing separator changes nothing
        {{"en"}, "ini/x.xml", ""},                        // the root is not searched unless listed
        {{}, "a.txt", "a.txt"},                           // an empty list falls back to the root
        {{"en", ""}, "missing.txt", ""},
        {{"en", ""}, "", ""},
        {{""}, "en", ""}, // a directory is not a file
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        files()->setSearchPaths(c.paths);
        // The list reads back exactly as given, with duplicates, the "en/" spelling and even the
        // empty list kept. The fallback to the root happens only in the lookup.
        EXPECT_EQ(files()->getSearchPaths(), c.paths);
        // Not found must stay an empty string; prefixing it would turn it into the root folder's
        // path.
        std::string expected = c.expected.empty() ? std::string() : rootDir() + c.expected;
        EXPECT_EQ(files()->fullPathForFilename(c.name), expected);
        EXPECT_EQ(files()->isFileExist(c.name), !c.expected.empty());
    }
}

TEST_F(FileUtilsTest, AddSearchPathAppendsOrPrepends)
{
    // true puts the path in front, so the language copy now hides the root copy; without the flag
    // the path goes to the end.
    files()->addSearchPath("en", true);
    EXPECT_EQ(files()->getSearchPaths(), (std::vector<std::string>{"en", ""}));
    EXPECT_EQ(files()->fullPathForFilename("a.txt"), rootDir() + "en/a.txt");
    files()->addSearchPath("ini");
    EXPECT_EQ(files()->getSearchPaths(), (std::vector<std::string>{"en", "", "ini"}));
    // Neither "en" nor the root has an x.xml directly, so the lookup reaches the appended "ini".
    EXPECT_EQ(files()->fullPathForFilename("x.xml"), rootDir() + "ini/x.xml");
}

TEST_F(FileUtilsTest, AbsoluteNamesAndEntries)
{
    const std::string abs = rootDir() + "ini/x.xml";
    // An absolute name skips the search paths and comes back unchanged if the file exists, or
    // empty if it doesn't.
    EXPECT_EQ(files()->fullPathForFilename(abs), abs);
    EXPECT_EQ(files()->fullPathForFilename(rootDir() + "nope.xml"), "");

    testsupport::TempDir other;
    testsupport::writeFile(other.path() / "only-here.txt", "other");
    // An absolute search path is used as it stands, not joined to the root, and gets its missing
    // separator in the result.
    files()->setSearchPaths({other.path().string(), ""});
    EXPECT_EQ(files()->fullPathForFilename("only-here.txt"), other.dir() + "only-here.txt");

    const std::pair<const char*, bool> cases[] = {{"/x", true}, {"x", false}, {"", false}, {"./x", false}};
    for (const auto& [path, absolute] : cases)
        EXPECT_EQ(FileUtils::isAbsolutePath(path), absolute) << path;
}

TEST_F(FileUtilsTest, CachedLookupsFollowSearchPathsWritesAndPurges)
{
    // The same name is looked up after each change of the list; a result remembered from the
    // previous list would give the wrong copy.
    files()->setSearchPaths({"en", ""});
    EXPECT_EQ(files()->fullPathForFilename("a.txt"), rootDir() + "en/a.txt");
    files()->setSearchPaths({""});
    EXPECT_EQ(files()->fullPathForFilename("a.txt"), rootDir() + "a.txt");
    files()->addSearchPath("en", true);
    EXPECT_EQ(files()->fullPathForFilename("a.txt"), rootDir() + "en/a.txt");
    files()->setSearchPaths({""});

    // A file changed behind the engine's back is seen once the cache is purged.
    EXPECT_FALSE(files()->isFileExist("late.txt"));
    {
        // Written with a plain stream because the test helper purges the lookup cache. The
        // temporary stream closes at the end of the statement, so the file is complete before the
        // next check.
        std::ofstream(root.path() / "late.txt") << "late";
    }
    // Misses are remembered too: the file is on disk but still reported absent.
    EXPECT_FALSE(files()->isFileExist("late.txt"));
    files()->purgeCachedEntries();
    EXPECT_TRUE(files()->isFileExist("late.txt"));
    fs::remove(root.path() / "late.txt");
    // The opposite case: a remembered hit outlives the deleted file until the purge.
    EXPECT_TRUE(files()->isFileExist("late.txt"));
    files()->purgeCachedEntries();
    EXPECT_FALSE(files()->isFileExist("late.txt"));
    // Absolute names are not cached.
    const std::string absolute = rootDir() + "late.txt";
    EXPECT_FALSE(files()->isFileExist(absolute));
    {
        std::ofstream(absolute) << "late";
    }
    EXPECT_TRUE(files()->isFileExist(absolute));

    // A write through the engine is seen at once, even where a search path reaches the writable folder.
    files()->setSearchPaths({files()->getWritablePath(), ""});
    // This lookup leaves a remembered miss, which the write below has to drop.
    EXPECT_FALSE(files()->isFileExist("saved.txt"));
    const unsigned long generation = files()->cacheGeneration();
    ASSERT_TRUE(files()->writeFileAtomically("saved.txt", std::string("saved")));
    // Only growth is checked, so a write may raise the counter by more than one.
    EXPECT_GT(files()->cacheGeneration(), generation);
    EXPECT_EQ(files()->getStringFromFile("saved.txt"), "saved");
    files()->setSearchPaths({""});

    testsupport::TempDir otherRoot;
    {
        std::ofstream(otherRoot.path() / "a.txt") << "other root";
    }
    // Caches the path under the old root, so the next read shows that changing the root drops it.
    EXPECT_EQ(files()->getStringFromFile("a.txt"), "root a");
    files()->setResourceRoot(otherRoot.path().string());
    EXPECT_EQ(files()->getStringFromFile("a.txt"), "other root");
}

TEST_F(FileUtilsTest, DirectoriesAreFoundSeparately)
{
    EXPECT_TRUE(files()->isDirectoryExist("en"));
    // A trailing slash is accepted, while a plain file of the right name is not taken for a
    // directory.
    EXPECT_TRUE(files()->isDirectoryExist("ini/"));
    EXPECT_FALSE(files()->isDirectoryExist("a.txt"));
    EXPECT_FALSE(files()->isDirectoryExist("fonts"));
}

TEST_F(FileUtilsTest, ReadsWholeFilesAsTextAndBytes)
{
    files()->setSearchPaths({"en", ""});
    EXPECT_EQ(files()->getStringFromFile("a.txt"), "english a");

    // The length is given because the data contains zero bytes, where a plain C string would end.
    // The line-ending bytes would show any text-mode translation.
    const std::string binary("\x00\x01\xff\r\n\x00z", 7);
    testsupport::writeFile(root.path() / "blob.bin", binary);
    std::vector<unsigned char> bytes = files()->getDataFromFile("blob.bin");
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), binary);
    EXPECT_EQ(files()->getStringFromFile("blob.bin"), binary);

    testsupport::writeFile(root.path() / "empty.txt", "");
    eng::LogCapture log;
    EXPECT_EQ(files()->getStringFromFile("empty.txt"), "");
    // An empty file and a missing one both read as an empty string; only the log tells them apart,
    // so nothing may be logged here.
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileUtilsTest, AMissingFileReadsEmptyAndIsLoggedByName)
{
    eng::LogCapture log;
    EXPECT_EQ(files()->getStringFromFile("ini/missing.xml"), "");
    EXPECT_TRUE(files()->getDataFromFile("ini/missing.xml").empty());
    // Two entries, one for the text read and one for the byte read.
    EXPECT_EQ(log.count("ini/missing.xml"), 2u);
    EXPECT_EQ(files()->getStringFromFile(""), "");
    // An empty name has no file to report, so it gets a message of its own.
    EXPECT_TRUE(log.contains("empty name"));
}

TEST_F(FileUtilsTest, WritablePathEndsWithSlashAndIsCreated)
{
    EXPECT_EQ(files()->getWritablePath(), writable.dir());

    const fs::path nested = writable.path() / "deeper" / "save";
    // Neither "deeper" nor "save" exists yet, so the whole chain of folders has to be created.
    files()->setWritablePath(nested.string());
    EXPECT_EQ(files()->getWritablePath(), nested.string() + "/");
    EXPECT_TRUE(fs::is_directory(nested));

    files()->setWritablePath(nested.string() + "/");
    EXPECT_EQ(files()->getWritablePath(), nested.string() + "/");

    // Removed behind our back: created again on the next query.
    fs::remove_all(nested);
    // The getter itself creates the folder again, so a caller can write to the returned path
    // straight away.
    EXPECT_EQ(files()->getWritablePath(), nested.string() + "/");
    EXPECT_TRUE(fs::is_directory(nested));
}

TEST_F(FileUtilsTest, TheWritableDirectoryIsNotSearched)
{
    testsupport::writeFile(writable.path() / "xmlfile.xml", "<root/>");
    // A bare name doesn't reach the writable folder unless that folder is listed as a search path;
    // reading a saved file otherwise takes its full path.
    EXPECT_FALSE(files()->isFileExist("xmlfile.xml"));
    EXPECT_TRUE(files()->isFileExist(files()->getWritablePath() + "xmlfile.xml"));
}

// ---- atomic writes

TEST_F(FileUtilsTest, AtomicWriteCreatesAndReplaces)
{
    const fs::path target = writable.path() / "r2d2_data";
    ASSERT_TRUE(files()->writeFileAtomically(target.string(), std::string("first")));
    EXPECT_EQ(testsupport::readFile(target), "first");
    ASSERT_TRUE(files()->writeFileAtomically(target.string(), std::string("second, longer")));
    EXPECT_EQ(testsupport::readFile(target), "second, longer");
    // Empty content is a valid write and leaves an existing, empty file.
    ASSERT_TRUE(files()->writeFileAtomically(target.string(), std::string()));
    EXPECT_EQ(testsupport::readFile(target), "");
    // New bytes go to a ".tmp" neighbour first, which must be gone after success. No ".bak"
    // appears because no backup was asked for.
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    EXPECT_FALSE(fs::exists(target.string() + ".bak"));
}

TEST_F(FileUtilsTest, AtomicWriteOfARelativeNameGoesToTheWritableDirectory)
{
    // The zero byte in the middle checks that the byte overload writes by size and doesn't stop
    // early.
    const std::vector<unsigned char> bytes = {'<', 'r', '/', '>', 0, 7};
    ASSERT_TRUE(files()->writeFileAtomically("xmlfile_pugi.xml", bytes));
    std::string written = testsupport::readFile(writable.path() / "xmlfile_pugi.xml");
    EXPECT_EQ(std::vector<unsigned char>(written.begin(), written.end()), bytes);
}

TEST_F(FileUtilsTest, AtomicWriteKeepsABackupWhenAsked)
{
    const fs::path target = writable.path() / "save.xml";
    ASSERT_TRUE(files()->writeFileAtomically(target.string(), std::string("v1"), true));
    EXPECT_FALSE(fs::exists(target.string() + ".bak")); // nothing to keep yet
    ASSERT_TRUE(files()->writeFileAtomically(target.string(), std::string("v2"), true));
    EXPECT_EQ(testsupport::readFile(target), "v2");
    // The backup holds the content from just before the last write, here "v1".
    EXPECT_EQ(testsupport::readFile(target.string() + ".bak"), "v1");
    EXPECT_FALSE(fs::exists(target.string() + ".tmp"));
    // The backup is made through a temporary name of its own, which must not be left behind
    // either.
    EXPECT_FALSE(fs::exists(target.string() + ".bak.tmp"));
}

TEST_F(FileUtilsTest, AFailedAtomicWriteKeepsTheOldFileAndSaysSo)
{
    const fs::path target = writable.path() / "user.xml";
    testsupport::writeFile(target, "good old data");

    struct Case
    {
        const char* what;
        std::string path;
        // Puts the obstacle in place just before the write; the missing directory case needs none.
        std::function<void()> prepare;
    };
    const Case cases[] = {
        // The temporary name is taken by a directory, so the bytes cannot be written at all.
        {"temporary blocked", target.string(), [&] { fs::create_directory(target.string() + ".tmp"); }},
        // The backup cannot be made: the old file must not be touched either.
        {"backup blocked", target.string(), [&] { fs::create_directory(target.string() + ".bak.tmp"); }},
        {"missing directory", (writable.path() / "no" / "such" / "dir.xml").string(), [] {}},
        {"target is a directory", (writable.path() / "adir").string(),
         [&] { fs::create_directories(writable.path() / "adir" / "child"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.prepare();
        // A new capture for each case, so the count of one line below covers this write alone.
        eng::LogCapture log;
        // Only this case asks for a backup, as the blocked ".bak.tmp" name matters only when one
        // is made.
        bool backup = std::string(c.what) == "backup blocked";
        EXPECT_FALSE(files()->writeFileAtomically(c.path, std::string("new data"), backup));
        // Checked in every case, including those that write to another path.
        EXPECT_EQ(testsupport::readFile(target), "good old data");
        ASSERT_EQ(log.lines().size(), 1u);
        // The message must name the path the caller passed, so that a failed save can be traced.
        EXPECT_NE(log.lines()[0].find(c.path), std::string::npos) << log.lines()[0];
        // Obstacles are removed after each case; a leftover ".tmp" folder would make the backup
        // case fail for the wrong reason.
        fs::remove_all(target.string() + ".tmp");
        fs::remove_all(target.string() + ".bak.tmp");
    }
    EXPECT_FALSE(files()->writeFileAtomically("", std::string("x")));
}
