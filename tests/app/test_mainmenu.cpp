// The main menu driven as a player would: the shipped layout, taps on its buttons, the back key, the windows
// it opens, the user agreement, the privacy badge and the development menu.

#include "SceneTestSupport.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/InfoLayers.h"
#include "TowerDefenseBase/scenes/LoadLevelScene.h"
#include "TowerDefenseBase/scenes/MainGS.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/DebugIDs.h"
#include "ml/SmartScene.h"
#include "ml/loadxml/xmlLoader.h"
#include "ml/macroses.h"

#include "engine/Diagnostics.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/RenderTexture.h"
#include "engine/Sprite.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

using scenetest::SceneSandbox;

// Runs the main menu and the small windows around it as live scenes, mostly by injected taps and
// keys and by stepping time, then checks what is on screen, running or stored. Each test sets its
// config values and service hooks first and then calls open(), which builds the scene, runs it and
// waits out the input block. After that a step of one or more frames follows an action before a
// changed scene or a closed window is checked. The second fixture opens its windows over an empty
// layer instead. Audio, test mode and the director are shared objects, so the setup and teardown
// here put them into a known state.
class MainMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The skip returns from SetUp at once, so the test body does not run, but gtest still
        // calls TearDown. What TearDown does must therefore work when open() was never called.
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        // The audio engine is one shared object and the settings test switches both channels off.
        // Starting with both on keeps a test that stopped halfway from changing the result of the
        // next one.
        AudioEngine::shared()->soundEnabled(true);
        AudioEngine::shared()->musicEnabled(true);
    }
    void TearDown() override
    {
        // The development menu test turns test mode on and does not turn it off itself; without
        // this line the mode would carry over to later tests.
        DebugIDs::shared()->setTestModeActive(false);
        eng::Director::getInstance()->reset();
    }

    // Builds and runs the main menu, then waits until input is on and the menu is ready.
    void open(bool waitForInput = true)
    {
        // The gtest ASSERT macros need a void function, so open() reports through them instead of
        // returning the menu. A failed one leaves open() only, not the calling test.
        scene = MainGS::scene(sandbox.services);
        ASSERT_NE(scene, nullptr);
        SceneSandbox::run(scene.ptr());
        menu = dynamic_cast<MainGS*>(scene->getMainLayer());
        ASSERT_NE(menu, nullptr);
        // 1.6 s is just longer than the 1.5 s for which a new menu ignores input, so taps work as
        // soon as open() returns.
        if (waitForInput) SceneSandbox::step(1.6f);
    }
    // Looks the button up by its node name in the layout. A missing name is recorded with EXPECT,
    // because a function that returns a value cannot use ASSERT, and the name is printed to tell
    // which button it was.
    eng::Node* button(const std::string& name) const
    {
        eng::Node* node = menu->getMainMenu() ? menu->getMainMenu()->getChildByName(name) : nullptr;
        EXPECT_NE(node, nullptr) << name;
        return node;
    }
    // Each window pushed over the menu adds a group, so the last layer of the last group is the
    // one the player sees on top. With no window open the count is 1 and this is the main layer.
    eng::Layer* top() const { return scene->getGroup(scene->getGroupCount() - 1).back().ptr(); }
    static eng::Scene* running() { return eng::Director::getInstance()->getRunningScene(); }
    static bool ended() { return eng::Director::getInstance()->isEndRequested(); }

    SceneSandbox sandbox;
    IntrusivePtr<SmartScene> scene;
    // A plain pointer into the layer tree of the scene, valid only while scene holds that tree. It
    // is null until open() has run, and a second open() replaces both.
    MainGS* menu = nullptr;
};

