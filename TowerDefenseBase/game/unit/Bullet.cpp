#include "TowerDefenseBase/game/unit/Bullet.h"

#include "TowerDefenseBase/game/unit/UnitValues.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Diagnostics.h"
#include "ml/common.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{

// A uniform random number in [-1, 1] from the game's generator.
float randomSigned()
{
    return static_cast<float>(drand48() * 2.0 - 1.0);
}

constexpr float kDefaultParabolicHeight = 200.f;
constexpr int kStuckZOrder = -10;

} // namespace

IntrusivePtr<Bullet> Bullet::create(GameBoard* board, const std::string& file, Unit* base, Unit* target,
                                    float rotation, const eng::Vec2& start)
{
    auto bullet = make_intrusive<Bullet>();
    if (!bullet->init(board, file, base, target, rotation, start)) bullet.reset(nullptr);
    return bullet;
}

Bullet::Bullet()
{
    _isBullet = true;
    // The flight sets the bullet's rotation; facing the first target like a tower would fight it.
    _turnOnAttack = false;
    // Gives 0.3 to 0.7 seconds, so parabolic bullets fired together land at different moments. A
    // "parabolic_duration" in the definition replaces it.
    _parabolicDuration = 0.5f + 0.2f * randomSigned();
}

Bullet::~Bullet() = default;

bool Bullet::init(GameBoard* board, const std::string& file, Unit* base, Unit* target, float rotation,
                  const eng::Vec2& start)
{
    if (!base || !target) return false;
    if (!Unit::init(board, std::string(), file)) return false;

    _base = base;
    _target = target;
    setDamageBySector(base->getDamageBySector());
    setAllowTargets(base->getAllowTargets());
    setType(UnitType::skill);

    const ParamCollection& params = target->getParamCollection();
    if (!_bodyPart.empty() && params.isExist(_bodyPart)) _bodyOffset = strToPoint(params.get(_bodyPart));
    _aimOffset = _bodyOffset;
    if (params.isExist("random_bullet"))
    {
        const eng::Vec2 spread = strToPoint(params.get("random_bullet"));
        const float r = randomSigned();
        const float r2 = randomSigned();
        _aimOffset.x += r * spread.x / 2.f;
        _aimOffset.y += r2 * spread.y / 2.f;
    }

    _startPoint = start;
    updateTargetPoint();
    prepare();

    setPosition(start);
    setRotation(rotation);
    if (_turnOnAppear) updateAngle(_targetPoint);
    setLocalZOrder(zOrderAt(start));
    return true;
}

void Bullet::update(float dt)
{
    // The machine may end the flight inside this call, and the bullet must outlive its own
    // removal.
    IntrusivePtr<Unit> keep(this);
    Unit::update(dt);
}

void Bullet::clear()
{
    _base.reset(nullptr);
    _target.reset(nullptr);
    Unit::clear();
}

bool Bullet::setProperty(const std::string& name, const std::string& value)
{
    const std::string& source = getDefinitionPath().empty() ? getName() : getDefinitionPath();
    auto number = [&](float& field)
    {
        float v = 0.f;
        if (unitvalues::parseFloat(value, v))
            field = v;
        else
            unitvalues::logBadValue(source, name, value);
    };

    if (name == "trajectory")
    {
        if (value == "line")
            _trajectory = line;
        else if (value == "parabolic")
            _trajectory = parabolic;
        else
        {
            eng::log("%s: unknown trajectory [%s] (line or parabolic)", source.c_str(), value.c_str());
            ENG_ASSERT_MSG(false, "0");
        }
    }
    else if (name == "parabolicheight")
        number(_parabolicHeight);
    else if (name == "steering")
        _steering = strToBool(value);
    else if (name == "bodypart")
        _bodyPart = value;
    else if (name == "parabolic_duration")
    {
        float v = 0.5f;
        number(v);
        _parabolicDuration = v + 0.2f * randomSigned();
    }
    else if (name == "stuck")
        _stuck = strToBool(value);
    else if (name == "trigger_radius")
        number(_triggerRadius);
    else if (name == "turn_on_appear")
        _turnOnAppear = strToBool(value);
    else
        return Unit::setProperty(name, value);
    return true;
}

// ---- Flight
// -------------------------------------------------------------------------------------------------

void Bullet::updateTargetPoint()
{
    if (!_target) return;
    if (_targetPoint == eng::Vec2::ZERO || _steering) _targetPoint = _target->getPosition() + _aimOffset;
}

void Bullet::prepare()
{
    if (_trajectory == parabolic && _parabolicHeight == 0.f) _parabolicHeight = kDefaultParabolicHeight;
    _elapsed = 0.f;
}

eng::Vec2 Bullet::computePosition(float dt)
{
    updateTargetPoint();
    return _trajectory == parabolic ? computePositionParabolic(dt) : computePositionLine(dt);
}

