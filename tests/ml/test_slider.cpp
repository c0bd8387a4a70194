// The framework's slider: parts from sprite frames or files, the progress percentage, the callback on drags,
// and layouts that build it.

#include "test_widgets_sandbox.h"

#include "ml/ImageManager.h"
#include "ml/NodeExt.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/mlSlider.h"

#include "engine/InputInjector.h"
#include "engine/ProgressTimer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Acts as the owner that the layout loader asks for callbacks. Each callback appends the
// description and the slider's progress to calls, for example volume=75, or -1 as the number when
// the sender is not a slider.
class RecordingDirectory : public NodeExt_
{
public:
    static IntrusivePtr<RecordingDirectory> create()
    {
        auto node = make_intrusive<RecordingDirectory>();
        node->init();
        return node;
    }
    MenuCallback get_callback_by_description(const std::string& description) override
    {
        // The closure keeps a plain this pointer, so the directory has to be alive whenever a
        // slider runs the callback.
        return [this, description](eng::Ref* sender)
        {
            auto* slider = dynamic_cast<mlSlider*>(sender);
            calls.push_back(description + "=" +
                            std::to_string(slider ? static_cast<int>(slider->getProgress()) : -1));
        };
    }
    std::vector<std::string> calls;
};

class SliderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sandbox.png("images/widgets.png", 100, 40);
        sandbox.png("images/ball_pressed.png", 24, 24);
        sandbox.png("images/plainbar.png", 120, 8);
        // The second argument is the prefix of the registered frames: bar.png of this plist is
        // then named w::bar.png.
        ImageManager::shared()->load_plist("images/widgets.plist", "w");
        scene = sandbox.runScene();
    }

    // ImageManager is shared by the whole process, so the frames are taken out again before the
    // next test registers them under the same prefix.
    void TearDown() override { ImageManager::shared()->unload_plist("w"); }

    widgetstest::Sandbox sandbox;
    eng::Scene* scene = nullptr;
};

TEST_F(SliderTest, PartsComeFromRegisteredFramesElseFromFiles)
{
    IntrusivePtr<mlSlider> slider =
        mlSlider::create("w::bar.png", "w::progress.png", "w::ball.png", "images/ball_pressed.png");
    ASSERT_TRUE(slider);
    ASSERT_NE(slider->getBarSprite(), nullptr);
    EXPECT_TRUE(slider->getBarSprite()->isFrameDisplayed(ImageManager::shared()->spriteFrame("w::bar.png")));
    ASSERT_NE(slider->getProgressBar()->getSprite(), nullptr);
    EXPECT_EQ(slider->getProgressBar()->getSprite()->getContentSize(), eng::Size(100.f, 10.f));
    EXPECT_TRUE(
        slider->getBallNormalSprite()->isFrameDisplayed(ImageManager::shared()->spriteFrame("w::ball.png")));
    ASSERT_NE(slider->getBallPressedSprite(), nullptr);
    EXPECT_EQ(slider->getBallPressedSprite()->getContentSize(), eng::Size(24.f, 24.f))
        << "a plain image file";
    EXPECT_EQ(slider->getBallDisabledSprite(), nullptr) << "no name, no part";
    EXPECT_EQ(slider->getContentSize(), eng::Size(100.f, 10.f));

    // The slider takes its content size from the bar, so a change from the 100 by 10 frame to this
    // 120 by 8 file resizes the slider too.
    slider->setBarImage("images/plainbar.png");
    EXPECT_EQ(slider->getContentSize(), eng::Size(120.f, 8.f));

    // The capture has to exist before the failing call to catch its message. A file that cannot be
    // found leaves the slider without a bar; the previous one is not kept.
    eng::LogCapture log;
    slider->setBarImage("images/nothing.png");
    EXPECT_EQ(slider->getBarSprite(), nullptr);
    EXPECT_TRUE(log.contains("images/nothing.png"));
}