TEST_F(MainMenuTest, TheMenuWaitsForItsResources)
{
    // No wait here: the first half of the test needs the state before loading has finished.
    open(false);
    EXPECT_EQ(scene->getName(), "TitleScene");
    ASSERT_NE(menu->getMainMenu(), nullptr);
    EXPECT_FALSE(menu->getMainMenu()->isEnabled());
    EXPECT_FALSE(menu->isLoadedResources());
    EXPECT_EQ(menu->getResourceTextures().size(), 2u);
    ASSERT_EQ(menu->getResourceAtlases().size(), 1u);
    EXPECT_EQ(menu->getResourceAtlases()[0].second, "heroroom2");
    ASSERT_NE(menu->getChildByTag(MainGS::kLoaderTag), nullptr);
    EXPECT_FALSE(menu->getChildByTag(MainGS::kLoaderTag)->isVisible());
    EXPECT_TRUE(menu->getChildByPath("loading")->isVisible()) << "\"oncreate\" ran";
    EXPECT_TRUE(menu->getChildByPath("logo")->isVisible()) << "\"showLogo\" ran";
    EXPECT_TRUE(menu->getChildByPath("menupromo")->isVisible());

    // Six frames are enough for the queued textures and the atlas to load. That is far less than
    // 1.5 s, so the menu can be enabled while the event dispatcher is still off.
    SceneSandbox::frames(6);
    EXPECT_TRUE(menu->isLoadedResources());
    EXPECT_TRUE(menu->getMainMenu()->isEnabled());
    EXPECT_EQ(menu->getChildByTag(MainGS::kLoaderTag), nullptr);
    EXPECT_FALSE(menu->getChildByPath("loading")->isVisible()) << "\"resourcesloaded\" ran";
    EXPECT_NE(ImageManager::shared()->spriteFrame("heroroom2::desc_icon_skills/hero1/1.png"), nullptr);
    EXPECT_NE(ImageManager::shared()->spriteFrame("logo::logo.png"), nullptr);
    // The constant is passed through macros::parse so that both sides are compared in the same
    // resolved form.
    EXPECT_EQ(AudioEngine::shared()->getCurrentMusic(), macros::parse(kMusicMainMenu));
}

TEST_F(MainMenuTest, InputIsOffForTheFirstSecondAndAHalfThenExitEnds)
{
    open(false);
    EXPECT_FALSE(eng::Director::getInstance()->getEventDispatcher()->isEnabled());
    SceneSandbox::step(0.5f);
    // The menu itself is already enabled at 0.5 s, so a tap without effect can only be the work of
    // the switched-off dispatcher.
    ASSERT_TRUE(menu->getMainMenu()->isEnabled());
    SceneSandbox::tap(button("exit"));
    EXPECT_FALSE(ended()) << "a tap in the first 1.5 s is ignored";

    // 0.5 s and 1.05 s make 1.55 s, just past the end of the block at 1.5 s.
    SceneSandbox::step(1.05f);
    EXPECT_TRUE(eng::Director::getInstance()->getEventDispatcher()->isEnabled());
    SceneSandbox::tap(button("exit"));
    EXPECT_TRUE(ended());
    EXPECT_TRUE(eng::Application::getInstance()->isEndRequested());
}

TEST_F(MainMenuTest, TheBackKeyEnds)
{
    open();
    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    EXPECT_TRUE(ended());
}

TEST_F(MainMenuTest, PlayOpensLevelZeroThroughTheLoadingSceneWhenTheBattleIsThere)
{
    std::vector<int> levels;
    // The test holds its own reference to the battle scene, so the pointer compared at the end
    // stays valid whatever the director does with it.
    IntrusivePtr<eng::Scene> battle(eng::Scene::create());
    sandbox.services->hooks.createBattleScene = (
        [&](int level, GameMode mode, bool bot)
        {
            levels.push_back(level);
            EXPECT_EQ(mode, GameMode::normal);
            return battle.ptr();
        });
    open();
    SceneSandbox::tap(button("play"));
    // The tap disables the menu at once, while the loading scene takes over only in the next
    // frame. In between, a second tap finds the menu off.
    EXPECT_FALSE(menu->getMainMenu()->isEnabled());
    SceneSandbox::frames(1);
    auto* loading = dynamic_cast<LoadLevelScene*>(running());
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ(loading->getLevelIndex(), 0);
    EXPECT_EQ(loading->getGameMode(), GameMode::normal);
    EXPECT_EQ(loading->getLayout(), LoadLevelScene::kLayout);
    EXPECT_EQ(loading->getQueuedGroups(), std::vector<std::string>{"game"});

    SceneSandbox::frames(12);
    // Exactly one entry: the loading scene asks the hook for the battle once, after its resources
    // are in, and passes on level 0.
    EXPECT_EQ(levels, std::vector<int>{0});
    EXPECT_EQ(running(), battle.ptr());
    EXPECT_NE(ImageManager::shared()->spriteFrame("electro::electro_tank_0001.png"), nullptr)
        << "the battle's effect atlases are in";
}

