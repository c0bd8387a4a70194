// Resource roots as an overlay: content first, generated placeholder files after it.

#include "engine/FileUtils.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using eng::FileUtils;

namespace
{

// "content" holds real files, "generated" placeholders; some names are in both, some only in one.
class FileOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        files()->resetForTests();
        testsupport::writeFile(content.path() / "images" / "both.png", "content both");
        testsupport::writeFile(content.path() / "ini" / "only-content.xml", "<c/>");
        testsupport::writeFile(content.path() / "en" / "images" / "title.png", "content english title");
        testsupport::writeFile(generated.path() / "images" / "both.png", "generated both");
        testsupport::writeFile(generated.path() / "images" / "only-generated.png", "generated only");
        testsupport::writeFile(generated.path() / "images" / "title.png", "generated title");
        testsupport::writeFile(generated.path() / "en" / "images" / "lang.png", "generated english");
        testsupport::writeFile(content.path() / "images" / "lang.png", "content plain");
        fs::create_directories(generated.path() / "fonts");
        files()->setResourceRoot(content.path().string());
        files()->addResourceRoot(generated.path().string());
    }
    void TearDown() override { files()->resetForTests(); }

    static FileUtils* files() { return FileUtils::getInstance(); }

    testsupport::TempDir content;
    testsupport::TempDir generated;
};

} // namespace

TEST_F(FileOverlayTest, RootsAreListedInLookupOrderWithoutDuplicates)
{
    EXPECT_EQ(files()->getResourceRoots(), (std::vector<std::string>{content.dir(), generated.dir()}));
    EXPECT_EQ(files()->getResourceRoot(), content.dir());
    // The same folder again (with or without a trailing separator) is not added twice.
    files()->addResourceRoot(generated.path().string() + "/");
    files()->addResourceRoot(content.path().string());
    EXPECT_EQ(files()->getResourceRoots().size(), 2u);
}

TEST_F(FileOverlayTest, ContentHidesGeneratedAndEachFillsTheOthersGaps)
{
    struct Case
    {
        std::vector<std::string> searchPaths;
        const char* name;
        std::string expected; // full path; empty: not found
    };
    const std::string c = content.dir(), g = generated.dir();
    const Case cases[] = {
        {{""}, "images/both.png", c + "images/both.png"},
        {{""}, "images/only-generated.png", g + "images/only-generated.png"},
        {{""}, "ini/only-content.xml", c + "ini/only-content.xml"},
        {{""}, "images/missing.png", ""},
        // A language folder wins over the plain folder whichever root holds either.
        {{"en", ""}, "images/title.png", c + "en/images/title.png"},
        {{"en", ""}, "images/lang.png", g + "en/images/lang.png"},
        {{"en", ""}, "images/only-generated.png", g + "images/only-generated.png"},
        // A search path that is not listed is not searched in any root.
        {{"en"}, "images/both.png", ""},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        files()->setSearchPaths(k.searchPaths);
        EXPECT_EQ(files()->fullPathForFilename(k.name), k.expected);
        EXPECT_EQ(files()->isFileExist(k.name), !k.expected.empty());
    }
    files()->setSearchPaths({""});
    EXPECT_EQ(files()->getStringFromFile("images/both.png"), "content both");
    EXPECT_EQ(files()->getStringFromFile("images/only-generated.png"), "generated only");
}

TEST_F(FileOverlayTest, SettingTheRootReplacesOnlyTheFirst)
{
    testsupport::TempDir other;
    testsupport::writeFile(other.path() / "images" / "both.png", "other both");
    files()->setResourceRoot(other.path().string());
    EXPECT_EQ(files()->getResourceRoots(), (std::vector<std::string>{other.dir(), generated.dir()}));
    EXPECT_EQ(files()->getStringFromFile("images/both.png"), "other both");
    EXPECT_EQ(files()->getStringFromFile("images/only-generated.png"), "generated only");
    // The old content root is gone from the lookup.
    EXPECT_FALSE(files()->isFileExist("ini/only-content.xml"));
}

TEST_F(FileOverlayTest, DirectoriesAndAbsoluteEntriesAcrossRoots)
{
    EXPECT_TRUE(files()->isDirectoryExist("fonts")); // only in the generated root
    EXPECT_TRUE(files()->isDirectoryExist("ini"));   // only in the content root
    EXPECT_FALSE(files()->isDirectoryExist("sounds"));

    // An absolute search path is used once, as it stands, not joined to each root.
    testsupport::TempDir elsewhere;
    testsupport::writeFile(elsewhere.path() / "x.txt", "elsewhere");
    files()->setSearchPaths({elsewhere.path().string(), ""});
    EXPECT_EQ(files()->fullPathForFilename("x.txt"), elsewhere.dir() + "x.txt");
    EXPECT_EQ(files()->fullPathForFilename("images/both.png"), content.dir() + "images/both.png");
}

TEST_F(FileOverlayTest, AMissingRootIsLoggedAndSearchedOnceItExists)
{
    const fs::path later = content.path().parent_path() / (content.path().filename().string() + "-later");
    fs::remove_all(later);
    eng::LogCapture log;
    files()->addResourceRoot(later.string());
    EXPECT_TRUE(log.contains("does not exist"));
    EXPECT_FALSE(files()->isFileExist("late.png"));
    // Content arriving later is announced by a purge of the lookup cache (the test helper does that).
    testsupport::writeFile(later / "late.png", "late");
    EXPECT_EQ(files()->getStringFromFile("late.png"), "late");
    fs::remove_all(later);
}

TEST_F(FileOverlayTest, ResetLeavesOneRoot)
{
    files()->resetForTests();
    EXPECT_EQ(files()->getResourceRoots().size(), 1u);
    EXPECT_FALSE(files()->isFileExist(std::string("images/only-generated.png")));
}
