/*
 * Checks the log threshold, log capture, content messages and XML reading by looking at the lines
 * that come out. LogLevelTest installs a sink that appends to a vector, logs, and compares the
 * vector. XmlFileTest points the shared FileUtils at a temporary folder, writes small files there,
 * and compares the returned result, the logged line and the filled-in error. Both fixtures change
 * process-wide state, so each TearDown has to undo it before another test runs.
 */
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Restores the threshold and the sink a test changes.
class LogLevelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _threshold = eng::logThreshold();
        // setLogSink hands back the sink it replaces, which is the one TearDown needs. The new
        // sink captures this fixture.
        _previous = eng::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override
    {
        // The sink must go before the fixture is destroyed, or the next log line would be pushed
        // into a dead vector.
        eng::setLogSink(_previous);
        eng::setLogThreshold(_threshold);
    }
    // Messages in order of arrival, without a level prefix: logDebug("d") arrives as "d".
    std::vector<std::string> lines;

private:
    eng::LogLevel _threshold = eng::LogLevel::info;
    eng::LogSink _previous;
};

TEST_F(LogLevelTest, TheThresholdDropsLowerLevelsAndPlainLogIsAWarning)
{
    // The last two rows fix the level of plain log(): it passes at warning but is dropped at
    // error, so it ranks exactly as a warning.
    const struct
    {
        eng::LogLevel threshold;
        std::vector<std::string> seen;
    } cases[] = {
        {eng::LogLevel::debug, {"d", "i", "w", "e", "plain"}},
        {eng::LogLevel::info, {"i", "w", "e", "plain"}},
        {eng::LogLevel::warning, {"w", "e", "plain"}},
        {eng::LogLevel::error, {"e"}},
    };
    for (const auto& c : cases)
    {
        // The sink appends, so lines of the previous case have to go first.
        lines.clear();
        eng::setLogThreshold(c.threshold);
        eng::logDebug("d");
        eng::logInfo("i");
        eng::logAt(eng::LogLevel::warning, "%s", "w");
        eng::logError("%c", 'e');
        eng::log("plain");
        EXPECT_EQ(lines, c.seen);
    }
}

TEST_F(LogLevelTest, ACaptureSeesEveryLevelAndPutsTheThresholdBack)
{
    eng::setLogThreshold(eng::LogLevel::warning);
    {
        // A capture lowers the threshold while it lives, so a debug line gets through although
        // warning is set. The block ends its life, as its destructor puts the threshold back.
        eng::LogCapture capture;
        eng::logDebug("chatter %d", 1);
        EXPECT_TRUE(capture.contains("chatter 1"));
    }
    EXPECT_EQ(eng::logThreshold(), eng::LogLevel::warning);
    eng::logDebug("after");
    // Empty for two reasons: "after" is below the restored threshold, and "chatter 1" went to the
    // capture instead of this sink.
    EXPECT_TRUE(lines.empty());
}

TEST_F(LogLevelTest, ContentLinesNameFileLineAndColumn)
{
    EXPECT_EQ(eng::contentMessage("ini/a.xml", 3, 7, true, "bad"), "ini/a.xml:3:7: error: bad");
    EXPECT_EQ(eng::contentMessage("ini/a.xml", 3, 0, false, "odd"), "ini/a.xml:3: warning: odd");
    EXPECT_EQ(eng::contentMessage("ini/a.xml", 0, 0, true, "gone"), "ini/a.xml: error: gone");
    eng::setLogThreshold(eng::LogLevel::warning);
    eng::contentError("f.xml", 1, 2, "e");
    eng::contentWarning("f.xml", 0, 0, "w");
    EXPECT_EQ(lines, (std::vector<std::string>{"f.xml:1:2: error: e", "f.xml: warning: w"}));
}

TEST_F(LogLevelTest, AFatalAssertionNamesTheContentFileBeingRead)
{
    eng::LogCapture capture;
    {
        // Scopes nest, and the innermost one names the current file.
        eng::ContentScope outer("ini/outer.xml");
        eng::ContentScope inner("ini/inner.xml");
        EXPECT_EQ(eng::ContentScope::current(), "ini/inner.xml");
        EXPECT_FATAL(ENG_ASSERT_MSG(false, "radius > 0"), "radius > 0");
    }
    EXPECT_TRUE(capture.contains("ini/inner.xml: error: content assertion failed: radius > 0"));
    EXPECT_EQ(eng::ContentScope::current(), "");
    // Just after a load (a screen asserting a child its layout lacks) the last file read is named.
    capture.clear();
    // No scope is open now, yet inner.xml is named although the scope of outer.xml closed last.
    // Closing a scope therefore does not make its file the last one read.
    EXPECT_FATAL(ENG_ASSERT_MSG(false, "child"), "child");
    EXPECT_TRUE(capture.contains(
        "ini/inner.xml: error: content assertion failed: child (the last content file read)"));
}