TEST_F(MainMenuTest, PlayWithoutTheBattleSaysSoAndKeepsTheMenu)
{
    open();
    // The capture has to exist before the tap, since the message is logged while the tap is
    // handled or in the frame after it.
    eng::LogCapture capture;
    SceneSandbox::tap(button("play"));
    SceneSandbox::frames(1);
    EXPECT_TRUE(capture.contains("the battle is not available"));
    EXPECT_EQ(running(), scene.ptr());
    // A refused start has to leave the menu enabled, or the player would be stuck on a screen that
    // answers nothing.
    EXPECT_TRUE(menu->getMainMenu()->isEnabled());
}

TEST_F(MainMenuTest, PlayPushesTheMapWhenThereIsOneAndTheMenuWorksAgainAfterIt)
{
    int maps = 0;
    // Both hooks are installed to show which one wins: with a map available, Play opens the map
    // and no loading scene.
    sandbox.services->hooks.createBattleScene = ([](int, GameMode, bool) { return eng::Scene::create(); });
    sandbox.services->hooks.createMapScene = (
        [&maps]()
        {
            ++maps;
            return eng::Scene::create();
        });
    open();
    SceneSandbox::tap(button("play"));
    SceneSandbox::frames(1);
    EXPECT_EQ(maps, 1);
    EXPECT_EQ(dynamic_cast<LoadLevelScene*>(running()), nullptr) << "the map comes first";
    EXPECT_NE(running(), scene.ptr());

    // Popping works because the map was pushed over the menu and did not replace it. The same menu
    // object comes back, which is why the test can go on using its pointer.
    eng::Director::getInstance()->popScene();
    SceneSandbox::frames(1);
    EXPECT_EQ(running(), scene.ptr());
    EXPECT_TRUE(menu->getMainMenu()->isEnabled()) << "back from the map, the menu must answer again";
    SceneSandbox::tap(button("play"));
    SceneSandbox::frames(1);
    // The count going from 1 to 2 shows that the second tap was really handled and that a new map
    // is asked for each time.
    EXPECT_EQ(maps, 2);
}

TEST_F(MainMenuTest, AboutOpensModallyBlursTheMenuAndClosesAgain)
{
    open();
    // The layout turns this switch on. Here it is off, and the blur is still expected below for as
    // long as the window is open.
    menu->setIsUseBlur(false);
    EXPECT_TRUE(menu->getIsUseBlur() == false);
    SceneSandbox::tap(button("about"));
    ASSERT_EQ(scene->getGroupCount(), 2u);
    auto* about = dynamic_cast<AboutLayer*>(top());
    ASSERT_NE(about, nullptr);
    // A modal window pauses the layer under it, so the menu must stop running now and run again
    // once the window has closed.
    EXPECT_FALSE(menu->isRunning());
    EXPECT_TRUE(menu->isBlurActive());
    EXPECT_EQ(scene->getShadows().size(), 1u);

    SceneSandbox::step(0.4f); // the window grows in
    eng::Node* ok = about->getChildByPath("window/menu/ok");
    ASSERT_NE(ok, nullptr);
    SceneSandbox::tap(ok);
    // The closed window leaves the scene within the next frame, so the group count is read only
    // after it.
    SceneSandbox::frames(1);
    EXPECT_EQ(scene->getGroupCount(), 1u);
    EXPECT_TRUE(menu->isRunning());
    EXPECT_FALSE(menu->isBlurActive());
    EXPECT_TRUE(menu->getMainMenu()->isEnabled());
}

