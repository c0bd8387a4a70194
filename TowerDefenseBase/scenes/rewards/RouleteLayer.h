#pragma once
// The ticket roulette: a wheel of weighted awards that costs 5 tickets a turn, and the node that opens it by
// itself once the player holds enough tickets.
//
// "ini/roulete/layer.xml": the element "wheel" ("radius"; a child "awards" with one award per field:
// "type", the award's attributes, "probability" the weight) and the node "wheel" that the field icons are
// added to and the turn runs on; events "onenter", "onspin", "onstop", "onrecv", "onexit"; callbacks "spin",
// "get", "not_enought_ok", "close"; property "usedialog". Field icons "award_crystals.xml" (macros "score",
// "count"), "award_towerpoint.xml" ("towername"), "award_heropoint.xml" ("count"); the turn
// "spin_action.xml" (macros "angle", "angleTime", "loopTime"); the result "congratulation.xml" (macro
// "path_to_award_icon"), "noenought.xml".

#include "TowerDefenseBase/support/Awards.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include "engine/Node.h"

#include <string>
#include <vector>

class RouleteLayer : public LayerExt
{
public:
    static constexpr const char* kDirectory = "ini/roulete/";
    static constexpr const char* kLayout = "ini/roulete/layer.xml";
    static constexpr const char* kSpinAction = "ini/roulete/spin_action.xml";
    static constexpr const char* kCongratulation = "ini/roulete/congratulation.xml";
    static constexpr const char* kNotEnough = "ini/roulete/noenought.xml";
    static constexpr const char* kDialog = "ini/dialogs/roulete.xml";
    static constexpr int kPrice = 5;
    static constexpr float kLoopTime = 2.f;

    static IntrusivePtr<RouleteLayer> create();
    RouleteLayer();
    ~RouleteLayer() override;
    bool init() override;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void buildWheel();
    // The field the next turn stops at, by weight; -1 when no field has a weight.
    int generateAward();
    // A turn for 5 tickets; with fewer, the not-enough window (or the shop dialog). True when it turns.
    bool spin();
    void stop();
    // Grants the won field (once) and closes the result window.
    void getAward();
    void showCongratulationMessage();
    void showNotEnoughtMessage();
    void showNotEnoughtDialog();
    void closeNotEnought();
    void disappearance() override;

    bool isSpinning() const { return _spinning; }
    int getSelected() const { return _selected; }
    const std::vector<IntrusivePtr<Award>>& getAwards() const { return _awards; }
    const std::vector<int>& getWeights() const { return _weights; }
    float getRadius() const { return _radius; }
    LayerExt* getCongratulation() const { return _congratulation.ptr(); }
    LayerExt* getNotEnough() const { return _notEnough.ptr(); }
    // The wheel's angle for a field: fields are spread evenly.
    float angleOf(int index) const;

private:
    IntrusivePtr<LayerExt> loadWindow(const std::string& file,
                                      const std::vector<std::pair<std::string, std::string>>& values);
    void pushWindow(LayerExt* window);

    bool _spinning = false;
    bool _useDialog = false;
    float _radius = 0.f;
    std::vector<IntrusivePtr<Award>> _awards;
    std::vector<int> _weights;
    int _selected = -1;
    IntrusivePtr<LayerExt> _congratulation;
    IntrusivePtr<LayerExt> _notEnough;
};

// Opens the roulette when the player has 5 tickets or more ("rouleteactivator").
class RouleteActivatorNode : public eng::Node, public NodeExt
{
public:
    static IntrusivePtr<RouleteActivatorNode> create();
    RouleteActivatorNode();
    ~RouleteActivatorNode() override;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
    void onEnter() override;
    void onChangeTicketsCount(int count);
    bool isArmed() const { return _armed; }

private:
    bool _armed = false;
};
