// The framework's button: images by name, labels, the press cycle with its effect, sound and callback,
// disabled items, the activation delay, and layouts that build it.

#include "test_widgets_sandbox.h"

#include "ml/ImageManager.h"
#include "ml/MenuItem.h"
#include "ml/NodeExt.h"
#include "ml/Text.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Action.h"
#include "engine/InputInjector.h"
#include "engine/Menu.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// A directory that answers every callback description by recording it.
class RecordingDirectory : public NodeExt_
{
public:
    // init() runs before the node is handed out, so callers get a directory that is ready to be
    // booked for a load.
    static IntrusivePtr<RecordingDirectory> create()
    {
        auto node = make_intrusive<RecordingDirectory>();
        node->init();
        return node;
    }
    // The description is captured by value, but the lambda writes through this, so the directory
    // must outlive the items that hold its callbacks.
    MenuCallback get_callback_by_description(const std::string& description) override
    {
        return [this, description](eng::Ref* sender)
        {
            calls.push_back(description);
            senders.push_back(sender);
        };
    }
    // Both lists grow by one entry per call, so the same index in calls and senders belongs to the
    // same click.
    std::vector<std::string> calls;
    std::vector<eng::Ref*> senders;
};

class MenuItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The sizes differ on purpose: a check on size or centre then shows which image an item
        // went by.
        sandbox.png("images/n.png", 40, 20);
        sandbox.png("images/s.png", 44, 24);
        sandbox.png("images/d.png", 36, 16);
        sandbox.png("images/big.png", 100, 40);
        scene = sandbox.runScene();
        menu = eng::Menu::create();
        // With the menu at the origin, an item's position is also the point where the injected
        // touches have to land.
        menu->setPosition(eng::Vec2::ZERO);
        scene->addChild(menu);
    }

    // An item at (100, 100) in the menu that counts its clicks.
    IntrusivePtr<mlMenuItem> addItem()
    {
        // The callback keeps a pointer to the fixture and counts into its members, so it must not
        // run after the test has ended.
        IntrusivePtr<mlMenuItem> item = mlMenuItem::create("images/n.png", "images/s.png", "images/d.png",
                                                           [this](eng::Ref* sender)
                                                           {
                                                               ++clicks;
                                                               lastSender = sender;
                                                           });
        item->setPosition(eng::Vec2(100.f, 100.f));
        menu->addChild(item.ptr());
        return item;
    }

    // Finds the caption through the node tree by its name "text", without asking the item, so the
    // item's own label getters can be compared with it. Gives null when there is no image, no such
    // child, or a child of another type.
    static Text* labelIn(eng::Node* image)
    {
        return image ? dynamic_cast<Text*>(image->getChildByName("text")) : nullptr;
    }

    widgetstest::Sandbox sandbox;
    eng::Scene* scene = nullptr;
    eng::Menu* menu = nullptr;
    int clicks = 0;
    eng::Ref* lastSender = nullptr;
};

