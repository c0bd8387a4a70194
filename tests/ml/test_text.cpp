/*
 * Checks a label that translates, wraps and fits its text, and an action that counts the number on
 * a label towards a target. The Text tests depend on the shared Language, so the fixture loads the
 * packs before each test and replaces them afterwards, and a test that switches language switches
 * back. The ActionText tests need no packs: they use plain labels and drive the action by hand,
 * with startWithTarget first and then update or step.
 */
#include "ml/ActionText.h"
#include "ml/Language.h"
#include "ml/Text.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "engine/Application.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Ref.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

// English packs from the fixtures; labels measure with the engine's fallback metrics (no font files).
class TextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root and the application language have to be set before load(), which reads the
        // packs from that root.
        eng::FileUtils::getInstance()->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/text/");
        eng::Application::getInstance()->setCurrentLanguage(eng::LanguageType::English);
        eng::LogCapture quiet; // the fixture declares a language whose pack is missing
        Language::shared()->load();
        ASSERT_EQ(Language::shared()->current(), "en");
    }

    void TearDown() override
    {
        eng::FileUtils* files = eng::FileUtils::getInstance();
        // The shared Language outlives the fixture. Loading once more from a temporary directory
        // keeps these translations from carrying over, and it must happen before the file settings
        // are reset.
        files->setResourceRoot(testsupport::TempDir().dir());
        eng::LogCapture quiet;
        Language::shared()->load();
        files->resetForTests();
        eng::PoolManager::drain();
    }
};

TEST_F(TextTest, NewTextUsesTheFallbackSystemFont)
{
    IntrusivePtr<Text> text = Text::create();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getFontType(), eng::Label::FontType::SYSTEM);
    EXPECT_EQ(text->eng::Label::getSystemFontName(), "Arial");
    EXPECT_FLOAT_EQ(text->getSystemFontSize(), 27.f);
    EXPECT_FLOAT_EQ(text->getFontSize(), 27.f);
    EXPECT_EQ(text->as_node_pointer(), text.ptr());
}

TEST_F(TextTest, ShowsTheTranslationAndKeepsTheFirstTextAsSource)
{
    IntrusivePtr<Text> text = Text::create();
    text->setString("hello");
    EXPECT_EQ(text->getString(), "Hello");
    EXPECT_EQ(text->getSourceString(), "hello");

    // A string without marks is looked up whole, while keys between # signs are replaced inside a
    // longer text. The source stays at the first string set.
    text->setString("#yes# and #no#");
    EXPECT_EQ(text->getString(), "Yes and No");
    EXPECT_EQ(text->getSourceString(), "hello");

    text->setString("not a key");
    EXPECT_EQ(text->getString(), "not a key");
}

TEST_F(TextTest, WrapWidthStaysTheSameOnScreen)
{
    IntrusivePtr<Text> text = Text::create();
    text->setScale(2.f, 1.f);
    // The width is given as seen on screen, and the label wraps at that width over the absolute x
    // scale: 300 / 2 = 150.
    text->setWidth(300.f);
    EXPECT_FLOAT_EQ(text->getMaxLineWidth(), 150.f);

    struct Step
    {
        float scaleX;
        float expectedWidth;
    };
    // Order matters, since each step starts from the state the last one left: scale 0 has no
    // usable quotient and keeps the 150 from the -2 step.
    const Step steps[] = {
        {0.5f, 600.f},
        {1.f, 300.f},
        {-2.f, 150.f},
        // Shrunk to nothing (the start of a scale-in): the last wrap width stays.
        {0.f, 150.f},
        {3.f, 100.f},
    };
    for (const Step& s : steps)
    {
        text->setScale(s.scaleX, 1.f);
        EXPECT_FLOAT_EQ(text->getMaxLineWidth(), s.expectedWidth) << "x scale " << s.scaleX;
        EXPECT_FLOAT_EQ(text->getScaleX(), s.scaleX);
    }

    // The one-argument overload has to update the wrap width too: 300 / 0.25 = 1200, while
    // getTextWidth still gives the width asked for.
    text->setScale(0.25f); // uniform
    EXPECT_FLOAT_EQ(text->getMaxLineWidth(), 1200.f);
    EXPECT_FLOAT_EQ(text->getTextWidth(), 300.f);
}

TEST_F(TextTest, StretchIsFittedAgainOnEveryStringChange)
{
    IntrusivePtr<Text> text = Text::create();
    const Strech box = strToStrech("120x30:min");
    text->setStretch(box);

    // The expected scale comes from the measured size, so no font metrics are written into the
    // test. The min mode takes the smaller ratio: a 240x20 text in the 120x30 box would give
    // min(0.5, 1.5) = 0.5.
    auto expectedScale = [&]
    {
        const eng::Size size = text->getContentSize();
        return std::min(box.boxsize.width / size.width, box.boxsize.height / size.height);
    };

    text->setString("hello");
    const float shortScale = text->getScaleX();
    EXPECT_FLOAT_EQ(shortScale, expectedScale());
    EXPECT_FLOAT_EQ(text->getScaleY(), shortScale);

    text->setString("long");
    const float longScale = text->getScaleX();
    EXPECT_FLOAT_EQ(longScale, expectedScale());
    EXPECT_LT(longScale, shortScale);
    EXPECT_LE(text->getContentSize().width * longScale, 120.f + 1e-3f);

    // With refitting off, the shorter text keeps the scale fitted for the longer one.
    text->setStrechOnTextChange(false);
    text->setString("hello");
    EXPECT_FLOAT_EQ(text->getScaleX(), longScale);
}

