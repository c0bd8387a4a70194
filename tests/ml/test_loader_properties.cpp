// Layout properties: names and ids, the value forms, the node-kind requirements and the dispatch order.

#include "test_loader_sandbox.h"

#include "ml/ImageManager.h"
#include "ml/Language.h"
#include "ml/LayerExt.h"
#include "ml/NodeExt.h"
#include "ml/SpriteExt.h"
#include "ml/Text.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/loadxml/xmlProperties.h"
#include "ml/macroses.h"

#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Label.h"
#include "engine/MenuItem.h"
#include "engine/Node.h"
#include "engine/ProgressTimer.h"
#include "engine/ShaderProgram.h"
#include "engine/Slider.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{

using mltest::LoaderSandbox;

// Passes a property by name or id, with its value as text, to xmlLoader::setProperty and reads the
// effect back from the node. A true result means that something took the property; false means
// that nothing did. Some properties on the wrong kind of node raise a fatal assertion instead.
// Macros are expanded before a value is offered to the extension by id, then to the built-in
// table, and last to the extension by name. Unlike the action tests there is no TearDown, so tests
// that change shared state undo it themselves.
class PropertiesTest : public ::testing::Test
{
protected:
    LoaderSandbox sandbox;
    testsupport::AssertTrap trap;
};

// A node extension that takes some properties itself.
class PropertyExt : public NodeExt_
{
public:
    // Creates the node already held by a reference-counting pointer and runs init() on it, so
    // callers get a node that is ready and must keep the pointer for as long as they use it.
    static IntrusivePtr<PropertyExt> create()
    {
        auto node = make_intrusive<PropertyExt>();
        node->init();
        return node;
    }
    // Takes only the id of "x". Returning true stops the search, so the table never moves the
    // node; false lets the table have its turn. Ids that are refused are not recorded.
    bool setProperty(int id, const std::string& value) override
    {
        if (id == xmlLoader::kPosX)
        {
            byId.push_back(value);
            return true;
        }
        return false;
    }
    // Records the call before deciding, so byName also shows properties that were offered and
    // refused. An empty byName therefore proves that no call by name took place.
    bool setProperty(const std::string& name, const std::string& value) override
    {
        byName.push_back(name + "=" + value);
        return name == "custom";
    }
    std::vector<std::string> byId, byName;
};

TEST_F(PropertiesTest, NamesAndIdsOfTheTable)
{
    // The ids are checked as plain numbers because callers may use them directly; a test below
    // passes 21 for "pos". Renumbering an entry would break such calls even if the names still
    // matched.
    struct Case
    {
        const char* name;
        int id;
    } cases[] = {
        {"type", 20},
        {"pos", 21},
        {"x", 22},
        {"y", 23},
        {"scale", 24},
        {"rotation", 25},
        {"strech", 26},
        {"size", 27},
        {"visible", 28},
        {"z", 29},
        {"globalzorder", 30},
        {"center", 31},
        {"tag", 32},
        {"cascadecolor", 33},
        {"cascadeopacity", 34},
        {"name", 35},
        {"image", 36},
        {"blending", 37},
        {"textureparameter", 38},
        {"texturerect", 39},
        {"opacity", 40},
        {"color", 41},
        {"animation", 42},
        {"imageN", 43},
        {"imageS", 44},
        {"imageD", 45},
        {"text", 46},
        {"font", 47},
        {"fontttf", 49},
        {"fontsize", 50},
        {"textwidth", 51},
        {"textalign", 52},
        {"enableshadow", 53},
        {"disableshadow", 54},
        {"enableoutline", 55},
        {"disableoutline", 56},
        {"enableglow", 57},
        {"disableglow", 58},
        {"callback", 59},
        {"enabled", 60},
        {"scale_effect", 61},
        {"sound", 62},
        {"path", 63},
        {"template", 64},
        {"cols", 65},
        {"alignstartpos", 66},
        {"gridsize", 67},
        {"scissorrect", 68},
        {"scissorenabled", 69},
        {"scrollenabled", 70},
        {"allowscrollbyx", 71},
        {"allowscrollbyy", 72},
        {"mousescrollenabled", 73},
        {"mousescrollspeed", 74},
        {"progresstype", 76},
        {"percent", 77},
        {"midpoint", 78},
        {"barchangerate", 79},
        {"useblur", 80},
        {"progressimage", 82},
        {"shaderprogram", 83},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xmlLoader::strToPropertyType(c.name), c.id);
        // The way back has to give the same name, so no two names may share an id.
        EXPECT_EQ(xmlLoader::propertyTypeToStr(c.id), c.name);
    }
    // An unknown name gives 0, which is why 0 cannot be the id of a real property.
    EXPECT_EQ(xmlLoader::strToPropertyType("no_such_property"), 0);
    // Gaps in the numbering give an empty name, not an error.
    for (int unlisted : {48, 75, 81})
        EXPECT_EQ(xmlLoader::propertyTypeToStr(unlisted), "");

    // Adds an entry to the loader's shared table, and nothing here takes it out again. The name
    // and the id 120 lie clear of the built-in ones, which run from 20 to 83.
    xmlLoader::bookProperty("test_game_property", 120);
    EXPECT_EQ(xmlLoader::strToPropertyType("test_game_property"), 120);
    EXPECT_EQ(xmlLoader::propertyTypeToStr(120), "test_game_property");
}

