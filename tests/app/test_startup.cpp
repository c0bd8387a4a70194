#include "TowerDefenseBase/scenes/MainGS.h"
#include "TowerDefenseBase/scenes/SplashScene.h"
#include "TowerDefenseBase/support/UserData.h"
#include "TowerDefenseBase/utilities/GameState.h"
#include "app/ApplicationShell.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Jni.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "ml/Config.h"
#include "ml/DebugIDs.h"
#include "ml/ObjectFactory.h"
#include "ml/SmartScene.h"
#include "ml/macroses.h"
#include "platform/JavaBridge.h"
#include "platform/MainThreadFunc.h"
#include "support/TestSupport.h"

#include <filesystem>

namespace
{

// Points the engine at a resource root and a fresh writable folder, and resets the store to that root.
class ShellTest : public ::testing::Test
{
protected:
    void useRoot(const std::string& root)
    {
        auto* files = eng::FileUtils::getInstance();
        files->setResourceRoot(root);
        files->setSearchPaths({""});
        files->setWritablePath(temp.dir());
        // The store forms its file path from the writable folder when it loads.
        UserData::shared()->reload();
        GameState::sharedGameState()->reload();
        Config::shared()->clear();
    }
    void TearDown() override { eng::Director::getInstance()->reset(); }

    testsupport::TempDir temp;
};

TEST_F(ShellTest, ConfigFileValuesWinOverDefaultsAndAndroidSectionReplaces)
{
    useRoot(TD_FIXTURES_DIR "/app");
    ASSERT_TRUE(Config::shared()->loadFile("config.xml"));
    ApplicationShell shell;
    shell.applyConfigurations();
    Config* c = Config::shared();
    EXPECT_EQ(c->get("useFuel"), "no"); // file value kept over the default "yes"
    EXPECT_EQ(c->get<int>("speedRate"), 3);
    EXPECT_EQ(c->get("useFreeGold"), "yes"); // default where the file is silent
    EXPECT_EQ(c->get("useAds"), "no");       // android section replaces the general entry
    EXPECT_EQ(c->get("androidOnly"), "here");
    EXPECT_EQ(c->get("iosOnly"), "");     // other platforms are not read
    EXPECT_TRUE(c->isExist("platforms")); // the element itself is an entry with an empty value
    EXPECT_EQ(c->get("platforms"), "");
    EXPECT_EQ(c->get("heroesAvailabled"), "4"); // follows "heroesCount" from the file
    EXPECT_EQ(c->get<eng::Size>("levelMapSize"), eng::Size(800, 600));
    EXPECT_EQ(macros::get("use_fuel"), "no");
    EXPECT_EQ(macros::get("unuse_fuel"), "yes");
    EXPECT_EQ(macros::get("speedRate"), "3"); // every entry is a macro too
}

TEST_F(ShellTest, ConfigTypedReads)
{
    useRoot(TD_FIXTURES_DIR "/app");
    ASSERT_TRUE(Config::shared()->loadFile("config.xml"));
    Config* c = Config::shared();
    EXPECT_FALSE(c->get<bool>("flagOne"));
    EXPECT_TRUE(c->get<bool>("flagYes"));
    EXPECT_FALSE(c->get<bool>("missing"));
    EXPECT_EQ(c->get<int>("missing"), 0);
    EXPECT_EQ(c->get<float>("empty"), 0.f);
    for (int i = 0; i < 50; ++i)
    {
        float r = c->get<float>("range");
        EXPECT_GE(r, 2.f);
        EXPECT_LE(r, 4.f);
    }
}

TEST_F(ShellTest, ATruncatedConfigFileIsNamedWithItsLineAndLeavesDefaults)
{
    testsupport::writeFile(temp.path() / "ini/config.xml",
                           "<config>\n  <useFuel>yes</useFuel>\n  <isometricValue>1.5");
    useRoot(temp.dir());
    eng::LogCapture log;
    EXPECT_FALSE(Config::shared()->loadFile(Config::kFile));
    ASSERT_GE(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].rfind("ini/config.xml:3:", 0), 0u) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find(": error: not XML"), std::string::npos);
    EXPECT_TRUE(log.contains("ini/config.xml: warning: the built-in defaults are used for every setting"));
    EXPECT_EQ(Config::shared()->get("useFuel"), "");
}

TEST_F(ShellTest, MissingConfigFileLeavesDefaultsOnly)
{
    useRoot(temp.dir());
    EXPECT_FALSE(Config::shared()->loadFile(Config::kFile));
    ApplicationShell shell;
    shell.applyConfigurations();
    EXPECT_EQ(Config::shared()->get("designresolution"), "default");
    EXPECT_EQ(Config::shared()->get("heroesAvailabled"), "");
}

struct DesignCase
{
    eng::Size frame;
    const char* mode;
    eng::Size expected;
};

TEST(DesignResolution, FollowsTheFrameAspect)
{
    const DesignCase cases[] = {
        {{1920, 1080}, "default", {1136, 639}}, // wider than 1136 at 16:9
        {{2560, 1440}, "default", {1136, 639}},
        {{800, 600}, "default", {1024, 768}},  // 4:3 narrower than 1024
        {{1100, 825}, "default", {1100, 825}}, // inside the range keeps the frame width
        {{1366, 768}, "byheight", {1366, 768}},
        {{2048, 1536}, "byheight", {1024, 768}},
        {{0, 0}, "default", {1024, 768}}, // a frame with no size must not divide by zero
    };
    for (const auto& c : cases)
    {
        eng::Size s = designResolutionForFrame(c.frame, c.mode);
        EXPECT_NEAR(s.width, c.expected.width, 0.5f)
            << c.frame.width << "x" << c.frame.height << " " << c.mode;
        EXPECT_NEAR(s.height, c.expected.height, 0.5f)
            << c.frame.width << "x" << c.frame.height << " " << c.mode;
    }
}