TEST_F(MenuItemTest, ImagesAreNamedCentredOnTheNormalImageAndReplacedByName)
{
    IntrusivePtr<mlMenuItem> item = addItem();
    eng::Node* normal = item->getNormalImage();
    ASSERT_NE(normal, nullptr);
    ASSERT_NE(item->getSelectedImage(), nullptr);
    ASSERT_NE(item->getDisabledImage(), nullptr);
    EXPECT_EQ(normal->getName(), "normal");
    EXPECT_EQ(item->getSelectedImage()->getName(), "selected");
    EXPECT_EQ(item->getDisabledImage()->getName(), "disabled");
    for (eng::Node* image : {normal, item->getSelectedImage(), item->getDisabledImage()})
    {
        EXPECT_EQ(image->getAnchorPoint(), eng::Vec2(0.5f, 0.5f));
        // Half of the normal image's 40 by 20, for the other two as well: the 44 by 24 selected
        // image sits at (20, 10), not at its own half of (22, 12).
        EXPECT_EQ(image->getPosition(), eng::Vec2(20.f, 10.f)) << image->getName();
        EXPECT_TRUE(image->isCascadeOpacityEnabled());
        EXPECT_TRUE(image->isCascadeColorEnabled());
    }
    EXPECT_EQ(item->getContentSize(), eng::Size(40.f, 20.f));
    // The item is anchored at its middle: 100 - 20 = 80 and 100 - 10 = 90.
    EXPECT_EQ(item->rect(), eng::Rect(80.f, 90.f, 40.f, 20.f));
    EXPECT_EQ(item->getImageNormal(), "images/n.png");

    item->setImageNormal("images/n.png");
    // Compares the node itself, since a reloaded image would look the same but be a different
    // object.
    EXPECT_EQ(item->getNormalImage(), normal) << "the same name keeps the image";

    // Whatever the old image holds moves onto the new one, the label included.
    eng::Node* badge = eng::Node::create();
    badge->setName("badge");
    normal->addChild(badge, 3);
    item->setText("Go");
    Text* label = item->getLabelNormal();
    ASSERT_NE(label, nullptr);
    item->setImageNormal("images/big.png");
    eng::Node* bigger = item->getNormalImage();
    // The item has let go of the old image here, so normal serves only as an address to compare
    // and must not be read any more.
    ASSERT_NE(bigger, normal);
    EXPECT_EQ(bigger->getName(), "normal");
    EXPECT_EQ(bigger->getChildByName("badge"), badge);
    EXPECT_EQ(badge->getLocalZOrder(), 3);
    EXPECT_EQ(labelIn(bigger), label);
    EXPECT_EQ(item->getLabelNormal(), label);
    EXPECT_EQ(item->getContentSize(), eng::Size(100.f, 40.f));
    EXPECT_EQ(item->getSelectedImage()->getPosition(), eng::Vec2(50.f, 20.f))
        << "re-centred on the new normal";
    // The item stays centred on (100, 100) while it grows to 100 by 40, so its corner moves to 100
    // - 50 = 50 and 100 - 20 = 80.
    EXPECT_EQ(item->rect(), eng::Rect(50.f, 80.f, 100.f, 40.f));

    // An empty name removes the image, and the caption, being its child, goes with it.
    item->setImageDisabled("");
    EXPECT_EQ(item->getDisabledImage(), nullptr);
    EXPECT_EQ(item->getLabelDisabled(), nullptr) << "the label went with its image";
}

TEST_F(MenuItemTest, ImagesComeFromSpriteFramesOrFilesAndMissingOnesAreLogged)
{
    sandbox.png("images/widgets.png", 100, 40);
    ImageManager::shared()->load_plist("images/widgets.plist", "w");
    IntrusivePtr<mlMenuItem> item = mlMenuItem::create("w::ball.png", nullptr);
    auto* normal = dynamic_cast<eng::Sprite*>(item->getNormalImage());
    ASSERT_NE(normal, nullptr);
    // Comparing with the manager's frame proves that the name was resolved through the loaded
    // sheet under the prefix "w". The size below is that of the frame, not of the 100 by 40 sheet.
    EXPECT_TRUE(normal->isFrameDisplayed(ImageManager::shared()->spriteFrame("w::ball.png")));
    EXPECT_EQ(item->getContentSize(), eng::Size(20.f, 20.f));

    eng::LogCapture log;
    item->setImageSelected("images/not_there.png");
    EXPECT_EQ(item->getSelectedImage(), nullptr);
    EXPECT_TRUE(log.contains("mlMenuItem: selected image [images/not_there.png]"));
    // Pressing normally swaps the normal image for the selected one; with none to swap in, hiding
    // the normal image would leave the button invisible.
    item->selected();
    EXPECT_TRUE(item->getNormalImage()->isVisible()) << "without a selected image the normal one shows";
    // The image manager is shared by the whole process, so the sheet has to be taken out again
    // before other tests run.
    ImageManager::shared()->unload_plist("w");
}

