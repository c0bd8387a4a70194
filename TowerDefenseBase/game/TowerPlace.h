#pragma once
// A tower place on the map: active (a tower can be built on it) or inactive (it must be dug open first).

#include "TowerDefenseBase/game/BattleTypes.h"
#include "ml/IntrusivePtr.h"
#include "ml/SpriteExt.h"

class TowerPlace : public SpriteExt
{
public:
    static constexpr const char* kLayout = "ini/gamescene/towerplace.xml";
    // Taps count within this ellipse radius around the place.
    static constexpr float kClickRadius = 50.f;

    // Null when init fails.
    static IntrusivePtr<TowerPlace> create(const TowerPlaseDef& def);
    TowerPlace() = default;
    using SpriteExt::init;
    bool init(const TowerPlaseDef& def);

    virtual unsigned getCost() const { return _cost; }
    virtual void setCost(unsigned cost) { _cost = cost; }
    virtual int getIndex() const { return _index; }
    virtual void setIndex(int index) { _index = index; }
    virtual bool getActive() const { return _active; }
    // Only an inactive place may be opened; it becomes active whatever the argument.
    virtual void setActive(bool value);

    bool getOpponent() const { return _opponent; }
    bool isViewByEvents() const { return _viewByEvents; }
    // Writes the distance to the point; whether the point lies in the tap ellipse.
    bool checkClick(const eng::Vec2& point, float& distance) const;
    // The look of a selected place is left to layouts.
    void selected() {}
    void unselected() {}

private:
    void updateView();

    unsigned _cost = 0;
    int _index = 0;
    bool _active = true;
    bool _opponent = false;
    bool _viewByEvents = false;
};