eng::Vec2 Bullet::computePositionLine(float dt)
{
    const eng::Vec2 position = getPosition();
    const eng::Vec2 toTarget = _targetPoint - position;
    const float distance = toTarget.length();
    // At velocity 300 and a frame of 0.02 seconds the step is 6. A negative product becomes 0, so
    // the bullet never flies backwards.
    const float step = std::max(0.f, _mover.getVelocity() * dt);
    // A step that reaches the point ends exactly on it: rounding must not leave a bullet with a trigger
    // radius of 0 hovering a hair's breadth away.
    const eng::Vec2 next = step >= distance ? _targetPoint : position + toTarget.normalized() * step;
    // A negative trigger radius, the default, means the bullet's own radius.
    const float trigger = _triggerRadius >= 0.f ? _triggerRadius : getRadius();
    if (checkRadiusByEllipse(next, _targetPoint, trigger))
    {
        // Placed before dying, because on_die measures the hit from the current position.
        setPosition(next);
        MachineUnit::die();
    }
    return next;
}

eng::Vec2 Bullet::computePositionParabolic(float dt)
{
    _elapsed += dt;
    // A flight time of 0 or less lands at once instead of never.
    const float t = _parabolicDuration > 0.f ? std::min(1.f, _elapsed / _parabolicDuration) : 1.f;
    // Counted from the start point and not from the last position, so a steering bullet still
    // lands in its set time when the target moves.
    eng::Vec2 next = _startPoint + (_targetPoint - _startPoint) * t;
    // Runs from -1 to 1 over the flight, which makes the added height 0 at both ends and full in
    // the middle. With a height of 200, t = 0.25 gives -0.5 and adds 150.
    const float arc = 2.f * t - 1.f;
    next.y += (1.f - arc * arc) * _parabolicHeight;
    if (t >= 1.f)
    {
        setPosition(next);
        MachineUnit::die();
    }
    return next;
}

void Bullet::readyfire_update(float dt)
{
    IntrusivePtr<Unit> keep(this);
    const eng::Vec2 next = computePosition(dt);
    if (current_state_tag() != state_death) turn(next);
}

void Bullet::updateAngle(const eng::Vec2& point)
{
    const eng::Vec2 v = point - getPosition();
    if (v != eng::Vec2::ZERO) setRotation(getDirectionByVector(v));
}

void Bullet::turn(const eng::Vec2& point)
{
    // A frame without movement keeps the heading it had.
    updateAngle(point);
    // Must follow updateAngle, which would find no direction left after the move.
    setPosition(point);
    setLocalZOrder(zOrderAt(point));
}

int Bullet::zOrderAt(const eng::Vec2& position) const
{
    const float z =
        (getUnitLayer() == kUnitLayerSky ? 9000.f : -position.y) + static_cast<float>(getAdditionalZOrder());
    return static_cast<int>(z);
}

// ---- Hit
// ----------------------------------------------------------------------------------------------------

void Bullet::on_die()
{
    IntrusivePtr<Unit> keep(this);
    if (!_base || !_target)
    {
        endWithoutHit();
        return;
    }
    IntrusivePtr<Unit> base = _base;
    IntrusivePtr<Unit> target = _target;

    const float distance = getPosition().distance(target->getPosition() + _bodyOffset);
    // The base's values at the moment of impact: upgrades, and its rage, count.
    _effect = base->getEffect();
    setDamageDealtRate(base->getDamageDealtRate());

    if (distance < getRadius() || getDamageBySector())
    {
        // The base's type picks the side the hit goes to; afterwards the bullet is a skill object again,
        // so the board never takes it for the creep or tower that fired it.
        setType(base->getType());
        applyDamageToTarget(target);
        setType(UnitType::skill);
        Unit::on_die();
        if (_stuck) stickInto(target);
        _base.reset(nullptr);
        _target.reset(nullptr);
        return;
    }
    endWithoutHit();
}

void Bullet::endWithoutHit()
{
    _base.reset(nullptr);
    _target.reset(nullptr);
    // Health 0 hands the bullet to the board's death pass, which removes it after its death state; with
    // health left it would stay on the board for ever.
    Unit::setCurrentHealth(0.f);
    // A miss does not pass through Unit::on_die, so the looped sound is stopped here.
    stopLoopedMoveSound();
}

void Bullet::stickInto(Unit* target)
{
    eng::Node* holder = target->getChildByName("bullet_node");
    if (!holder) holder = target;
    eng::Node* parent = getParent();
    // The point in the holder's space, through the transforms between the two nodes only: going through the
    // screen's space would make the battle's numbers depend on how the map is shown (scrolled, scaled).
    eng::AffineTransform holderToParent = eng::AffineTransform::IDENTITY;
    const eng::Node* node = holder;
    while (node && node != parent)
    {
        holderToParent = node->getNodeToParentTransform() * holderToParent;
        node = node->getParent();
    }
    eng::Vec2 local;
    if (node == parent && parent)
        local = holderToParent.inverse().apply(getPosition());
    else
        local =
            holder->convertToNodeSpace(parent ? parent->convertToWorldSpace(getPosition()) : getPosition());
    IntrusivePtr<Unit> keep(this);
    if (parent) removeFromParentAndCleanup(false);
    holder->addChild(this, kStuckZOrder);
    setPosition(local);
}