TEST_F(MenuItemTest, LabelsShowTheTextInEveryImageFittedIntoIt)
{
    sandbox.png("images/wide.png", 100, 40);
    IntrusivePtr<mlMenuItem> item = mlMenuItem::create("images/wide.png", "images/wide.png", nullptr);
    EXPECT_EQ(labelIn(item->getNormalImage()), nullptr) << "no text, no label";

    item->setText("Play");
    for (eng::Node* image : {item->getNormalImage(), item->getSelectedImage()})
    {
        Text* label = labelIn(image);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->getString(), "Play");
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->getPosition(), eng::Vec2(50.f, 20.f));
        // The box is 80 percent of the image in both directions: 100 by 40 gives 80 by 32, which
        // leaves a margin around the caption.
        EXPECT_EQ(label->getStretch().boxsize, eng::Size(80.f, 32.f));
        EXPECT_EQ(label->getStretch().mode, Strech::Mode::min);
        EXPECT_TRUE(label->isCascadeOpacityEnabled());
    }
    EXPECT_EQ(item->getLabelSelected(), labelIn(item->getSelectedImage()));

    // A moved label keeps its place; a new text reuses the label.
    item->getLabelNormal()->setPosition(eng::Vec2(5.f, 5.f));
    item->setText("Stop");
    EXPECT_EQ(item->getLabelNormal()->getPosition(), eng::Vec2(5.f, 5.f));
    // Counts the children by name, because a second label lying over the first would not show up
    // in getLabelNormal().
    size_t labels = 0;
    for (eng::Node* child : item->getNormalImage()->getChildren())
        labels += child->getName() == "text" ? 1 : 0;
    EXPECT_EQ(labels, 1u);

    item->setText("");
    // An empty text hides the labels but keeps them, so the getters still return nodes here and a
    // later text can show them again.
    EXPECT_FALSE(item->getLabelNormal()->isVisible());
    EXPECT_FALSE(item->getLabelSelected()->isVisible());

    // An image that arrives after the text gets its caption too.
    item->setText("Play");
    item->setImageDisabled("images/d.png");
    ASSERT_NE(item->getLabelDisabled(), nullptr);
    EXPECT_EQ(item->getLabelDisabled()->getString(), "Play");
    EXPECT_TRUE(item->getLabelDisabled()->isVisible());
}

// The three kinds of font are set from the lowest rank to the highest, and each one takes over
// from the one before without the earlier setting being cleared.
TEST_F(MenuItemTest, LabelFontIsBitmapElseTrueTypeElseSystemWithTheSize)
{
    sandbox.png("fonts/caption.png", 32, 32);
    IntrusivePtr<mlMenuItem> item = mlMenuItem::create("images/big.png", nullptr);
    item->setText("AB");

    item->setSystemFontName("Tahoma");
    item->setSystemFontSize(20);
    EXPECT_EQ(item->getLabelNormal()->getSystemFontName(), "Tahoma");
    EXPECT_FLOAT_EQ(item->getLabelNormal()->getFontSize(), 20.f);

    item->setTtfFontName("fonts/none.ttf");
    EXPECT_EQ(item->getLabelNormal()->getTTFFontName(), "fonts/none.ttf")
        << "TrueType before the system font";
    // The size was given through the system font setter, but it holds for the TrueType font too.
    EXPECT_FLOAT_EQ(item->getLabelNormal()->getTTFConfig().fontSize, 20.f);

    item->setFont("fonts/caption.fnt");
    EXPECT_EQ(item->getLabelNormal()->getFontType(), eng::Label::FontType::BMFONT)
        << "the bitmap font comes first";
    EXPECT_EQ(item->getLabelNormal()->getBMFontFilePath(), "fonts/caption.fnt");
    EXPECT_EQ(item->getFont(), "fonts/caption.fnt");

    // Layouts name any kind of font in one place.
    item->setFont("fonts/other.ttf");
    // A .ttf name passed to setFont() ends up in the TrueType setting and empties the bitmap name;
    // a bitmap name left behind would still win by rank.
    EXPECT_EQ(item->getFont(), "");
    EXPECT_EQ(item->getTtfFontName(), "fonts/other.ttf");
}