TEST_F(MainMenuTest, TheLayoutSwitchesBlurOn)
{
    open();
    EXPECT_TRUE(menu->getIsUseBlur()) << "mainlayer.xml sets useblur";
}

TEST_F(MainMenuTest, SettingsOpensTheSoundWindowWhichSwitchesSoundAndMusic)
{
    open();
    SceneSandbox::tap(button("settings"));
    auto* settings = dynamic_cast<SettingsLayer*>(top());
    ASSERT_NE(settings, nullptr);
    SceneSandbox::step(0.4f);
    // The two buttons are named after what a tap does, not after the current state: while sound is
    // on, sound_off is the visible one. Exactly one of them shows at a time, and one tap switches
    // both sound and music.
    eng::Node* off = settings->getChildByPath("window/menu/sound_off");
    eng::Node* on = settings->getChildByPath("window/menu/sound_on");
    ASSERT_NE(off, nullptr);
    ASSERT_NE(on, nullptr);
    EXPECT_TRUE(off->isVisible());
    EXPECT_FALSE(on->isVisible());

    SceneSandbox::tap(off);
    EXPECT_FALSE(AudioEngine::shared()->isSoundEnabled());
    EXPECT_FALSE(AudioEngine::shared()->isMusicEnabled());
    EXPECT_FALSE(off->isVisible());
    EXPECT_TRUE(on->isVisible());
    EXPECT_TRUE(std::filesystem::exists(UserData::shared()->getFilePath())) << "the switch is kept";

    SceneSandbox::tap(on);
    EXPECT_TRUE(AudioEngine::shared()->isSoundEnabled());
    EXPECT_TRUE(AudioEngine::shared()->isMusicEnabled());
}

TEST_F(MainMenuTest, SettingsUsesTheInstalledSettingsWindow)
{
    // Filled by the hook, to prove that it was called and was given this very menu as its
    // provider.
    MainGS* asked = nullptr;
    sandbox.services->hooks.createSettingsWindow = (
        [&asked](MainGS* provider)
        {
            asked = provider;
            IntrusivePtr<eng::Layer> layer(eng::Layer::create());
            layer->setName("pause_settings");
            return layer;
        });
    open();
    SceneSandbox::tap(button("settings"));
    EXPECT_EQ(asked, menu);
    ASSERT_EQ(scene->getGroupCount(), 2u);
    // The name set in the hook tells the installed window from the built-in settings window, which
    // would also have made a second group.
    EXPECT_EQ(top()->getName(), "pause_settings");
}

TEST_F(MainMenuTest, TheAgreementIsAskedUntilAcceptedAndInputReturnsUnderIt)
{
    // Must be set before open(), because the menu asks for the agreement shortly after it starts.
    Config::shared()->set("useEula", "yes");
    open(false);
    // 0.15 s is past the 0.1 s at which the agreement appears and well inside the input block.
    // Together with the 1.5 s stepped below it makes 1.65 s, so the block has to be over by then.
    SceneSandbox::step(0.15f);
    ASSERT_EQ(scene->getGroupCount(), 2u);
    auto* eula = dynamic_cast<EulaLayer*>(top());
    ASSERT_NE(eula, nullptr);
    EXPECT_FALSE(menu->isRunning());

    // The menu is covered from 0.1 s on; its 1.5 s input block must still run out.
    SceneSandbox::step(1.5f);
    EXPECT_TRUE(eng::Director::getInstance()->getEventDispatcher()->isEnabled());
    SceneSandbox::tap(eula->getChildByPath("window/menu/yes"));
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::eulaAccept, false));
    // Reads the file and not the value in memory, so it fails if accepting only changed the loaded
    // data.
    EXPECT_NE(testsupport::readFile(UserData::shared()->getFilePath()).find(UserDataKey::eulaAccept),
              std::string::npos)
        << "saved at once";
    SceneSandbox::frames(1);
    EXPECT_EQ(scene->getGroupCount(), 1u);

    // The config still says yes here, so the null result comes from the stored acceptance alone.
    EXPECT_EQ(EulaLayer::create(), nullptr) << "accepted once, never asked again";
}