TEST_F(PropertiesTest, NodePropertiesAndTheirValueForms)
{
    macros::Temporal macro({{"prop_macro", "7"}});
    using Check = std::function<void(eng::Node*)>;
    // The positions are worked out against a frame of 1024x768: "frame:0.5x0.5" gives 512 and 384.
    // In "right:-10x20add:0x5" the x is 1024 - 10 = 1014, and the part after "add:" is added on
    // top, so y is 20 + 5 = 25. The letter x parts the two numbers, and either may be negative.
    struct Case
    {
        const char* name;
        const char* value;
        Check check;
    } cases[] = {
        {"pos", "frame:0.5x0.5", [](eng::Node* n) { EXPECT_EQ(n->getPosition(), eng::Vec2(512, 384)); }},
        {"pos", "right:-10x20add:0x5",
         [](eng::Node* n) { EXPECT_EQ(n->getPosition(), eng::Vec2(1014, 25)); }},
        {"pos", "120x-35.5", [](eng::Node* n) { EXPECT_EQ(n->getPosition(), eng::Vec2(120, -35.5f)); }},
        {"x", "##prop_macro##", [](eng::Node* n) { EXPECT_FLOAT_EQ(n->getPositionX(), 7.f); }},
        {"y", "-3", [](eng::Node* n) { EXPECT_FLOAT_EQ(n->getPositionY(), -3.f); }},
        {"scale", "2",
         [](eng::Node* n)
         {
             // A single number sets both axes, while the form with an x sets each one.
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 2.f);
         }},
        {"scale", "2x3",
         [](eng::Node* n)
         {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2.f);
             EXPECT_FLOAT_EQ(n->getScaleY(), 3.f);
         }},
        {"rotation", "45", [](eng::Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 45.f); }},
        {"size", "10x20", [](eng::Node* n) { EXPECT_EQ(n->getContentSize(), eng::Size(10, 20)); }},
        {"visible", "no", [](eng::Node* n) { EXPECT_FALSE(n->isVisible()); }},
        {"z", "5", [](eng::Node* n) { EXPECT_EQ(n->getLocalZOrder(), 5); }},
        {"globalzorder", "3", [](eng::Node* n) { EXPECT_FLOAT_EQ(n->getGlobalZOrder(), 3.f); }},
        {"center", "0x1", [](eng::Node* n) { EXPECT_EQ(n->getAnchorPoint(), eng::Vec2(0, 1)); }},
        {"tag", "9", [](eng::Node* n) { EXPECT_EQ(n->getTag(), 9); }},
        {"cascadecolor", "yes", [](eng::Node* n) { EXPECT_TRUE(n->isCascadeColorEnabled()); }},
        {"cascadeopacity", "yes", [](eng::Node* n) { EXPECT_TRUE(n->isCascadeOpacityEnabled()); }},
        {"name", "named", [](eng::Node* n) { EXPECT_EQ(n->getName(), "named"); }},
        {"opacity", "128", [](eng::Node* n) { EXPECT_EQ(n->getOpacity(), 128); }},
        {"color", "", [](eng::Node* n) { EXPECT_EQ(n->getColor(), eng::Color3B::WHITE); }},
        {"color", "FF0000", [](eng::Node* n) { EXPECT_EQ(n->getColor(), eng::Color3B::RED); }},
        {"shaderprogram", "grayscale",
         [](eng::Node* n) { EXPECT_EQ(n->getShaderProgram(), eng::ShaderProgram::getGrayscale()); }},
        {"shaderprogram", "default",
         [](eng::Node* n) { EXPECT_EQ(n->getShaderProgram(), eng::ShaderProgram::getDefault()); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        IntrusivePtr<eng::Node> node(eng::Node::create());
        // Starting from blue makes the colour cases mean something: an empty value has to turn the
        // node white, which a node that was white already could not show.
        node->setColor(eng::Color3B::BLUE);
        EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), c.name, c.value));
        c.check(node.ptr());
    }
}