TEST_F(TextTest, WithoutStretchTheScaleIsLeftAlone)
{
    IntrusivePtr<Text> text = Text::create();
    text->setScale(1.5f);
    text->setString("long");
    EXPECT_FLOAT_EQ(text->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(text->getScaleY(), 1.5f);
}

TEST_F(TextTest, FontSizeFollowsTheFontInUse)
{
    IntrusivePtr<Text> ttf = Text::create();
    // The size is set before a font is chosen and must carry over into the TTF config.
    ttf->setFontSize(30.f);
    ttf->setTTFFontName("fonts/any.ttf");
    EXPECT_EQ(ttf->getFontType(), eng::Label::FontType::TTF);
    EXPECT_EQ(ttf->getTTFFontName(), "fonts/any.ttf");
    EXPECT_EQ(ttf->getTTFConfig().fontFilePath, "fonts/any.ttf");
    EXPECT_FLOAT_EQ(ttf->getTTFConfig().fontSize, 30.f);
    ttf->setFontSize(33.f);
    EXPECT_FLOAT_EQ(ttf->getTTFConfig().fontSize, 33.f);

    IntrusivePtr<Text> system = Text::create();
    system->setSystemFontName("Verdana");
    EXPECT_EQ(system->getSystemFontName(), "Verdana");
    // The qualified call reads the name from the base label itself, to check that it agrees with
    // what Text reports.
    EXPECT_EQ(system->eng::Label::getSystemFontName(), "Verdana");
    system->setFontSize(50.f);
    EXPECT_FLOAT_EQ(system->getSystemFontSize(), 50.f);
    EXPECT_FLOAT_EQ(system->getFontSize(), 50.f);

    IntrusivePtr<Text> bitmap = Text::create();
    ASSERT_TRUE(bitmap->setBMFontFilePath("fonts/digits.fnt"));
    bitmap->setFontSize(50.f);
    EXPECT_EQ(bitmap->getFontType(), eng::Label::FontType::BMFONT);
    // A bitmap font leaves the system font size at the default 27, while getFontSize returns the
    // 50 asked for.
    EXPECT_FLOAT_EQ(bitmap->getSystemFontSize(), 27.f);
    EXPECT_FLOAT_EQ(bitmap->getFontSize(), 50.f);
}

TEST_F(TextTest, InitWithABitmapFontSetsWidthTextAndAlignment)
{
    IntrusivePtr<Text> text = Text::create("fonts/digits.fnt", "lives", 200.f, eng::TextHAlignment::CENTER);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getFontType(), eng::Label::FontType::BMFONT);
    EXPECT_FLOAT_EQ(text->getMaxLineWidth(), 200.f);
    // The text passed to create is translated as well: the pack turns the key lives into 20.
    EXPECT_EQ(text->getString(), "20");
    EXPECT_EQ(text->getHorizontalAlignment(), eng::TextHAlignment::CENTER);

    eng::LogCapture log;
    // A bitmap font that cannot be loaded does not make create fail: the text falls back to Arial
    // at 27, still translated and aligned, and the log names the font.
    IntrusivePtr<Text> fallback = Text::create("fonts/none.fnt", "hello", 200.f, eng::TextHAlignment::RIGHT);
    EXPECT_EQ(fallback->getFontType(), eng::Label::FontType::SYSTEM);
    EXPECT_EQ(fallback->eng::Label::getSystemFontName(), "Arial");
    EXPECT_FLOAT_EQ(fallback->getSystemFontSize(), 27.f);
    EXPECT_EQ(fallback->getString(), "Hello");
    EXPECT_EQ(fallback->getHorizontalAlignment(), eng::TextHAlignment::RIGHT);
    EXPECT_TRUE(log.contains("fonts/none.fnt"));
}

TEST_F(TextTest, PackWithSystemFontsOnlyReplacesBitmapFonts)
{
    Language::shared()->set("zh");
    ASSERT_TRUE(Language::shared()->useOnlySystemFont());

    IntrusivePtr<Text> text = Text::create();
    EXPECT_EQ(text->eng::Label::getSystemFontName(), "NotoSansCJK");
    // Under this pack a bitmap font is refused: the call returns false and the pack's system font
    // stays.
    EXPECT_FALSE(text->setBMFontFilePath("fonts/digits.fnt"));
    EXPECT_EQ(text->getFontType(), eng::Label::FontType::SYSTEM);
    EXPECT_EQ(text->getSystemFontName(), "NotoSansCJK");

    IntrusivePtr<Text> created = Text::create("fonts/digits.fnt", "hello", 100.f, eng::TextHAlignment::LEFT);
    EXPECT_EQ(created->getFontType(), eng::Label::FontType::SYSTEM);
    EXPECT_EQ(created->getString(), "你好");
    // Language is shared and SetUp asserts that en is current, so the switch is undone here.
    Language::shared()->set("en");
}