TEST_F(MainMenuTest, DecliningTheAgreementEnds)
{
    Config::shared()->set("useEula", "yes");
    open();
    auto* eula = dynamic_cast<EulaLayer*>(top());
    ASSERT_NE(eula, nullptr);
    SceneSandbox::tap(eula->getChildByPath("window/menu/no"));
    EXPECT_TRUE(ended());
    // Declining stores no acceptance, so it does not count as an answer for a later start.
    EXPECT_FALSE(UserData::shared()->get<bool>(UserDataKey::eulaAccept, false));
}

TEST_F(MainMenuTest, ThePrivacyBadgePulsesThenOpensTheConfiguredPage)
{
    Config::shared()->set("privacyPolicyURL", "https://example.org/privacy");
    open();
    eng::Sprite* badge = menu->getPrivacyBadge();
    ASSERT_NE(badge, nullptr);
    const eng::Size win = eng::Director::getInstance()->getWinSize();
    // The place is a share of the window size, 5 % of the width and 7 % of the height, so the
    // expected values are computed from the current view. Half a unit is allowed for rounding.
    EXPECT_NEAR(badge->getPosition().x, win.width * 0.05f, 0.5f);
    EXPECT_NEAR(badge->getPosition().y, win.height * 0.07f, 0.5f);
    EXPECT_EQ(badge->getLocalZOrder(), 999);

    SceneSandbox::tap(badge);
    // At 0.2 s the badge is in the shrunken part of its pulse and the page must not have opened
    // yet. The next 0.22 s bring the total to 0.42 s, when the scale is back at 1 and the address
    // has been opened.
    SceneSandbox::step(0.2f);
    EXPECT_LT(badge->getScale(), 0.85f);
    EXPECT_TRUE(eng::Application::getInstance()->getOpenedUrls().empty());
    SceneSandbox::step(0.22f);
    EXPECT_FLOAT_EQ(badge->getScale(), 1.f);
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls(),
              std::vector<std::string>{"https://example.org/privacy"});

    // A tap beside it opens nothing.
    eng::InputInjector::tap(badge->getPosition() + eng::Vec2(200.f, 200.f));
    // 0.5 s is longer than the 0.42 s a pulse needs, so a page opened by this tap would have been
    // recorded by now.
    SceneSandbox::step(0.5f);
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls().size(), 1u);
}

TEST_F(MainMenuTest, OpenurlOpensTheAddressStoredUnderTheKey)
{
    Config::shared()->set("siteURL", "https://example.org/");
    open();
    // The text after the colon is a config key, not an address. The callback is called directly
    // with no sender, as no button is involved.
    menu->get_callback_by_description("openurl:siteURL")(nullptr);
    // An unknown key still gives a callback that can be called; it opens nothing, so the list
    // below holds one address.
    menu->get_callback_by_description("openurl:noSuchKey")(nullptr);
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls(),
              std::vector<std::string>{"https://example.org/"});
    // For these two it only matters that a callback exists for the description; neither is called.
    EXPECT_TRUE(static_cast<bool>(menu->get_callback_by_description("showvideo")));
    EXPECT_TRUE(static_cast<bool>(menu->get_callback_by_description("close")));
}