TEST_F(PropertiesTest, WrongNodeKindsAndBadValuesAreFatal)
{
    // The messages are the condition texts of the loader's own assertions, spacing included, so
    // rewording one of those conditions means changing it here as well.
    struct Case
    {
        const char* name;
        const char* value;
        const char* message;
    } cases[] = {
        {"color", "FFF", "value.empty( ) || value.size( ) == 6"},
        {"blending", "additive", "sprite || progress"},
        {"textureparameter", "repeat", "sprite && sprite->getTexture()"},
        {"texturerect", "0x0,1x1", "sprite && sprite->getTexture()"},
        {"imageN", "a.png", "menuitem || slider"},
        {"imageS", "a.png", "menuitem || slider"},
        {"imageD", "a.png", "menuitem || slider"},
        {"text", "hello", "menuitem || text"},
        {"font", "a.fnt", "menuitem || text"},
        {"textwidth", "100", "text"},
        {"callback", "close", "menuitem || slider"},
        {"scale_effect", "yes", "menuitem"},
        {"sound", "click", "menuitem"},
        {"cols", "2", "scrollmenu"},
        {"gridsize", "10x10", "scrollmenu"},
        {"mousescrollspeed", "5", "scrollmenu"},
        {"useblur", "yes", "dynamic_cast<LayerBlur*>(node)"},
        {"progressimage", "a.png", "slider"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A plain node is none of the kinds named in the conditions. The "color" case is
        // different, as it fails on its value: three digits where six or none are allowed.
        IntrusivePtr<eng::Node> node(eng::Node::create());
        EXPECT_FATAL(xmlLoader::setProperty(node.ptr(), c.name, c.value), c.message);
    }
    // The cast gives the null pointer a node type so that the call can be resolved.
    EXPECT_FATAL(xmlLoader::setProperty(static_cast<eng::Node*>(nullptr), "pos", "1x1"), "node");
}

TEST_F(PropertiesTest, PropertiesWithoutHandlerAreLoggedOnceAndNotHandled)
{
    IntrusivePtr<eng::Node> node(eng::Node::create());
    // The name is part of the logged line, and another test counts the same ids. A name used only
    // here keeps the counts of the two apart.
    node->setName("unhandled_props_node");
    eng::LogCapture log;
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "path", "a/b"));
    // A second call with a different value is refused again but adds no second line, so the value
    // plays no part in what counts as already logged.
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "path", "c"));
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "enabled", "yes")) << "only menu items and sliders";
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "percent", "5"));
    // The message carries the id, not the name: 63 is "path" and 60 is "enabled".
    EXPECT_EQ(log.count("property with name[63] not dispathed node by name[unhandled_props_node]"), 1u);
    EXPECT_EQ(log.count("property with name[60] not dispathed node by name[unhandled_props_node]"), 1u);

    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "template", "x.xml")) << "never passed on";
    // True without any effect on the node, so a layout may give an image to a plain node without a
    // log line. The same holds for "type" below.
    EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), "image", "whatever.png")) << "ignored on plain nodes";
    EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), "type", "sprite")) << "consumed by the loader";
}

TEST_F(PropertiesTest, TheExtensionIsAskedFirstByIdAndLastByName)
{
    // The three stages are told apart by what this node accepts: "x" by id, "custom" by name, and
    // nothing else.
    IntrusivePtr<PropertyExt> node = PropertyExt::create();
    macros::Temporal macro({{"ext_macro", "expanded"}});

    EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), "x", "##ext_macro##"));
    EXPECT_EQ(node->byId, std::vector<std::string>{"expanded"}) << "the value reaches it macro-expanded";
    EXPECT_FLOAT_EQ(node->getPositionX(), 0.f) << "the table is not used when the extension took it";

    // The extension refuses the id of "y", so the table sets it and the search ends there.
    EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), "y", "4"));
    EXPECT_TRUE(node->byName.empty()) << "handled by the table: no call by name";

    // This name is not in the table, so only the last stage can take it. The list then holds
    // exactly one entry, which shows that neither "x" nor "y" got this far.
    EXPECT_TRUE(xmlLoader::setProperty(node.ptr(), "custom", "##ext_macro##"));
    EXPECT_EQ(node->byName, std::vector<std::string>{"custom=expanded"});
    // Refused at every stage, so the result is false; an unknown name raises no assertion.
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "other_unknown", "1"));
}

