#pragma once
// The class of every creep: while fire, ice or electric damage burns on it, it pulses between white and the
// colour of that kind (once a second). A kind shows only on a creep without resistance to it. When several
// kinds burn at once they take turns, one full pulse each.

#include "TowerDefenseBase/game/unit/Unit.h"

#include <array>

class UnitWithFadeEffects : public Unit
{
public:
    enum Kind : int
    {
        fire = 0,
        ice = 1,
        electro = 2,
    };

    static IntrusivePtr<UnitWithFadeEffects> create(GameBoard* board, const std::string& directory,
                                                    const std::string& file);

    UnitWithFadeEffects();
    ~UnitWithFadeEffects() override;

    // The plain init; the tint then reaches the unit's child sprites.
    bool init(GameBoard* board, const std::string& directory, const std::string& file) override;
    using Unit::init;
    using Unit::setProperty;
    // "color_fire", "color_ice", "color_electro" (an empty value selects the built-in colour).
    bool setProperty(const std::string& name, const std::string& value) override;
    // The plain unit's frame, then this frame's tint.
    void update(float dt) override;

    const eng::Color3B& getKindColor(Kind kind) const { return _colors[kind]; }
    bool isShown(Kind kind) const { return _shown[kind]; }
    float getPhase(Kind kind) const { return _phases[kind]; }
    // The tint for a colour at a point of its pulse (0 white, 1 the colour).
    static eng::Color3B tint(const eng::Color3B& color, float pulse);

protected:
    // The kind to show this frame among those on; -1 for none.
    int chooseKind(const std::array<bool, 3>& on) const;

    // Absent keys leave the colour black.
    std::array<eng::Color3B, 3> _colors{eng::Color3B::BLACK, eng::Color3B::BLACK, eng::Color3B::BLACK};
    std::array<bool, 3> _shown{};
    std::array<float, 3> _phases{};
    // The shown kind's pulse ran a full period in the last frame: the next burning kind may take over.
    bool _periodDone = false;
};