TEST_F(MainMenuTest, TestDevicesGetTheDevelopmentMenu)
{
    {
        open();
        EXPECT_EQ(menu->getDevelopmentMenu(), nullptr);
    }
    Config::shared()->set("allowAllDevicesToTest", "yes");
    // The first menu was built without the setting and has no development menu. Its scene is ended
    // before a second menu is built that can pick the setting up.
    eng::Director::getInstance()->reset();
    open();
    eng::Menu* dev = menu->getDevelopmentMenu();
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->getOpacity(), 0) << "invisible outside test mode";
    ASSERT_EQ(dev->getChildrenCount(), 3u);
    // Finds an item by the text it shows and returns null if there is none, so the ASSERT lines
    // can report a missing item before it is used.
    auto item = [dev](const std::string& text) -> eng::MenuItemLabel*
    {
        for (eng::Node* child : dev->getChildren())
            if (auto* label = dynamic_cast<eng::MenuItemLabel*>(child); label && label->getString() == text)
                return label;
        return nullptr;
    };
    ASSERT_NE(item("++"), nullptr);
    ASSERT_NE(item("clear UD"), nullptr);
    EXPECT_EQ(item("++")->getPosition(), eng::Vec2(10, 10));
    EXPECT_FLOAT_EQ(item("++")->getScale(), 5.f);

    // Activated directly and not tapped, because the menu is still fully transparent. The item
    // turns test mode on, and that makes the menu visible for the tap on the next item.
    item("++")->activate();
    EXPECT_TRUE(DebugIDs::shared()->isTestModeActive());
    EXPECT_EQ(dev->getOpacity(), 255);

    UserData::shared()->write("some_progress", 7);
    // Saved first, so that there is stored progress to clear. Afterwards the read falls back to
    // its default: 0 instead of 7.
    ASSERT_TRUE(UserData::shared()->save());
    SceneSandbox::tap(item("clear UD"));
    EXPECT_EQ(UserData::shared()->get<int>("some_progress", 0), 0);
}

} // namespace

namespace
{

using scenetest::SceneSandbox;

// The small windows of the shipped content, opened over a smart scene.
class InfoLayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!scenetest::hasGeneratedArt()) GTEST_SKIP() << "needs the generated placeholder art";
        main = LayerExt::create();
        // The scene is given the sandbox's services, so a window pushed on it can reach the hooks
        // a test installs. The main layer is empty and only serves as the ground the windows lie
        // on.
        scene = scenetest::ServicedScene::create(main.ptr(), sandbox.services);
        SceneSandbox::run(scene.ptr());
    }
    // The starting amount is not fixed here, so tests read it first and compare the change, not
    // the total.
    static int gold() { return ScoreCounter::shared()->getMoney(ScoreId::gold); }

    SceneSandbox sandbox;
    IntrusivePtr<LayerExt> main;
    IntrusivePtr<SmartScene> scene;
};

TEST_F(InfoLayerTest, RateMeOpensTheStoreAndPaysItsRewardOnce)
{
    IntrusivePtr<RateMeLayer> rate = RateMeLayer::create();
    ASSERT_NE(rate, nullptr);
    scene->pushLayer(rate.ptr(), true);
    SceneSandbox::step(0.4f);
    eng::Node* award = rate->getChildByPath("window/award");
    ASSERT_NE(award, nullptr);
    EXPECT_FALSE(award->isVisible());
    const int before = gold();

    SceneSandbox::tap(rate->getChildByPath("window/menu/rate"));
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls().size(), 1u);
    EXPECT_EQ(gold(), before + 50);
    EXPECT_TRUE(award->isVisible()) << "\"showaward\" ran";
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::awardForRate, false));

    // Called again without a button. The store opens a second time but the stored award flag stops
    // the payment, so gold stays at 50 above the start.
    rate->rateme();
    EXPECT_EQ(gold(), before + 50) << "the reward is paid once";
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls().size(), 2u);

    eng::InputInjector::keyTap(eng::KeyCode::BACK);
    SceneSandbox::frames(1);
    EXPECT_EQ(scene->getGroupCount(), 1u);
}