TEST_F(SliderTest, ProgressIsTheWholePercentage)
{
    IntrusivePtr<mlSlider> slider = mlSlider::create("w::bar.png", "w::progress.png", "w::ball.png");
    // Fractions are cut off, not rounded, so 42.7 reads back as 42. Values outside 0 to 100 stop
    // at the nearer end.
    struct Case
    {
        float set;
        float read;
    } cases[] = {{42.7f, 42.f}, {0.f, 0.f}, {100.f, 100.f}, {150.f, 100.f}, {-5.f, 0.f}};
    for (const Case& c : cases)
    {
        slider->setProgress(c.set);
        EXPECT_FLOAT_EQ(slider->getProgress(), c.read) << c.set;
    }
    // The loop leaves the progress at 0, so 30 is set first to tell an ignored NAN from one that
    // was stored as 0.
    slider->setProgress(30.f);
    slider->setProgress(NAN);
    EXPECT_FLOAT_EQ(slider->getProgress(), 30.f) << "not a number changes nothing";
}

TEST_F(SliderTest, DraggingTheBallRunsTheCallback)
{
    std::vector<int> seen;
    std::vector<eng::Ref*> senders;
    // The two empty names leave out the optional ball images. The callback refers to the local
    // vectors, so it must not run once the test body has ended.
    IntrusivePtr<mlSlider> slider =
        mlSlider::create("w::bar.png", "w::progress.png", "w::ball.png", "", "",
                         [&](eng::Ref* sender)
                         {
                             senders.push_back(sender);
                             seen.push_back(static_cast<int>(static_cast<mlSlider*>(sender)->getProgress()));
                         });
    slider->setPosition(eng::Vec2(200.f, 100.f));
    scene->addChild(slider.ptr());

    // The bar spans x 150 ... 250.
    eng::InputInjector::touchBegan(0, eng::Vec2(150.f, 100.f));
    // Progress is (x - 150) / 100 of the bar: 175 gives 25 and 200 gives 50. The touch at 150
    // means 0, which the slider already has, so it adds no entry.
    eng::InputInjector::touchMoved(0, eng::Vec2(175.f, 100.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(200.f, 100.f));
    eng::InputInjector::touchEnded(0, eng::Vec2(200.f, 100.f));
    EXPECT_EQ(seen, (std::vector<int>{25, 50, 50})) << "each change, then the release";
    EXPECT_EQ(senders.front(), slider.ptr());
    EXPECT_FLOAT_EQ(slider->getProgress(), 50.f);

    // Off the slider nothing happens.
    seen.clear();
    // The later points do lie on the bar, which shows that a drag counts only when it began on the
    // slider.
    eng::InputInjector::touchBegan(0, eng::Vec2(400.f, 300.f));
    eng::InputInjector::touchMoved(0, eng::Vec2(160.f, 100.f));
    eng::InputInjector::touchEnded(0, eng::Vec2(160.f, 100.f));
    EXPECT_TRUE(seen.empty());
}

TEST_F(SliderTest, LayoutBuildsTheSliderWithItsProperties)
{
    IntrusivePtr<RecordingDirectory> directory = RecordingDirectory::create();
    IntrusivePtr<mlSlider> slider;
    {
        // The booking makes the directory answer callback requests while the layout loads, and it
        // ends with this block.
        xmlLoader::DirectoryBooking booking(directory.ptr());
        slider = xmlLoader::load_node<mlSlider>("slider.xml");
    }
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->getName(), "volume");
    EXPECT_TRUE(slider->getBarSprite()->isFrameDisplayed(ImageManager::shared()->spriteFrame("w::bar.png")));
    ASSERT_NE(slider->getProgressBar()->getSprite(), nullptr);
    EXPECT_TRUE(
        slider->getBallNormalSprite()->isFrameDisplayed(ImageManager::shared()->spriteFrame("w::ball.png")));
    EXPECT_EQ(slider->getBallPressedSprite()->getContentSize(), eng::Size(24.f, 24.f));
    EXPECT_FLOAT_EQ(slider->getProgress(), 30.f) << "the percent is truncated";
    EXPECT_FALSE(slider->isEnabled());

    // The bar again spans x 150 to 250, so a tap at 225 stands for 75 percent.
    slider->setPosition(eng::Vec2(200.f, 100.f));
    scene->addChild(slider.ptr());
    eng::InputInjector::tap(eng::Vec2(225.f, 100.f));
    EXPECT_TRUE(directory->calls.empty()) << "a disabled slider ignores touches";
    // One tap now gives two calls, one for the change from 30 to 75 and one for the release.
    slider->setEnabled(true);
    eng::InputInjector::tap(eng::Vec2(225.f, 100.f));
    EXPECT_EQ(directory->calls, (std::vector<std::string>{"volume=75", "volume=75"}));
}

} // namespace