TEST_F(ShellTest, SearchPathsPutTheLanguageFolderFirst)
{
    useRoot(TD_CONTENT_DIR);
    ApplicationShell shell;
    shell.configurePath();
    auto paths = eng::FileUtils::getInstance()->getSearchPaths();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[0], "en");
    EXPECT_EQ(paths[1], "");
    EXPECT_EQ(paths[2], "en");
    EXPECT_EQ(paths[3], "");
}

TEST_F(ShellTest, LaunchRunsTheFirstSceneHeadlessAndWritesNothing)
{
    useRoot(TD_CONTENT_DIR);
#ifdef TD_GENERATED_DIR
    eng::FileUtils::getInstance()->addResourceRoot(TD_GENERATED_DIR);
#endif
    ASSERT_TRUE(Config::shared()->loadFile(Config::kFile));
    eng::Director::getInstance()->setOpenGLView(nullptr);
    ApplicationShell shell;
    ASSERT_TRUE(shell.applicationDidFinishLaunching(7));

    auto* director = eng::Director::getInstance();
    ASSERT_NE(director->getOpenGLView(), nullptr);
    EXPECT_EQ(director->getOpenGLView()->getFrameSize(), eng::Size(1366, 768));
    EXPECT_NEAR(director->getDesignResolutionSize().width, 1136.f, 0.5f);
    EXPECT_DOUBLE_EQ(director->getAnimationInterval(), 1.0 / 60.0);
    EXPECT_EQ(macros::get("sound_dir"), "audio/sound/");
    EXPECT_EQ(macros::get("PLATFORM_ANDROID"), "yes");
    EXPECT_EQ(macros::get("sound_button"), "audio/sound/Click.mp3");
    EXPECT_FALSE(DebugIDs::shared()->isTestModeActive());
    for (const char* key : {"awardscore", "awardtowerupgrade", "awardheropoint", "awardbonus", "hero",
                            "createunit", "createunit_reverseroute", "areadamage", "createeffect",
                            "destroytarget", "ratetowers", "herotestsrive", "heromove"})
        EXPECT_TRUE(Factory::shared()->isBooked(key)) << key;

    // The content ships a splash: it comes first and gives way to the main menu after its delay.
    ASSERT_NE(dynamic_cast<SplashScene*>(shell.firstScene()), nullptr);
    director->stepFrames(120);
    ASSERT_NE(director->getRunningScene(), nullptr);
    EXPECT_EQ(director->getRunningScene()->getName(), "TitleScene");
    auto* title = dynamic_cast<SmartScene*>(director->getRunningScene());
    ASSERT_NE(title, nullptr);
    EXPECT_NE(dynamic_cast<MainGS*>(title->getMainLayer()), nullptr);
    EXPECT_TRUE(director->getRunningScene()->isRunning());
    EXPECT_GT(director->getRunningScene()->getChildrenCount(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temp.path())) << "start-up must not write to the writable folder";

    // Going to the background stops the loop and keeps the user data on disk (the app may be killed there).
    shell.applicationDidEnterBackground();
    EXPECT_FALSE(director->isAnimating());
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "xmlfile_pugi.xml"));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / GameState::kFileName));

    // The Java side's stand-in got the activity at start. On the first return to the foreground the shell
    // asks it about the earlier game; the desktop answers "not installed" from a Java thread, the answer
    // reaches the game on the next frame and ends the first start in the saved state.
    EXPECT_EQ(eng::Jni::getActivity().classPath, javabridge::activityClassPath());
    EXPECT_TRUE(
        director->getScheduler()->isScheduled(MainThreadFunc::kScheduleKey, MainThreadFunc::shared()));
    eng::Jni::clearCalls();
    shell.applicationWillEnterForeground();
    EXPECT_TRUE(director->isAnimating());
    ASSERT_EQ(eng::Jni::calls().size(), 2u);
    EXPECT_EQ(eng::Jni::calls()[0].methodName, "checkIsAppInstalled");
    EXPECT_EQ(eng::Jni::calls()[1].methodName, "isPreviousAppInstalled");
    EXPECT_TRUE(GameState::sharedGameState()->getIsFirstStart()) << "the answer waits for the main thread";
    director->stepFrames(1);
    EXPECT_FALSE(GameState::sharedGameState()->getIsFirstStart());
    ASSERT_TRUE(std::filesystem::exists(temp.path() / GameState::kFileName));

    // Later returns ask again only when a screen asked for the check.
    eng::Jni::clearCalls();
    shell.applicationDidEnterBackground();
    shell.applicationWillEnterForeground();
    EXPECT_TRUE(eng::Jni::calls().empty());
    GameState::sharedGameState()->setIsCheckInstallPreviousVersion(true);
    shell.checkIsPreviousVersionInstalled();
    EXPECT_EQ(eng::Jni::calls().size(), 2u);
    director->stepFrames(1);
}

TEST(Factory, FrameworkKeysAreBooked)
{
    for (const char* key : {"node", "sprite", "menu", "layer", "layerext", "nodeext", "spriteext", "menuext",
                            "progresstimer", "action", "runaction", "runevent", "stopaction", "stopallaction",
                            "setproperty", "playsound", "createnode"})
        EXPECT_TRUE(Factory::shared()->isBooked(key)) << key;
}

} // namespace