TEST_F(PropertiesTest, RegisteredHandlersComeBeforeTheTable)
{
    // The handler keeps a reference to this vector, so it has to be unregistered before the test
    // ends.
    std::vector<std::string> seen;
    xmlLoader::registerPropertyHandler(xmlLoader::kSound,
                                       [&seen](eng::Node* node, int id, const std::string& v)
                                       {
                                           // A false result passes the property on, so one handler
                                           // can serve a single kind of node and leave the rest
                                           // alone.
                                           if (!dynamic_cast<eng::MenuItem*>(node)) return false;
                                           seen.push_back(v);
                                           return true;
                                       });
    IntrusivePtr<eng::MenuItem> item(eng::MenuItem::create());
    EXPECT_TRUE(xmlLoader::setProperty(item.ptr(), "sound", "click"));
    EXPECT_EQ(seen, std::vector<std::string>{"click"});
    // Works by id. The handler would otherwise outlive the test and write into a vector that no
    // longer exists.
    xmlLoader::unregisterPropertyHandlers(xmlLoader::kSound);
    // Without the handler the table is reached. A menu item passes its kind check, so the answer
    // is false and not the "menuitem" assertion that a plain node gets.
    EXPECT_FALSE(xmlLoader::setProperty(item.ptr(), "sound", "click")) << "the engine item has no sound";
}

TEST_F(PropertiesTest, SpriteImagesBlendingAndTextureParameters)
{
    // The image is 16 by 8 in spite of its name; the unequal sides would reveal swapped width and
    // height.
    sandbox.png("images/square16.png", 16, 8);
    IntrusivePtr<eng::Sprite> sprite(eng::Sprite::create());
    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "image", "images/square16.png"));
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), eng::Size(16, 8));

    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "blending", "additive"));
    EXPECT_EQ(sprite->getBlendFunc(), eng::BlendFunc::ADDITIVE);

    // Needs a texture, so the image has to be set first; without one this is the fatal "sprite &&
    // sprite->getTexture()". The settings belong to the texture, so other sprites that share it
    // are affected as well.
    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "textureparameter", "repeat"));
    EXPECT_EQ(sprite->getTexture()->getTexParameters().wrapS, eng::Texture2D::Wrap::Repeat);
    // The one value "repeat" sets two things, the wrapping and the nearest filter.
    EXPECT_EQ(sprite->getTexture()->getTexParameters().magFilter, eng::Texture2D::Filter::Nearest);

    // The position comes before the comma and the size after it, so "2x2,4x4" is a 4x4 area that
    // starts at (2, 2).
    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "texturerect", "2x2,4x4"));
    EXPECT_EQ(sprite->getTextureRect(), eng::Rect(2, 2, 4, 4));

    // A progress timer gets a new sprite of the image; blending then applies to that sprite.
    IntrusivePtr<eng::ProgressTimer> timer(eng::ProgressTimer::create(nullptr));
    // The timer was created without a sprite, so the image has to come before the blending, which
    // is checked on the sprite made here.
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "image", "images/square16.png"));
    ASSERT_NE(timer->getSprite(), nullptr);
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "blending", "disable"));
    EXPECT_EQ(timer->getSprite()->getBlendFunc(), eng::BlendFunc::DISABLE);
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "progresstype", "radial"));
    EXPECT_EQ(timer->getType(), eng::ProgressTimer::Type::RADIAL);
    // A progress timer keeps the fraction, while a slider cuts it off: 42.5 stays 42.5 here, but
    // 37.9 becomes 37 in the slider test.
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "percent", "42.5"));
    EXPECT_FLOAT_EQ(timer->getPercentage(), 42.5f);
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "midpoint", "0x0.5"));
    EXPECT_EQ(timer->getMidpoint(), eng::Vec2(0, 0.5f));
    EXPECT_TRUE(xmlLoader::setProperty(timer.ptr(), "barchangerate", "1x0"));
    EXPECT_EQ(timer->getBarChangeRate(), eng::Vec2(1, 0));
}

