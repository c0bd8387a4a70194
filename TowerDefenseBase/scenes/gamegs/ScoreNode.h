#pragma once
// The battle's counter panel: lives, battle money, waves and (survival, online) the battle score of the own
// board and, in an online match, of the opponent. It follows the score counters and the board's wave counter
// through subscriptions keyed by its object id, dropped in its destructor.
//
// Widgets are found in the layout by the paths of the parameters "pathto_waves", "pathto_health",
// "pathto_healthicon", "pathto_gold", "pathto_survivalscore" and their "_opponent" variants; own widgets the
// layout lacks are built with default places and icons.

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include <map>
#include <string>

namespace eng
{
class Sprite;
}
class GameBoard;
class GameLayer;
class Text;

class ScoreNode : public eng::Node, public NodeExt
{
public:
    static constexpr const char* kScoresLayout = "ini/gamescene/scores.xml";
    // Action tags of the count and pulse animations (a new one replaces a running one).
    static constexpr int kMoneyCountTag = 1;
    static constexpr int kPulseTag = 18;
    static constexpr int kScoreCountTag = 291;

    // `layout` may be missing: every own widget is then built with defaults. Null when init fails.
    static IntrusivePtr<ScoreNode> create(GameLayer* layer, const std::string& layout);
    ScoreNode();
    ~ScoreNode() override;
    bool init(GameLayer* layer, const std::string& layout);
    using eng::Node::init;
    eng::Node* as_node_pointer() override { return this; }

    void updateWaves(int current, int total);
    void on_change_lifes(int value, bool opponent);
    void on_change_money(int value, bool opponent);
    void updateSurvivalScore(int value, bool opponent);
    void setVisibleSurvivalScore(bool on);
    void displayName(const std::string& name, bool opponent);

    Text* getWavesLabel() const { return _waves.ptr(); }
    Text* getHealthLabel(bool opponent = false) const
    {
        return opponent ? _healthOpponent.ptr() : _health.ptr();
    }
    Text* getGoldLabel(bool opponent = false) const { return opponent ? _goldOpponent.ptr() : _gold.ptr(); }
    Text* getSurvivalScoreLabel(bool opponent = false) const
    {
        return opponent ? _scoreOpponent.ptr() : _score.ptr();
    }
    eng::Node* getHealthIcon(bool opponent = false) const
    {
        return opponent ? _healthIconOpponent.ptr() : _healthIcon.ptr();
    }

protected:
    Text* findText(const std::string& param, const std::string& fallback);
    eng::Node* findNode(const std::string& param, const std::string& fallback);
    // Creates a label (and its icon) the layout does not have.
    IntrusivePtr<Text> buildLabel(const std::string& name, const eng::Vec2& position, const std::string& icon,
                                  const std::string& iconName, const eng::Vec2& iconPosition);
    void pulse(eng::Node* node);
    void subscribe();
    void unsubscribe();

    GameLayer* _layer = nullptr;
    IntrusivePtr<Text> _waves;
    IntrusivePtr<Text> _health;
    IntrusivePtr<Text> _gold;
    IntrusivePtr<Text> _score;
    IntrusivePtr<eng::Node> _healthIcon;
    IntrusivePtr<Text> _healthOpponent;
    IntrusivePtr<Text> _goldOpponent;
    IntrusivePtr<Text> _scoreOpponent;
    IntrusivePtr<eng::Node> _healthIconOpponent;
    // Last shown battle money: key 0 own, 10 opponent.
    std::map<int, int> _money;
    bool _infinityIconAllowed = true;
    // The board whose wave counter this node listens to; kept alive so the destructor can leave it.
    IntrusivePtr<GameBoard> _board;
};
