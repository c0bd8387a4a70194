#include "TowerDefenseBase/game/unit/UnitWithFadeEffects.h"

#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <cmath>

namespace
{

constexpr float kPeriod = 1.f;

} // namespace

IntrusivePtr<UnitWithFadeEffects> UnitWithFadeEffects::create(GameBoard* board, const std::string& directory,
                                                              const std::string& file)
{
    auto unit = make_intrusive<UnitWithFadeEffects>();
    if (!unit->init(board, directory, file)) unit.reset(nullptr);
    return unit;
}

UnitWithFadeEffects::UnitWithFadeEffects() = default;

UnitWithFadeEffects::~UnitWithFadeEffects() = default;

bool UnitWithFadeEffects::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    if (!Unit::init(board, directory, file)) return false;
    setCascadeColorEnabled(true);
    return true;
}

bool UnitWithFadeEffects::setProperty(const std::string& name, const std::string& value)
{
    if (name == "color_fire")
        _colors[fire] = strToColor3B(value.empty() ? "FF0000" : value);
    else if (name == "color_ice")
        _colors[ice] = strToColor3B(value.empty() ? "00FFFF" : value);
    else if (name == "color_electro")
        _colors[electro] = strToColor3B(value.empty() ? "FFFF00" : value);
    else
        return Unit::setProperty(name, value);
    return true;
}

eng::Color3B UnitWithFadeEffects::tint(const eng::Color3B& color, float pulse)
{
    auto channel = [pulse](uint8_t c)
    {
        const float w = 1.f;
        const float value = 255.f * (w + (static_cast<float>(c) / 255.f - w) * pulse);
        return static_cast<uint8_t>(std::fmin(255.f, std::fmax(0.f, value)));
    };
    return eng::Color3B(channel(color.r), channel(color.g), channel(color.b));
}

int UnitWithFadeEffects::chooseKind(const std::array<bool, 3>& on) const
{
    int shown = -1;
    for (int k = 0; k < 3; ++k)
        if (_shown[k]) shown = k;
    // The shown kind keeps its turn until its pulse has run a full period.
    if (shown >= 0 && on[shown] && !_periodDone) return shown;
    // Then the next burning kind after it takes over (fire, ice, electro, and round again).
    const int start = shown >= 0 ? shown + 1 : 0;
    for (int i = 0; i < 3; ++i)
    {
        const int k = (start + i) % 3;
        if (on[k]) return k;
    }
    return -1;
}

void UnitWithFadeEffects::update(float dt)
{
    IntrusivePtr<Unit> keep(this);
    Unit::update(dt);

    eng::Color3B color = eng::Color3B::WHITE;
    const mlEffect& effect = getEffect();
    const mlEffect::Negative& burning = effect.negative;
    std::array<bool, 3> on{};
    if (burning.fire.time > 0.f || burning.ice.time > 0.f || burning.electro.time > 0.f)
    {
        on[fire] = burning.fireTotal > 0.f && effect.fireResist == 1.f;
        on[ice] = burning.iceTotal > 0.f && effect.iceResist == 1.f;
        on[electro] = burning.electroTotal > 0.f && effect.electroResist == 1.f;
    }

    // Nothing burning shows nothing, whatever showed before.
    const int kind = on[fire] || on[ice] || on[electro] ? chooseKind(on) : -1;
    const bool handover = kind >= 0 && !_shown[kind];
    _shown.fill(false);
    _periodDone = false;
    if (kind >= 0)
    {
        _shown[kind] = true;
        ENG_ASSERT_MSG(_shown[fire] + _shown[ice] + _shown[electro] == 1, "(_fire + _ice + _electro) == 1");
        // A kind that takes over starts its pulse from white.
        float& phase = _phases[kind];
        if (handover) phase = 0.f;
        phase += dt;
        if (!std::isfinite(phase)) phase = 0.f;
        if (phase > kPeriod)
        {
            phase = std::fmod(phase, kPeriod);
            _periodDone = true;
        }
        float t = phase / 0.5f;
        if (t > 1.f) t = 2.f - t;
        color = tint(_colors[kind], t);
    }
    // Most frames show the colour already set (white on a creep that does not burn); setting it again would
    // walk every child sprite for nothing.
    if (getColor() != color) setColor(color);
}