TEST_F(PropertiesTest, SliderPartsPercentAndCallback)
{
    sandbox.png("images/bar.png", 100, 10);
    sandbox.png("images/progress.png", 100, 10);
    sandbox.png("images/ball.png", 10, 10);
    IntrusivePtr<eng::Slider> slider(eng::Slider::create());
    // On a slider "image" is the bar and "imageN" is the ball, while on a menu item "imageN" is
    // the normal image.
    ASSERT_TRUE(xmlLoader::setProperty(slider.ptr(), "image", "images/bar.png"));
    ASSERT_TRUE(xmlLoader::setProperty(slider.ptr(), "imageN", "images/ball.png"));
    ASSERT_NE(slider->getBarSprite(), nullptr);
    ASSERT_NE(slider->getBallNormalSprite(), nullptr);

    // Read before the progress image is set, to compare afterwards. A slider without a progress
    // bar gives null here.
    eng::ShaderProgram* shader =
        slider->getProgressBar() ? slider->getProgressBar()->getShaderProgram() : nullptr;
    // Goes to the progress bar, which holds a sprite of its own, and must leave the sprite of the
    // slider's bar alone.
    ASSERT_TRUE(xmlLoader::setProperty(slider.ptr(), "progressimage", "images/progress.png"));
    ASSERT_NE(slider->getProgressBar(), nullptr);
    EXPECT_NE(slider->getProgressBar()->getSprite(), nullptr);
    EXPECT_EQ(slider->getBarSprite()->getTexture()->getContentSize(), eng::Size(100, 10))
        << "the bar keeps its own texture";
    EXPECT_EQ(slider->getProgressBar()->getShaderProgram(), shader) << "only the texture changes";

    EXPECT_TRUE(xmlLoader::setProperty(slider.ptr(), "percent", "37.9"));
    EXPECT_EQ(slider->getPercent(), 37) << "truncated";
    // "enabled" works on sliders and menu items. On a plain node it is not handled and gives
    // false.
    EXPECT_TRUE(xmlLoader::setProperty(slider.ptr(), "enabled", "no"));
    EXPECT_FALSE(slider->isEnabled());
}

TEST_F(PropertiesTest, TextPropertiesGoToTheLabel)
{
    IntrusivePtr<Text> text = Text::create();
    macros::Temporal macro({{"text_macro", "Hello"}});
    // A macro may stand inside a longer text; the rest is kept as it is, including the blank after
    // it.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "text", "##text_macro## world"));
    EXPECT_EQ(text->getString(), "Hello world");
    // The source string is also the expanded text, not the one with the macro marks.
    EXPECT_EQ(text->getSourceString(), "Hello world");

    // One property covers two kinds of font: a bare name becomes the system font, while a path
    // ending in .ttf becomes the TTF font.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "font", "Verdana"));
    EXPECT_EQ(text->getSystemFontName(), "Verdana");
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "font", "fonts/some.ttf"));
    EXPECT_EQ(text->getTTFFontName(), "fonts/some.ttf");
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "fontsize", "33"));
    EXPECT_FLOAT_EQ(text->getFontSize(), 33.f);
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "textwidth", "300"));
    EXPECT_FLOAT_EQ(text->getTextWidth(), 300.f);
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "textalign", "right"));
    EXPECT_EQ(text->getHorizontalAlignment(), eng::TextHAlignment::RIGHT);
    // An unknown word means left and is no error. The alignment was right before, so the change
    // can be seen.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "textalign", "anything"));
    EXPECT_EQ(text->getHorizontalAlignment(), eng::TextHAlignment::LEFT);

    // The value is made of named parts, and a part left out takes its default. Here only the
    // offset is given, so the colour is opaque black.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "enableshadow", "offset:3x-4"));
    EXPECT_TRUE(text->getShadow().enabled);
    EXPECT_EQ(text->getShadow().offset, eng::Size(3, -4));
    EXPECT_EQ(text->getShadow().color, eng::Color4B(0, 0, 0, 255)) << "default colour 000000FF";
    // Switching off needs no value. Each effect is enabled first, so that false is a change and
    // not simply the starting state.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "disableshadow", ""));
    EXPECT_FALSE(text->getShadow().enabled);

    // Eight hex digits include the alpha at the end: 80 is 128. The width is not given and falls
    // back to 1.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "enableoutline", "color:FF000080"));
    EXPECT_TRUE(text->getOutline().enabled);
    EXPECT_EQ(text->getOutline().width, 1);
    EXPECT_EQ(text->getOutline().color, eng::Color4B(255, 0, 0, 128));
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "disableoutline", ""));
    EXPECT_FALSE(text->getOutline().enabled);

    // Glow takes the bare colour, without the "color:" that the outline uses.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "enableglow", "00FF00FF"));
    EXPECT_TRUE(text->getGlow().enabled);
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "disableglow", ""));
    EXPECT_FALSE(text->getGlow().enabled);
}