TEST(LineColumn, OffsetsTurnIntoOneBasedLinesAndColumns)
{
    const std::string text = "ab\ncd\n\nx";
    const struct
    {
        size_t offset;
        int line, column;
    } cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 2, 1}, {5, 2, 3}, {6, 3, 1}, {7, 4, 1}, {99, 4, 2}};
    for (const auto& c : cases)
    {
        // Zero is never a right answer here, so outputs left unset would fail.
        int line = 0, column = 0;
        eng::lineColumnAt(text, c.offset, line, column);
        EXPECT_EQ(line, c.line) << c.offset;
        EXPECT_EQ(column, c.column) << c.offset;
    }
}

class XmlFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        eng::FileUtils::getInstance()->resetForTests();
        eng::FileUtils::getInstance()->setResourceRoot(root.path().string());
    }
    // Runs before the members are destroyed, so FileUtils is reset while the folder object still
    // exists.
    void TearDown() override { eng::FileUtils::getInstance()->resetForTests(); }
    testsupport::TempDir root;
};

TEST_F(XmlFileTest, BrokenMissingAndEmptyFilesAreLoggedWithTheirPlace)
{
    testsupport::writeFile(root.path() / "ini/good.xml", "<a>\n  <b x=\"1\"/>\n</a>\n");
    testsupport::writeFile(root.path() / "ini/bad.xml", "<a>\n  <b x=\"1\">\n</a>\n");
    testsupport::writeFile(root.path() / "ini/empty.xml", "");
    testsupport::writeFile(root.path() / "ini/comment.xml", "<!-- nothing -->\n");
    const struct
    {
        const char* file;
        eng::XmlRead result;
        // Null when nothing may be logged.
        const char* line;
    } cases[] = {
        {"ini/good.xml", eng::XmlRead::ok, nullptr},
        {"ini/bad.xml", eng::XmlRead::broken, "ini/bad.xml:3:3: error: not XML: Start-end tags mismatch"},
        {"ini/empty.xml", eng::XmlRead::broken, "ini/empty.xml: error: not XML: the file is empty"},
        {"ini/comment.xml", eng::XmlRead::broken, "ini/comment.xml: error: not XML: no top element"},
        {"ini/none.xml", eng::XmlRead::missing, "ini/none.xml: error: file not found"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        eng::LogCapture log;
        pugi::xml_document doc;
        eng::XmlError error;
        EXPECT_EQ(eng::readXmlFile(doc, c.file, &error), c.result);
        if (!c.line)
        {
            EXPECT_TRUE(log.lines().empty());
            EXPECT_STREQ(doc.document_element().name(), "a");
            continue;
        }
        // An assertion rather than an expectation, because the next check indexes the first line.
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0], c.line);
        EXPECT_EQ(error.file, c.file);
        // A failed read leaves no partial tree, even for ini/bad.xml, where <a> was opened before
        // the error.
        EXPECT_FALSE(doc.document_element());
    }
}

TEST_F(XmlFileTest, OptionalAndQuietReadsLogNothing)
{
    testsupport::writeFile(root.path() / "bad.xml", "<a");
    eng::LogCapture log;
    pugi::xml_document doc;
    eng::XmlOptions optional;
    optional.optional = true;
    EXPECT_EQ(eng::readXmlFile(doc, "none.xml", nullptr, optional), eng::XmlRead::missing);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(eng::readXmlFile(doc, "bad.xml", nullptr, optional), eng::XmlRead::broken);
    EXPECT_EQ(log.lines().size(), 1u) << "optional covers a missing file, never a broken one";
    eng::XmlOptions quiet;
    quiet.quiet = true;
    eng::XmlError error;
    // Quiet hides the log line for a broken file, so the count stays at the one from the optional
    // read. The place is still reported through the error.
    EXPECT_EQ(eng::readXmlFile(doc, "bad.xml", &error, quiet), eng::XmlRead::broken);
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(error.line, 1);
    EXPECT_GT(error.column, 1);
}

TEST_F(XmlFileTest, ASourceNamesTheLineOfNodesAndAttributes)
{
    eng::XmlSource source;
    ASSERT_EQ(source.parse("<root>\n  <unit name=\"a\"\n        radius=\"0\"/>\n  <b/>\n</root>", "u.xml"),
              eng::XmlRead::ok);
    const pugi::xml_node unit = source.root().child("unit");
    EXPECT_EQ(source.lineOf(source.root()), 1);
    EXPECT_EQ(source.lineOf(unit), 2);
    // An attribute is looked up together with its node. "radius" stands one line below the start
    // of its own tag, so the two calls give 2 and 3.
    EXPECT_EQ(source.lineOf(unit.attribute("name"), unit), 2);
    EXPECT_EQ(source.lineOf(unit.attribute("radius"), unit), 3);
    EXPECT_EQ(source.lineOf(source.root().child("b")), 4);
    // A null node gives 0, the value contentMessage treats as no line.
    EXPECT_EQ(source.lineOf(pugi::xml_node()), 0);
}

} // namespace