TEST_F(TextTest, LocalisationChangeShowsTheExpandedSourceAgain)
{
    macros::Temporal greeting({{"greet", "hello"}});
    IntrusivePtr<Text> text = Text::create("fonts/digits.fnt", "", 0.f, eng::TextHAlignment::LEFT);
    text->setSourceString("##greet##");
    // The source holds the macro unexpanded. Here ##greet## becomes hello and then Hello; after
    // the switch to de the same source gives Hallo.
    text->onChangeLocalisation();
    EXPECT_EQ(text->getString(), "Hello");

    Language::shared()->set("de");
    text->onChangeLocalisation();
    EXPECT_EQ(text->getString(), "Hallo");
    EXPECT_EQ(text->getFontType(), eng::Label::FontType::BMFONT);
    EXPECT_EQ(text->getBMFontFilePath(), "fonts/digits.fnt");
    Language::shared()->set("en");
}

// ---- ActionText

IntrusivePtr<eng::Label> labelShowing(const std::string& text)
{
    IntrusivePtr<eng::Label> label(eng::Label::create());
    label->setString(text);
    return label;
}

TEST(ActionTextTest, CountsFromTheShownNumberToTheTarget)
{
    struct Case
    {
        const char* shown;
        float target;
        bool integer;
        const char* prefix;
        const char* suffix;
        float t;
        const char* expected;
    };
    // The value is start + (target - start) * t: 10 + (20 - 10) * 0.5 = 15, and 0 - 10 * 0.25 =
    // -2.5, cut to -2. Without the integer flag two decimals are shown.
    const Case cases[] = {
        {"10", 20.f, true, "+", "$", 0.5f, "+15$"},
        {"10", 20.f, true, "", "", 1.f, "20"},
        {"10", 20.f, true, "", "", 0.f, "10"},
        {"0", -10.f, true, "", "", 0.25f, "-2"}, // truncated toward zero
        {"10", 15.f, false, "", " s", 0.5f, "12.50 s"},
        {"score", 100.f, true, "", "", 0.5f, "50"}, // not a number: counts from 0
        {"1..9", 11.f, true, "", "", 0.5f, "6"},    // shown text, not a random range
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        IntrusivePtr<eng::Label> label = labelShowing(c.shown);
        IntrusivePtr<ActionText> action(ActionText::create(1.f, c.target, c.integer, c.prefix, c.suffix));
        // The start number is read from the label here, so the label must already show its text.
        // The update that follows takes a fraction of the run, not seconds.
        action->startWithTarget(label.ptr());
        action->update(c.t);
        EXPECT_EQ(label->getString(), c.expected);
    }
    eng::PoolManager::drain();
}

TEST(ActionTextTest, StepsEndOnTheTarget)
{
    IntrusivePtr<eng::Label> label = labelShowing("100");
    IntrusivePtr<ActionText> action(ActionText::create(2.f, 0.f, true, "", ""));
    action->startWithTarget(label.ptr());
    EXPECT_FLOAT_EQ(action->getStartValue(), 100.f);
    // step takes seconds and adds them up against the duration of 2: 0.5 / 2 is a quarter of the
    // way from 100 to 0, giving 75, and 1.5 / 2 gives 25.
    action->step(0.5f);
    EXPECT_EQ(label->getString(), "75");
    action->step(1.f);
    EXPECT_EQ(label->getString(), "25");
    EXPECT_FALSE(action->isDone());
    action->step(0.5f);
    EXPECT_EQ(label->getString(), "0");
    EXPECT_TRUE(action->isDone());
    eng::PoolManager::drain();
}

TEST(ActionTextTest, CloneCountsTheSameWay)
{
    IntrusivePtr<ActionText> prototype(ActionText::create(1.f, 8.f, false, "x", "!"));
    prototype->setTag(77);
    // The prototype is never started, so the copy reads its own start, 4, from the label. The
    // result x8.00! shows that target, number format, prefix and suffix were all copied.
    IntrusivePtr<ActionText> copy(prototype->clone());
    EXPECT_EQ(copy->getTag(), 77);
    EXPECT_FLOAT_EQ(copy->getDuration(), 1.f);

    IntrusivePtr<eng::Label> label = labelShowing("4");
    copy->startWithTarget(label.ptr());
    copy->update(1.f);
    EXPECT_EQ(label->getString(), "x8.00!");
    eng::PoolManager::drain();
}

TEST(ActionTextTest, TargetMustBeALabel)
{
    IntrusivePtr<eng::Node> node(eng::Node::create());
    IntrusivePtr<ActionText> action(ActionText::create(1.f, 8.f));
    // A plain node has no text to count from, so starting on one is a fatal error.
    EXPECT_FATAL(action->startWithTarget(node.ptr()), "label");
    eng::PoolManager::drain();
}

} // namespace
