#pragma once
// The hero trial: a window in battle that offers a hero to try at level 15
// ("ini/gamescene/hero_testdrive.xml", macro "heroname"; callbacks "try" and "close"; its element "params"
// holds one child per hero name with that hero's parameters, e.g. "creeps_rate"). Trying adds the driver to
// the scene: the hero joins the running battle at level 15 while the player's stored experience of it stays
// untouched.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/ParamCollection.h"

#include "engine/Node.h"

#include <map>
#include <string>

class GameScene;

class HeroTestDriver : public eng::Node
{
public:
    static constexpr const char* kName = "herotestdriver";
    // The trial hero fights at the level reached at this threshold (level 15).
    static constexpr unsigned kTrialThreshold = 14;

    static IntrusivePtr<HeroTestDriver> create(const std::string& hero);
    // The driver of the running trial, or null.
    static HeroTestDriver* instance();
    HeroTestDriver();
    ~HeroTestDriver() override;
    bool init(const std::string& hero);
    using eng::Node::init;

    // Makes the hero the only hero of the next heroes created, at level 15.
    void setHero();
    // Puts the stored experience back and clears the hero list.
    void restoreHero();
    void showOfferOnVictory();
    // The battle's result was shown: the trial is over and the driver goes.
    void onLevelFinished(GameScene* scene, bool victory);

    const std::string& getHero() const { return _hero; }
    float getSavedExp() const { return _savedExp; }
    void setWasOnBoard(bool on) { _wasOnBoard = on; }

private:
    std::string _hero;
    float _savedExp = 0.f;
    bool _offerOnVictory = false;
    bool _restored = true;
    // Whether the hero was on the board before the trial (it then keeps what the battle gave it).
    bool _wasOnBoard = false;
};

class HeroTestDriveLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/hero_testdrive.xml";

    // Null when the hero's trial was offered before or the layout is missing.
    static IntrusivePtr<HeroTestDriveLayer> create(GameScene* scene, const std::string& hero,
                                                   bool restart = false, bool offer = false);
    bool init(GameScene* scene, const std::string& hero, bool restart, bool offer);
    using LayerExt::init;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    // At the start of a battle: the queued trial hero of the hero table, from level "minLevelHero" on.
    static IntrusivePtr<HeroTestDriveLayer> didLaunched(GameScene* scene);
    static void onLevelStatisticLayerDidShowed(GameScene* scene, bool victory);
    static bool isActive(GameScene* scene);

    void tryHero();
    void createHeroesNow();
    void restartLevel();
    void close(bool tried);
    void applyParams();

    const std::string& getHero() const { return _hero; }

private:
    GameScene* _scene = nullptr;
    std::string _hero;
    bool _restart = false;
    bool _offer = false;
    bool _closed = false;
    std::map<std::string, ParamCollection> _params;
};