TEST_F(InfoLayerTest, ASuccessfulSharePaysOncePerNetwork)
{
    // Set before the window is created, because the amount label in its layout already shows the
    // value.
    Config::shared()->set("shareAward", "30");
    std::vector<std::string> asked;
    // The hook reads this by reference and answers at once, so changing it between taps changes
    // the result of the next share.
    bool succeed = false;
    sandbox.services->hooks.share = (
        [&](const std::string& network, std::function<void(bool)> done)
        {
            asked.push_back(network);
            done(succeed);
        });
    IntrusivePtr<ShareLayer> share = ShareLayer::create("facebook");
    ASSERT_NE(share, nullptr);
    scene->pushLayer(share.ptr(), true);
    auto* amount = dynamic_cast<eng::Label*>(share->getChildByPath("window/award"));
    ASSERT_NE(amount, nullptr);
    EXPECT_EQ(amount->getString(), "30");
    const int before = gold();

    eng::Node* button = share->getChildByPath("window/menu/share");
    SceneSandbox::tap(button);
    EXPECT_EQ(gold(), before) << "a failed share pays nothing";
    succeed = true;
    SceneSandbox::tap(button);
    SceneSandbox::tap(button);
    // Three taps give 0 for the failure, 30 for the first success and 0 for the repeat. All three
    // reach the hook, so the limit is on the reward and not on sharing.
    EXPECT_EQ(gold(), before + 30);
    EXPECT_EQ(asked, (std::vector<std::string>{"facebook", "facebook", "facebook"}));
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::shared("facebook"), false));

    // The paid flag is kept per network, so another one pays its own 30 and the total rises to 60.
    // The result is passed in directly, without showing the window.
    IntrusivePtr<ShareLayer> other = ShareLayer::create("twitter");
    other->onShared(true);
    EXPECT_EQ(gold(), before + 60);
}

TEST_F(InfoLayerTest, TheSettingsSharingRewardIsPaidOnce)
{
    Config::shared()->set("shareAward", "20");
    IntrusivePtr<SettingsLayer> settings = SettingsLayer::create();
    ASSERT_NE(settings, nullptr);
    const int before = gold();
    // Two successes pay 20 once. This window keeps its own flag, apart from the per-network flags
    // of the share window.
    settings->onShared(true);
    settings->onShared(true);
    EXPECT_EQ(gold(), before + 20);
    EXPECT_TRUE(UserData::shared()->get<bool>(UserDataKey::fbShareStore, false));
}

TEST_F(InfoLayerTest, SettingsOpensMailWithTheAddressOfTheLayout)
{
    IntrusivePtr<SettingsLayer> settings = SettingsLayer::create();
    scene->pushLayer(settings.ptr(), true);
    SceneSandbox::step(0.4f);
    SceneSandbox::tap(settings->getChildByPath("window/menu/mail"));
    ASSERT_EQ(eng::Application::getInstance()->getOpenedUrls().size(), 1u);
    // Searching backwards from position 0 can only match at the very start, so this checks the
    // prefix. The rest of the address belongs to the layout and is left open.
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls()[0].rfind("mailto:", 0), 0u);
}

TEST_F(InfoLayerTest, AboutOpensAddressesGivenAsCallbacks)
{
    IntrusivePtr<AboutLayer> about = AboutLayer::create();
    ASSERT_NE(about, nullptr);
    // Here the whole address is the description, unlike the openurl form of the main menu, which
    // looks up a config key.
    about->get_callback_by_description("https://example.org/about")(nullptr);
    EXPECT_EQ(eng::Application::getInstance()->getOpenedUrls(),
              std::vector<std::string>{"https://example.org/about"});
}

