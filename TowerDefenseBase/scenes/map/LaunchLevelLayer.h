#pragma once
// The launch windows of a level, opened by a flag of the campaign map: the price of a start, the rewards,
// the stars won and the difficulty. The map is on the loader's directory stack while they load, so their
// play buttons use the map's callbacks ("pushgame_normalmode", "pushgame_hardmode", ...). Both are named
// "choose": the map finds the open one by that name. The configuration value "launchversion" chooses one:
// 1 LaunchLevelLayer ("ini/map/choose.xml"), 2 LaunchLevelLayer2 ("ini/map/choose2.xml",
// "ini/map/choose2_survival.xml").

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

class LaunchLevelLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/map/choose.xml";
    static IntrusivePtr<LaunchLevelLayer> create(int level);

    bool init(int level);
    using LayerExt::init;
    MenuCallback get_callback_by_description(const std::string& description) override;
    int getLevel() const { return _level; }

private:
    void buildStars();
    int _level = 0;
};

class LaunchLevelLayer2 : public LayerExt, public LayerBlur
{
public:
    static constexpr const char* kLayout = "ini/map/choose2.xml";
    static constexpr const char* kSurvivalLayout = "ini/map/choose2_survival.xml";
    static IntrusivePtr<LaunchLevelLayer2> create(int level, bool survival);

    bool init(int level, bool survival);
    using LayerExt::init;
    void onEnter() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    // Shows the normal or the hard group of the window for the shown mode.
    void fetch();
    void cb_gamemode(bool hard);
    void disappearance() override;

    int getShownMode() const { return _mode; }
    int getLevel() const { return _level; }

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    int _mode = 1;
    int _level = -1;
};

namespace launchwindow
{
// A menu at z -9999 with one huge see-through item: a tap outside the window's own buttons runs its
// "onexit" event.
void addTapCatcher(LayerExt* window);
// The "pathto_leaderboards" node of the layout is shown exactly when "useLeaderboards" is on.
void applyLeaderboardsPath(NodeExt* ext);
} // namespace launchwindow