TEST_F(MenuItemTest, PressRunsTheScaleEffectAndReleaseClicksWithSoundAndCallback)
{
    IntrusivePtr<mlMenuItem> item = addItem();
    int selected = 0, unselected = 0, activated = 0;
    // The observers count apart from the callback, so the test can tell the press, the release and
    // the click from one another.
    item->observerSelected.add(1, [&] { ++selected; });
    item->observerUnselected.add(1, [&] { ++unselected; });
    item->observerActivated.add(1, [&] { ++activated; });
    eng::Node* normal = item->getNormalImage();
    eng::Node* pressed = item->getSelectedImage();

    eng::InputInjector::touchBegan(0, eng::Vec2(100.f, 100.f));
    EXPECT_TRUE(item->isSelected());
    EXPECT_TRUE(pressed->isVisible());
    // The effect runs on both images under one tag, and that tag is how a later press or release
    // finds the animation it has to replace.
    EXPECT_NE(normal->getActionByTag(mlMenuItem::kPressActionTag), nullptr);
    EXPECT_NE(pressed->getActionByTag(mlMenuItem::kPressActionTag), nullptr);
    EXPECT_EQ(selected, 1);
    // Long enough for the shrinking to finish, so the scale can be compared with its end value of
    // 0.8.
    sandbox.stepSeconds(0.3f);
    EXPECT_NEAR(normal->getScale(), 0.8f, 1e-4f);
    EXPECT_NEAR(pressed->getScale(), 0.8f, 1e-4f);
    EXPECT_EQ(clicks, 0) << "nothing happens before the release";

    eng::InputInjector::touchEnded(0, eng::Vec2(100.f, 100.f));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(lastSender, item.ptr());
    EXPECT_EQ(sandbox.playedSounds(), std::vector<std::string>{"audio/sound/click.mp3"});
    EXPECT_EQ(unselected, 1);
    EXPECT_EQ(activated, 1);
    EXPECT_FALSE(item->isSelected());
    sandbox.stepSeconds(0.2f);
    EXPECT_NEAR(normal->getScale(), 1.f, 1e-4f);

    // A new press replaces the animation still running.
    item->selected();
    item->unselected();
    // No frame passes between the two calls, so the press animation is still running when the
    // release starts its own. Two actions left here would pull the scale in opposite directions.
    EXPECT_EQ(normal->getNumberOfRunningActions(), 1u);
}

TEST_F(MenuItemTest, LayoutEventsReplaceTheScaleEffect)
{
    IntrusivePtr<mlMenuItem> item = xmlLoader::load_node<mlMenuItem>("menuitem_events.xml");
    ASSERT_TRUE(item);
    scene->addChild(item.ptr());
    item->selected();
    // The layout's own events show in their results: opacity 100 on the press, 255 on the release
    // and tag 7 on the click. With them in place the scale action must not start.
    EXPECT_EQ(item->getOpacity(), 100);
    EXPECT_EQ(item->getNormalImage()->getActionByTag(mlMenuItem::kPressActionTag), nullptr);
    item->unselected();
    EXPECT_EQ(item->getOpacity(), 255);
    item->activate();
    EXPECT_EQ(item->getTag(), 7);
    EXPECT_TRUE(sandbox.playedSounds().empty()) << "an empty sound plays nothing";

    IntrusivePtr<mlMenuItem> plain = addItem();
    // The effect can also be switched off by hand, on an item that has no layout events.
    plain->useScaleEffect(false);
    plain->selected();
    EXPECT_EQ(plain->getNormalImage()->getActionByTag(mlMenuItem::kPressActionTag), nullptr);
}

TEST_F(MenuItemTest, DisabledItemsShowTheirImageAndDoNotClick)
{
    IntrusivePtr<mlMenuItem> item = addItem();
    int activated = 0;
    item->observerActivated.add(1, [&] { ++activated; });
    item->setEnabled(false);
    // Disabling twice must equal disabling once: the single setEnabled(true) further down has to
    // bring the item back completely.
    item->setEnabled(false);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_TRUE(item->getDisabledImage()->isVisible());
    EXPECT_FALSE(item->getNormalImage()->isVisible());

    // The direct call and the tap are both tried, because activate() must refuse by itself and not
    // rely on the menu to filter touches.
    item->activate();
    eng::InputInjector::tap(eng::Vec2(100.f, 100.f));
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(activated, 0);
    EXPECT_TRUE(sandbox.playedSounds().empty());

    item->setEnabled(true);
    EXPECT_TRUE(item->getNormalImage()->isVisible());
    eng::InputInjector::tap(eng::Vec2(100.f, 100.f));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(activated, 1);
}

TEST_F(MenuItemTest, ActivationDelayPostponesOnlyTheCallback)
{
    IntrusivePtr<mlMenuItem> item = addItem();
    item->setDelayOnActivate(0.5f);
    EXPECT_FLOAT_EQ(item->getDelayOnActivate(), 0.5f);
    int activated = 0;
    item->observerActivated.add(1, [&] { ++activated; });
    // The sound and the observers come at once, and only the callback waits. After 0.4 s the delay
    // of 0.5 s is still running; another 0.2 s makes 0.6 s and lets it through.
    item->activate();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(activated, 1) << "observers hear the click at once";
    EXPECT_EQ(sandbox.playedSounds().size(), 1u);
    sandbox.stepSeconds(0.4f);
    EXPECT_EQ(clicks, 0);
    sandbox.stepSeconds(0.2f);
    EXPECT_EQ(clicks, 1);
    // The delayed call still passes the item as its sender.
    EXPECT_EQ(lastSender, item.ptr());
}