TEST_F(InfoLayerTest, WindowsWhoseLayoutIsMissingAreSkipped)
{
    auto* files = eng::FileUtils::getInstance();
    // Earlier file state is dropped before the root moves to the fixtures, where these five
    // layouts do not exist.
    files->resetForTests();
    files->setResourceRoot(std::string(TD_FIXTURES_DIR) + "/scenes");
    // With the agreement asked for, its null result below comes from the missing layout and not
    // from the switch being off.
    Config::shared()->set("useEula", "yes");
    eng::LogCapture capture;
    EXPECT_EQ(EulaLayer::create(), nullptr);
    EXPECT_EQ(AboutLayer::create(), nullptr);
    EXPECT_EQ(RateMeLayer::create(), nullptr);
    EXPECT_EQ(ShareLayer::create("x"), nullptr);
    EXPECT_EQ(SettingsLayer::create(), nullptr);
    // Besides returning null, each window must name its layout in the log, so that a missing file
    // can be found.
    for (const char* file : {"ini/eula.xml", "ini/about.xml", "ini/ratemelayer.xml", "ini/sharelayer.xml",
                             "ini/settings_ui.xml"})
        EXPECT_TRUE(capture.contains(file)) << file;
}

TEST_F(InfoLayerTest, TheShippedLoadingScreensHaveTheirNodes)
{
    IntrusivePtr<LoadLevelScene> loading =
        LoadLevelScene::create(0, GameMode::normal, false, sandbox.services);
    ASSERT_NE(loading, nullptr);
    eng::Node* content = loading->getChildByPath("content");
    ASSERT_NE(content, nullptr);
    ASSERT_EQ(content->getChildrenCount(), 3u);
    int shown = 0;
    for (eng::Node* card : content->getChildren())
    {
        // Counts the visible hero cards. The layout holds three and a loading screen shows exactly
        // one, while all three must have their four stat labels.
        shown += card->isVisible() ? 1 : 0;
        for (const char* path : {"stats/atk/value", "stats/arm/value", "stats/vlc/value", "stats/hlt/value"})
            EXPECT_NE(dynamic_cast<eng::Label*>(getNodeByPath(card, path)), nullptr)
                << card->getName() << path;
    }
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(loading->getResourceGroups().count("game"), 1u);
    // The shot effects (splash, bolt, crackle, flames, two heal signs), the explosion and the dust of a
    // falling creep, and the skill buttons' animations.
    EXPECT_EQ(loading->getResourceGroups().at("game").size(), 9u);
    // The level is named as the player counts it, from 1, as the battle and the campaign do.
    for (const int level : {0, 4})
    {
        IntrusivePtr<LoadLevelScene> screen =
            LoadLevelScene::create(level, GameMode::normal, false, sandbox.services);
        ASSERT_NE(screen, nullptr);
        auto* label = dynamic_cast<eng::Label*>(screen->getChildByPath("level"));
        ASSERT_NE(label, nullptr);
        // The index counts from 0 and the text from 1: level 0 reads "Level 1" and level 4 reads
        // "Level 5".
        EXPECT_EQ(label->getString(), "Level " + std::to_string(level + 1));
    }

    // Installed before the online screen is created, since its texts are filled in during
    // creation.
    sandbox.services->hooks.onlineMatchInfo = (
        [](bool)
        {
            LoadLevelScene::OnlineInfo info;
            info.playerName = "Ann";
            info.opponentName = "Bob";
            return info;
        });
    // Releases the first loading scene before the next is built; a plain assignment would create
    // the new one while the old one is still alive.
    loading = nullptr;
    loading = LoadLevelScene::create(1, GameMode::online, false, sandbox.services);
    auto text = [&](const char* path)
    {
        auto* label = dynamic_cast<eng::Label*>(loading->getChildByPath(path));
        // A placeholder text makes a missing label fail as a readable mismatch instead of a null
        // access.
        return label ? label->getString() : std::string("<missing>");
    };
    EXPECT_EQ(text("players/player"), "Ann (0)");
    EXPECT_EQ(text("players/opponent"), "Bob (0)");
    // The hook sets only the two names, so the zeros after them and the bet and win amounts do not
    // come from this test.
    EXPECT_EQ(text("players/stake"), "Bet 50, win 90");
}

} // namespace