TEST_F(PropertiesTest, StrechFitsTheNodeAndTextKeepsIt)
{
    IntrusivePtr<eng::Node> node(eng::Node::create());
    node->setContentSize(eng::Size(100, 50));
    // The box of 50x50 over a content of 100x50 gives the factors 0.5 and 1. "min" takes the
    // smaller one for both axes, so the proportions stay the same.
    ASSERT_TRUE(xmlLoader::setProperty(node.ptr(), "strech", "50x50:min"));
    EXPECT_FLOAT_EQ(node->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(node->getScaleY(), 0.5f);

    node->setScale(-1.f, 1.f);
    // The factors are 200 / 100 = 2 and 200 / 50 = 4. "max" picks 4, and the part in brackets sets
    // 3 as the upper bound. The factors come from the content size, not from the scale the node
    // already has.
    strechNode(node.ptr(), strToStrech("200x200:max[max:3]"));
    EXPECT_FLOAT_EQ(node->getScaleX(), 3.f) << "the larger factor 4, bounded by max";
    EXPECT_FLOAT_EQ(node->getScaleY(), -4.f) << "a mirrored x negates the new y (below the upper bound)";

    IntrusivePtr<eng::Node> empty(eng::Node::create());
    // The factor is the box divided by the content size, which has no value for a size of zero, so
    // the scale has to stay at 1.
    strechNode(empty.ptr(), strToStrech("50x50:xy"));
    EXPECT_FLOAT_EQ(empty->getScaleX(), 1.f) << "a zero content size changes nothing";

    IntrusivePtr<Text> text = Text::create();
    // A text stores the box and the mode, which can be read back with getStretch().
    ASSERT_TRUE(xmlLoader::setProperty(text.ptr(), "strech", "40x10:x"));
    EXPECT_EQ(text->getStretch().boxsize, eng::Size(40, 10));
    EXPECT_EQ(text->getStretch().mode, Strech::Mode::x);
}

TEST_F(PropertiesTest, MenuItemImagesCallbackAndEnabled)
{
    sandbox.png("images/button.png", 20, 10);
    sandbox.png("images/button_s.png", 20, 10);
    // Starts without images, so the size checked below can only come from the 20x10 picture set
    // through "imageN".
    IntrusivePtr<eng::MenuItemImage> item(eng::MenuItemImage::create());
    EXPECT_TRUE(xmlLoader::setProperty(item.ptr(), "imageN", "images/button.png"));
    EXPECT_TRUE(xmlLoader::setProperty(item.ptr(), "imageS", "images/button_s.png"));
    EXPECT_NE(item->getNormalImage(), nullptr);
    EXPECT_NE(item->getSelectedImage(), nullptr);
    EXPECT_EQ(item->getContentSize(), eng::Size(20, 10));

    EXPECT_TRUE(xmlLoader::setProperty(item.ptr(), "enabled", "no"));
    EXPECT_FALSE(item->isEnabled());

    // The callback comes from the directory stack.
    IntrusivePtr<LayerExt> layer = LayerExt::create();
    // A callback name is looked up in the objects that are booked at that moment, so the layer has
    // to be booked before "callback" is set.
    xmlLoader::bookDirectory(layer.ptr());
    EXPECT_TRUE(xmlLoader::setProperty(item.ptr(), "callback", "close"));
    // Undoes the booking, so that later lookups do not find this layer. The item keeps the
    // callback it was given, as the next check shows.
    xmlLoader::unbookDirectory(layer.ptr());
    EXPECT_TRUE(item->getCallback());
}

TEST_F(PropertiesTest, AnimationRunsAtOnceAndAnUnknownShaderIsLogged)
{
    eng::Scene* scene = sandbox.runScene();
    eng::Node* node = eng::Node::create();
    scene->addChild(node);
    // The value is an action text in the same language as load_action reads. It is started right
    // away, so exactly one action is running before the first step.
    EXPECT_TRUE(xmlLoader::setProperty(node, "animation", "MoveBy[1,60,0]"));
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    sandbox.step(60);
    // Exactly 60 steps with none to spare, so the position is compared with a small tolerance.
    EXPECT_NEAR(node->getPositionX(), 60.f, 1e-3);

    eng::LogCapture log;
    // The property counts as handled although the shader cannot be made; the failure appears only
    // in the log, not in the result.
    EXPECT_TRUE(xmlLoader::setProperty(node, "shaderprogram", "shaders/no_such_shader"));
    EXPECT_TRUE(log.contains("cannot create GL shader program by name or path: [shaders/no_such_shader]"));
}

// The condition text of the fatal assertion that `call` raises, or "(none)".
std::string fatalCondition(const std::function<void()>& call)
{
    // Sets a trap of its own, because this function stands outside the fixture. When a fixture
    // test calls it, the trap is nested inside the fixture's.
    testsupport::AssertTrap trap;
    try
    {
        call();
    }
    catch (const eng::FatalAssertion& e)
    {
        return e.condition;
    }
    // Reached only when the call returns normally. The text matches none of the expected
    // conditions, so a missing assertion fails the comparison. Exceptions of other types are not
    // caught here.
    return "(none)";
}

TEST_F(PropertiesTest, NodeKindRequirementsNameTheExactCondition)
{
    // Compares the whole condition for equality, so "text" is not satisfied by "menuitem || text".
    struct Case
    {
        const char* name;
        const char* value;
        const char* condition;
    } cases[] = {
        {"blending", "additive", "sprite || progress"},
        {"textureparameter", "repeat", "sprite && sprite->getTexture()"},
        {"texturerect", "0x0,1x1", "sprite && sprite->getTexture()"},
        {"imageN", "a.png", "menuitem || slider"},
        {"imageS", "a.png", "menuitem || slider"},
        {"imageD", "a.png", "menuitem || slider"},
        {"text", "hello", "menuitem || text"},
        {"font", "a.fnt", "menuitem || text"},
        {"textwidth", "100", "text"},
        {"callback", "close", "menuitem || slider"},
        {"scale_effect", "yes", "menuitem"},
        {"sound", "click", "menuitem"},
        {"cols", "2", "scrollmenu"},
        {"useblur", "yes", "dynamic_cast<LayerBlur*>(node)"},
        {"progressimage", "a.png", "slider"},
        {"color", "FFF", "value.empty( ) || value.size( ) == 6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntrusivePtr<eng::Node> node(eng::Node::create());
        EXPECT_EQ(fatalCondition([&] { xmlLoader::setProperty(node.ptr(), c.name, c.value); }), c.condition);
    }
    // Uses the overload that takes an id, here 21 for "pos", so the null check is shown to hold
    // for calls by id as well as by name.
    EXPECT_EQ(fatalCondition([] { xmlLoader::setProperty(static_cast<eng::Node*>(nullptr), 21, "1x1"); }),
              "node");
}

TEST_F(PropertiesTest, IdsWithoutHandlerAndUnknownNamesAreLoggedOnceAndNotHandled)
{
    IntrusivePtr<eng::Node> node(eng::Node::create());
    // A name that no other test uses, because it is part of the line being counted and the
    // once-only rule looks at more than one call.
    node->setName("no_handler_node");
    eng::LogCapture log;
    // The unlisted ids, an unknown name's id 0, and the two ids that only the loader itself reads.
    for (int id : {48, 75, 81, 0, 63, 64})
    {
        // The expected line holds the bare number, so even ids without a name of their own, such
        // as 48, can be told apart in the log.
        SCOPED_TRACE(id);
        const std::string line =
            "property with name[" + std::to_string(id) + "] not dispathed node by name[no_handler_node]";
        EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), id, "1"));
        // The changed value must neither make the property acceptable nor cause a second line.
        EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), id, "2"));
        EXPECT_EQ(log.count(line), 1u) << "logged once";
    }
    // An unknown name becomes id 0, which the loop has already logged for this node, so the count
    // has to stay at 1.
    EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), "no_such_property_name", "1"));
    EXPECT_EQ(log.count("property with name[0] not dispathed node by name[no_handler_node]"), 1u);
    EXPECT_EQ(node->getPosition(), eng::Vec2::ZERO);
}