TEST_F(MenuItemTest, ClickSoundNamesAreMacrosAndAMissingFilePlaysNothing)
{
    IntrusivePtr<mlMenuItem> item = addItem();
    // The default is kept as written, with its markers, and becomes a file name only when the
    // click plays it.
    EXPECT_EQ(item->getSound(), "##sound_button##");
    struct Case
    {
        const char* sound;
        std::vector<std::string> played;
    } cases[] = {
        {"##sound_button##", {"audio/sound/click.mp3"}},
        {"audio/sound/click.mp3", {"audio/sound/click.mp3"}},
        {"audio/sound/missing.mp3", {}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.sound);
        // One item serves all the cases, so the recorded sounds and the click count start from
        // zero each time.
        sandbox.audio->clearCalls();
        clicks = 0;
        item->setSound(c.sound);
        item->activate();
        EXPECT_EQ(sandbox.playedSounds(), c.played);
        EXPECT_EQ(clicks, 1) << "the callback runs whatever the sound";
    }
}

TEST_F(MenuItemTest, LayoutBuildsTheItemWithItsProperties)
{
    // The macro has to exist before the layout is loaded, since the item's text is expected to
    // come out as "Start".
    macros::Temporal caption({{"caption", "Start"}});
    IntrusivePtr<RecordingDirectory> directory = RecordingDirectory::create();
    IntrusivePtr<eng::Node> root;
    {
        // The booking is needed only during the load, when callback names are looked up. The click
        // further down happens after it has ended and still reaches the directory, which the local
        // pointer keeps alive.
        xmlLoader::DirectoryBooking booking(directory.ptr());
        root = xmlLoader::load_node("menuitem.xml");
    }
    ASSERT_TRUE(root);
    auto* item = dynamic_cast<mlMenuItem*>(root->getChildByName("play"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->getPosition(), eng::Vec2(100.f, 100.f));
    EXPECT_EQ(item->getImageNormal(), "images/n.png");
    EXPECT_EQ(item->getImageSelected(), "images/s.png");
    EXPECT_EQ(item->getImageDisabled(), "images/d.png");
    EXPECT_EQ(item->getText(), "Start");
    ASSERT_NE(item->getLabelNormal(), nullptr);
    EXPECT_EQ(item->getLabelNormal()->getString(), "Start");
    EXPECT_EQ(item->getLabelNormal()->getTTFFontName(), "fonts/none.ttf");
    // The layout's one font size reaches the label although a TrueType font is in use.
    EXPECT_FLOAT_EQ(item->getLabelNormal()->getFontSize(), 30.f);
    EXPECT_EQ(item->getSystemFontSize(), 30);
    EXPECT_FALSE(item->isScaleEffectUsed());
    EXPECT_EQ(item->getSound(), "audio/sound/other.mp3");
    EXPECT_FALSE(item->isEnabled());

    // The layout leaves the item disabled, and a disabled item would ignore activate().
    item->setEnabled(true);
    item->activate();
    EXPECT_EQ(directory->calls, std::vector<std::string>{"play"});
    EXPECT_EQ(directory->senders, std::vector<eng::Ref*>{item});

    // This item gets its text before its images, so the caption has to be made when the image
    // arrives.
    auto* early = dynamic_cast<mlMenuItem*>(root->getChildByName("early_text"));
    ASSERT_NE(early, nullptr);
    ASSERT_NE(early->getLabelSelected(), nullptr) << "images after the text still get the caption";
    EXPECT_EQ(early->getLabelSelected()->getString(), "Hi");
}

TEST_F(MenuItemTest, ALabelNeedsItsImage)
{
    IntrusivePtr<mlMenuItem> item = mlMenuItem::create("images/n.png", nullptr);
    IntrusivePtr<Text> label = Text::create();
    // The item was created without a selected image, so the label has no node to hang from. This
    // is a fatal error rather than a label that is silently lost.
    EXPECT_FATAL(item->setLabelSelected(label.ptr()), "parent");
    // The same label is accepted for the normal image, so the refused call must not have given it
    // a parent. It is also renamed to "text", the name by which captions are found.
    item->setLabelNormal(label.ptr());
    EXPECT_EQ(label->getParent(), item->getNormalImage());
    EXPECT_EQ(label->getName(), "text");
    EXPECT_EQ(item->getLabelNormal(), label.ptr());
}

} // namespace