TEST_F(PropertiesTest, PropertiesOfOtherKindsAreNotHandledOnAPlainNode)
{
    // These properties only give false on a node of the wrong kind, whereas "text", "font" or
    // "textwidth" raise an assertion there. Moving a property from one group to the other changes
    // what a faulty layout does.
    struct Case
    {
        const char* name;
        const char* value;
    } cases[] = {
        {"fontttf", "a.ttf"},   {"fontsize", "20"},         {"textalign", "center"},
        {"enableshadow", ""},   {"disableshadow", ""},      {"enableoutline", ""},
        {"disableoutline", ""}, {"enableglow", "FFFFFFFF"}, {"disableglow", ""},
        {"enabled", "yes"},     {"progresstype", "radial"}, {"percent", "5"},
        {"midpoint", "1x1"},    {"barchangerate", "1x1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IntrusivePtr<eng::Node> node(eng::Node::create());
        // Takes in the "not dispathed" lines that these refused calls may write; the test looks
        // only at the result.
        eng::LogCapture log;
        EXPECT_FALSE(xmlLoader::setProperty(node.ptr(), c.name, c.value));
    }
}

TEST_F(PropertiesTest, AttributesReachTheExtensionInDocumentOrderAndMacroExpanded)
{
    // Refuses everything it is offered, so it can watch the order of the calls while the table
    // still applies each value.
    class OrderExt : public NodeExt_
    {
    public:
        bool setProperty(int id, const std::string& value) override
        {
            // Turns the id back into its name, so the expected list can be read like the
            // attributes in the element.
            seen.push_back(xmlLoader::propertyTypeToStr(id) + "=" + value);
            return false;
        }
        bool setProperty(const std::string& name, const std::string& value) override { return false; }
        std::vector<std::string> seen;
    };
    auto node = make_intrusive<OrderExt>();
    node->init();
    macros::Temporal macro({{"order_macro", "40"}});
    // The attributes stand in an order that is neither alphabetical nor by id, so any sorting on
    // the way would show in the recorded list.
    mltest::Xml xml(R"(<n y="2" name="ordered" x="##order_macro##" tag="3"/>)");
    // Uses up the attributes it applies, so the element has to be writable, and a second load from
    // it would find none of them.
    xmlLoader::load(node.ptr(), xml.root());
    EXPECT_EQ(node->seen, (std::vector<std::string>{"y=2", "name=ordered", "x=40", "tag=3"}));
    EXPECT_EQ(node->getPosition(), eng::Vec2(40, 2)) << "then the table applies them";
    EXPECT_FALSE(xml.root().first_attribute()) << "the applied attributes are removed from the element";
}

TEST_F(PropertiesTest, TextIsLocalisedAfterExpansionThenExpandedAgain)
{
    // The language list and the dictionary have to be in place before load() reads them.
    sandbox.write(
        "lang/lang.xml",
        R"(<lang><languages default="en" forced="en"><language en="lang/en.plist"/></languages></lang>)");
    sandbox.write("lang/en.plist", R"(<plist version="1"><dict>
        <key>greeting_key</key><string>Welcome, ##who##!</string>
      </dict></plist>)");
    eng::Application::getInstance()->setCurrentLanguage(eng::LanguageType::English);
    Language::shared()->load();
    // The first macro gives the key and the second stands inside the translation, so the two
    // rounds of expansion can be told apart.
    macros::Temporal macro({{"which_key", "greeting_key"}, {"who", "Ann"}});

    IntrusivePtr<Text> text = Text::create();
    // Goes through "greeting_key" and "Welcome, ##who##!" to "Welcome, Ann!". Translating before
    // the first expansion would look for "##which_key##" as a key, and without the second one the
    // mark ##who## would stay in the label.
    EXPECT_TRUE(xmlLoader::setProperty(text.ptr(), "text", "##which_key##"));
    EXPECT_EQ(text->getString(), "Welcome, Ann!")
        << "the expanded key is translated, then the translation expanded";

    // Language is shared by all tests, so it is loaded again from a list with no languages to drop
    // the greeting. The capture takes in whatever that load logs.
    eng::LogCapture quiet;
    sandbox.write("lang/lang.xml", "<lang/>");
    Language::shared()->load();
}

TEST_F(PropertiesTest, ImagePrefersARegisteredFrameOverTheFile)
{
    // The atlas is 20x10 and its only frame is the right half, 10x10, so the size of the sprite
    // tells whether the frame or the whole file was used.
    sandbox.png("images/atlas.png", 20, 10);
    sandbox.write("images/atlas.plist", R"(<plist version="1"><dict><key>frames</key><dict>
        <key>icon.png</key><dict><key>x</key><integer>10</integer><key>y</key><integer>0</integer>
        <key>width</key><integer>10</integer><key>height</key><integer>10</integer></dict>
      </dict></dict></plist>)");
    ImageManager::shared()->load_plist("images/atlas.plist", "propatlas");
    // A plain pointer into the image manager, meant for use before the unload at the end of the
    // test.
    eng::SpriteFrame* frame = ImageManager::shared()->spriteFrame("propatlas::icon.png");
    ASSERT_NE(frame, nullptr);

    IntrusivePtr<eng::Sprite> sprite(eng::Sprite::create());
    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "image", "propatlas::icon.png"));
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->getContentSize(), eng::Size(10, 10));

    // Going from a frame to a file must also replace the frame's area, or the sprite would stay 10
    // wide.
    EXPECT_TRUE(xmlLoader::setProperty(sprite.ptr(), "image", "images/atlas.png"));
    EXPECT_FALSE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->getContentSize(), eng::Size(20, 10)) << "no such frame: the whole file";
    // The fixture has no TearDown, so the atlas is taken out of the shared image manager here.
    ImageManager::shared()->unload_plist("propatlas");
}

} // namespace
