/*
 * Builds the pictures that accompany shots and the lasting states of units, from splashes and
 * beams to ice. The entry function parses a description, picks a factory by its type and returns
 * the nodes without a parent; a factory that lacks a unit or an image answers null. Short effects
 * end in an action that removes them, while bolts, overlays and ice patches check their state each
 * frame and take themselves off. Static sets and maps keyed by unit keep track of overlays and
 * patches, and ShootsEffectsClear empties them. Visual randomness stays apart from the game's own
 * generator.
 */
#include "TowerDefenseBase/scenes/gamegs/ShootsEffects.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "ml/ImageManager.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Action.h"
#include "engine/Actions.h"
#include "engine/ActionsEase.h"
#include "engine/Animation.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"
#include "engine/TextureCache.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

// Numbers of living overlay objects of the two kinds, raised in the constructor and lowered in the
// destructor. An overlay that fails to start is therefore counted for its short life too.
int ShootsEffectsElectroCount = 0;
int ShootsEffectsFireCount = 0;

// Units that carry an overlay of the kind right now; start refuses a second one. The raw pointers
// are only keys and keep no unit alive.
std::set<const Unit*> ShootsEffectsElectro::s_units;
std::set<const Unit*> ShootsEffectsFire::s_units;
// How many ice blocks cover each unit. The skins come back only when the last of them goes.
std::map<const Unit*, int> ShootsEffectsFreezing::s_blocks;

namespace
{

constexpr float kPi = 3.14159265f;
// Used twice: as the distance between two rings of ice patches and as the approximate spacing of
// the patches along a ring.
constexpr float kIceRingStep = 30.f;
constexpr float kIceRouteDistance = 20.f;
// A resist has to exceed this to end an overlay, so a resist of exactly 1 does not.
constexpr float kDeadResist = 1.01f;
// Amounts up to this count as used up, so a tiny floating point remainder cannot keep an overlay
// alive.
constexpr float kNothingLeft = 0.001f;

// Whatever looks random in an effect comes from here, never from the game's generator.
std::minstd_rand& visualRandom()
{
    // The fixed start value gives the same series of pictures in each run until ShootsEffectsSeed
    // sets another.
    static std::minstd_rand generator(0x5eed);
    return generator;
}

// Uniform in [lo, hi].
float visualUniform(float lo, float hi)
{
    std::uniform_real_distribution<float> distribution(lo, hi);
    return distribution(visualRandom());
}

// Content texts may hold random ranges ("1..3"), which the loader resolves with the game's 48-bit generator,
// and the battle's course depends on that generator's sequence: its state is put back once an effect is
// built, so a battle plays the same with or without a screen.
class GameGeneratorGuard
{
public:
    GameGeneratorGuard()
    {
        // The old state can only be read by setting a new one: seed48 installs the probe and
        // returns a pointer to an internal buffer with the previous state. It has to be copied
        // before the second call, which overwrites that buffer while putting the state back.
        unsigned short probe[3] = {0, 0, 0};
        const unsigned short* state = seed48(probe);
        std::copy(state, state + 3, _state);
        seed48(_state);
    }
    ~GameGeneratorGuard() { seed48(_state); }
    GameGeneratorGuard(const GameGeneratorGuard&) = delete;
    GameGeneratorGuard& operator=(const GameGeneratorGuard&) = delete;

private:
    unsigned short _state[3] = {0, 0, 0};
};

// One log line per fault, not one per shot.
void logOnce(const std::string& line)
{
    static std::set<std::string> logged;
    // The insertion succeeds only for a line not seen before, so the set grows by one entry per
    // different message.
    if (logged.insert(line).second) eng::logLine("ShootsEffects: " + line);
}

void logMissingOnce(const std::string& what, const std::string& name)
{
    logOnce(what + " [" + name + "] is missing; the effect is not shown");
}

std::string numbered(const std::string& prefix, int index, int digits, const std::string& suffix)
{
    char number[16];
    // The index is padded with zeros: index 3 with four digits turns "splash::splash1_" and ".png"
    // into "splash::splash1_0003.png".
    std::snprintf(number, sizeof(number), "%0*d", digits, index);
    return prefix + number + suffix;
}

// The registered frames prefix + first..last + suffix that exist, in order.
std::vector<eng::SpriteFrame*> framesOf(const std::string& prefix, int first, int last, int digits,
                                        const std::string& suffix)
{
    // A missing number is skipped, which leaves a shorter list with the others in order. Only an
    // entirely empty list is logged, so callers have to check for that before they take the first
    // frame.
    std::vector<eng::SpriteFrame*> frames;
    ImageManager* images = ImageManager::shared();
    for (int i = first; i <= last; ++i)
        if (eng::SpriteFrame* frame = images->spriteFrame(numbered(prefix, i, digits, suffix)))
            frames.push_back(frame);
    if (frames.empty()) logMissingOnce("atlas frame", numbered(prefix, first, digits, suffix));
    return frames;
}

// The frames played once over `duration`.
eng::Animate* animateOf(const std::vector<eng::SpriteFrame*>& frames, float duration)
{
    // The duration is shared out evenly: 10 frames over 0.5 s stay 0.05 s each. The lower bound of
    // 1 prevents a division by zero for an empty list.
    const float delay = duration / static_cast<float>(std::max<size_t>(frames.size(), 1));
    return eng::Animate::create(eng::Animation::create(frames, delay, 1));
}

eng::Action* foreverOf(const std::vector<eng::SpriteFrame*>& frames, float duration)
{
    return eng::RepeatForever::create(animateOf(frames, duration));
}

eng::Texture2D* textureOf(const std::string& image)
{
    if (image.empty() || !eng::FileUtils::getInstance()->isFileExist(image))
    {
        logMissingOnce("image", image);
        return nullptr;
    }
    return eng::TextureCache::getInstance()->addImage(image);
}

// A point of the unit's node parameters ("head", "random_bullet"); the origin when it has none.
eng::Vec2 unitParamPoint(const Unit* unit, const std::string& name, bool* found = nullptr)
{
    const ParamCollection& params = unit->getParamCollection();
    const bool exists = params.isExist(name);
    // The flag lets a caller tell a missing parameter from one that holds the origin, as both give
    // the same point.
    if (found) *found = exists;
    return exists ? strToPoint(params.get(name)) : eng::Vec2();
}

// Six hexadecimal digits, else the fallback (logged): a colour typo in a description must not stop a battle.
eng::Color3B colourOf(const std::string& text, const eng::Color3B& fallback)
{
    // The size is compared first, so "#FF0000" with its seven characters is refused. The character
    // is taken as unsigned because isxdigit is undefined for negative values.
    const bool valid = text.size() == 6 && std::all_of(text.begin(), text.end(),
                                                       [](unsigned char c) { return std::isxdigit(c) != 0; });
    if (!valid)
    {
        logOnce("colour [" + text + "] is not six hexadecimal digits; the default colour is used");
        return fallback;
    }
    return strToColor3B(text);
}

bool isDead(const Unit* unit)
{
    // A null unit counts as dead, and offMap treats it as gone, so callers may pass a pointer that
    // was already released.
    return !unit || unit->getCurrentHealth() <= 0.f;
}

bool offMap(const Unit* unit)
{
    return !unit || !unit->getParent();
}

} // namespace

// ---- Entry points
// -------------------------------------------------------------------------------------------

ShootsEffectsNodes ShootsEffectsCreate(Unit* shooter, Unit* target, const std::string& description)
{
    ShootsEffectsNodes nodes;
    if (description.empty()) return nodes;
    // The guard has to exist before the description is parsed, and it restores the generator on
    // the way out, after the effect has been built.
    GameGeneratorGuard guard;
    const ParamCollection params(description);
    const std::string type = params.get("type");
    auto add = [&nodes](eng::Node* node)
    {
        // Null results of the factories are dropped here, so the returned list holds only real
        // nodes and may be empty.
        if (node) nodes.emplace_back(node);
    };
    if (type == "bullet")
        add(ShootsEffectsBullet::create(target).ptr());
    else if (type == "explosion")
        add(ShootsEffectsExplosion::create(target, params).ptr());
    else if (type == "laser")
        add(ShootsEffectLaser::create(shooter, target, params).ptr());
    else if (type == "lighting")
    {
        // This type can yield two nodes: the bolt between the units and a crackle on the target.
        // The crackle is left out when the target already carries one or has no electric effect
        // left, while the bolt is made regardless.
        add(ShootsEffectsLighting::create(shooter, target, params).ptr());
        if (target)
        {
            const auto size = target->extra().getSizeElectro() == "big" ? ShootsEffectsElectro::Size::big
                                                                        : ShootsEffectsElectro::Size::small;
            add(ShootsEffectsElectro::create(target, size).ptr());
        }
    }
    else if (type == "fire")
        add(ShootsEffectsFire::create(target).ptr());
    else if (type == "ice")
    {
        // Ice belongs to the shooter's surroundings, so the target plays no part here.
        ShootsEffectsNodes patches = ShootsEffectsIce::create(shooter);
        nodes.insert(nodes.end(), patches.begin(), patches.end());
    }
    else if (type == "medic")
        add(ShootsEffectHealing::create(target, params).ptr());
    else if (type == "freezing")
        add(ShootsEffectsFreezing::create(target, params).ptr());
    else
        logOnce("effect [" + description +
                "] has an unknown type (bullet, explosion, laser, lighting, fire, ice, "
                "medic, freezing); nothing is shown");
    return nodes;
}

void ShootsEffectsClear()
{
    // This call empties the fire set as well. Entries are plain addresses, and a later unit may be
    // given the address of a destroyed one; a leftover entry would then deny it an overlay.
    ShootsEffectsElectro::clearSets();
    ShootsEffectsFreezing::clearBlocks();
    ShootsEffectsIce::clearAll();
}

void ShootsEffectsSeed(unsigned seed)
{
    visualRandom().seed(seed);
}

// ---- Splash
// -------------------------------------------------------------------------------------------------

IntrusivePtr<ShootsEffectsBullet> ShootsEffectsBullet::create(Unit* target)
{
    if (!target) return nullptr;
    const std::vector<eng::SpriteFrame*> frames = framesOf("splash::splash1_", 1, 11, 4, ".png");
    if (frames.empty()) return nullptr;
    auto splash = make_intrusive<ShootsEffectsBullet>();
    if (!splash->initWithSpriteFrame(frames.front())) return nullptr;
    // Two draws scatter the splash by up to 25 sideways and up to 12, divided by the isometric
    // value, up or down, so repeated hits do not land on one spot.
    const float r1 = visualUniform(-1.f, 1.f);
    const float r2 = visualUniform(-1.f, 1.f);
    splash->setPosition(target->getPosition() + eng::Vec2(r1 * 25.f, r2 * 12.f / getIsometricValue()));
    // The sequence ends by taking the node out of its parent, so nobody has to track the splash.
    splash->runAction(eng::Sequence::create(animateOf(frames, kDuration), eng::RemoveSelf::create(true)));
    return splash;
}

// ---- Explosion
// ----------------------------------------------------------------------------------------------

IntrusivePtr<ShootsEffectsExplosion> ShootsEffectsExplosion::create(Unit* target,
                                                                    const ParamCollection& params)
{
    if (!target) return nullptr;
    const std::vector<eng::SpriteFrame*> frames = framesOf("explosion::explosion_", 1, 12, 4, ".png");
    if (frames.empty()) return nullptr;
    auto blast = make_intrusive<ShootsEffectsExplosion>();
    if (!blast->initWithSpriteFrame(frames.front())) return nullptr;
    float duration = params.isExist("duration") ? strToFloat(params.get("duration")) : kDuration;
    // Written as a negated comparison so that a value that is not a number is caught together with
    // 0 and negative ones. The scale below is checked in the same way.
    if (!(duration > 0.f))
    {
        logOnce("explosion duration [" + params.get("duration") + "] is not above 0; 0.5 s is used");
        duration = kDuration;
    }
    float scale = params.isExist("scale") ? strToFloat(params.get("scale")) : 1.f;
    if (!(scale > 0.f))
    {
        logOnce("explosion scale [" + params.get("scale") + "] is not above 0; 1 is used");
        scale = 1.f;
    }
    // The fire ball sits on the ground with its smoke above it, as the mine's own blast does.
    blast->setAnchorPoint(eng::Vec2(0.5f, 0.3f));
    blast->setScale(scale);
    const std::string offset = params.get("offset");
    // The offset counts from the target's place at this moment; the blast does not follow a unit
    // that walks on.
    blast->setPosition(target->getPosition() + (offset.empty() ? eng::Vec2() : strToPoint(offset)));
    blast->runAction(eng::Sequence::create(animateOf(frames, duration), eng::RemoveSelf::create(true)));
    return blast;
}

// ---- Laser
// --------------------------------------------------------------------------------------------------

int ShootsEffectLaser::facingIndex(unsigned angle)
{
    switch (angle)
    {
    case 135:
        return 1;
    case 225:
        return 2;
    case 315:
        return 3;
    // Every other angle, 45 included, shares index 0.
    default:
        return 0;
    }
}

IntrusivePtr<ShootsEffectLaser> ShootsEffectLaser::create(Unit* shooter, Unit* target,
                                                          const ParamCollection& params)
{
    if (!shooter || !target) return nullptr;
    eng::Texture2D* texture = textureOf("images/square.png");
    if (!texture) return nullptr;
    const int index = facingIndex(shooter->getMover().getCurrentAngle());
    // The muzzle point depends on the facing: an angle of 225 gives index 2 and reads "position2".
    // Without that parameter the beam starts at the shooter's own position.
    const std::string position = params.get("position" + toStr(index));
    const eng::Vec2 start = shooter->getPosition() + (position.empty() ? eng::Vec2() : strToPoint(position));
    // The beam ends 20 above the target's position rather than on it.
    const eng::Vec2 end = target->getPosition() + eng::Vec2(0.f, 20.f);
    const eng::Vec2 way = end - start;
    const std::string widthText = params.get("width");
    const float width = widthText.empty() ? 1.f : strToFloat(widthText);

    auto beam = make_intrusive<ShootsEffectLaser>();
    if (!beam->initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false))
        return nullptr;
    const eng::Size pixel = beam->getContentSize();
    // The size is a divisor below, so an empty texture cannot be used.
    if (pixel.width <= 0.f || pixel.height <= 0.f) return nullptr;
    // With the anchor at the middle of the left edge, the beam starts at the muzzle and both
    // stretching and turning happen around that point.
    beam->setAnchorPoint(eng::Vec2(0.f, 0.5f));
    beam->setPosition(start);
    // The image is stretched to measure: a 10 wide picture over a distance of 200 gets the scale
    // 20. A width of 1 makes the beam 2 high, whatever the height of the picture.
    beam->setScale(way.length() / pixel.width, 2.f * width / pixel.height);
    beam->setRotation(getDirectionByVector(way));
    beam->setColor(colourOf(params.get("color", "FF0000"), eng::Color3B(255, 0, 0)));
    // It starts unseen, brightens to 192 in the first half, sinks to 64 in the second and is then
    // removed.
    beam->setOpacity(0);
    beam->runAction(eng::Sequence::create(eng::FadeTo::create(kDuration / 2.f, 192),
                                          eng::FadeTo::create(kDuration / 2.f, 64),
                                          eng::RemoveSelf::create(true)));
    return beam;
}

// ---- Lightning bolt
// -----------------------------------------------------------------------------------------

IntrusivePtr<ShootsEffectsLighting> ShootsEffectsLighting::create(Unit* shooter, Unit* target,
                                                                  const ParamCollection& params)
{
    if (!shooter || !target) return nullptr;
    auto bolt = make_intrusive<ShootsEffectsLighting>();
    return bolt->init(shooter, target, params) ? bolt : nullptr;
}

bool ShootsEffectsLighting::init(Unit* shooter, Unit* target, const ParamCollection& params)
{
    _shooter = shooter;
    _target = target;
    const std::string facing = "offset" + toStr(shooter->getMover().getCurrentAngle());
    // An offset for the exact facing, such as "offset135", goes before the general "offset"; with
    // neither the bolt starts at the shooter's position.
    const std::string offset = params.isExist(facing) ? params.get(facing) : params.get("offset");
    _startOffset = offset.empty() ? eng::Vec2() : strToPoint(offset);

    eng::Action* animation = nullptr;
    const std::string path = params.get("animatepath");
    if (!path.empty())
    {
        IntrusivePtr<eng::Action> loaded = xmlLoader::load_action_from_file(path);
        // Only an action with a finite duration can be repeated forever. Anything else is logged,
        // and the default frames below take over.
        auto* finite = dynamic_cast<eng::FiniteTimeAction*>(loaded.ptr());
        if (finite)
            animation = eng::RepeatForever::create(finite);
        else
            logOnce("bolt animation [" + path + "] builds no timed action; the bolt's own frames play");
        // The loaded animation stands in for the default frames, so the sprite starts out without
        // a picture.
        if (!Sprite::init()) return false;
    }
    if (!animation)
    {
        const std::vector<eng::SpriteFrame*> frames = framesOf("lighting::lighting", 1, 6, 4, ".png");
        if (frames.empty()) return false;
        if (!initWithSpriteFrame(frames.front())) return false;
        animation = foreverOf(frames, 0.1f);
    }

    bool spread = false;
    _headOffset = unitParamPoint(target, "head");
    const eng::Vec2 range = unitParamPoint(target, "random_bullet", &spread);
    // A range of 10 by 6 moves the hit point by up to 5 sideways and 3 up or down. It is drawn
    // once here and not in follow, so the end of the bolt does not jitter over the target from
    // frame to frame.
    if (spread)
        _headOffset += eng::Vec2(visualUniform(-range.x / 2.f, range.x / 2.f),
                                 visualUniform(-range.y / 2.f, range.y / 2.f));

    setAnchorPoint(eng::Vec2(0.f, 0.5f));
    setLocalZOrder(kZOrder);
    runAction(animation);
    // Places the bolt at once, as the first update may come only after it has been drawn.
    follow();
    scheduleUpdate();
    return true;
}

void ShootsEffectsLighting::follow()
{
    const eng::Vec2 start = _shooter->getPosition() + _startOffset;
    const eng::Vec2 way = _target->getPosition() + _headOffset - start;
    setPosition(start);
    setRotation(getDirectionByVector(way));
    const float width = getContentSize().width;
    // Stretches the current picture so that it reaches from the shooter to the target. A sprite
    // that has no size yet keeps its scale, which avoids a division by zero.
    if (width > 0.f) setScaleX(way.length() / width);
}

void ShootsEffectsLighting::update(float dt)
{
    _timeLeft -= dt;
    // The bolt ends with its time, or early when the target dies or leaves the map. The shooter is
    // only checked for null, so its death alone does not cut the bolt off.
    if (_timeLeft <= 0.f || !_target || !_shooter || offMap(_target.ptr()) || isDead(_target.ptr()))
    {
        finish();
        return;
    }
    follow();
}

void ShootsEffectsLighting::finish()
{
    // Removal from the parent may drop the last reference, and the lines after it still write
    // members; this local reference keeps the object alive until the method returns.
    IntrusivePtr<ShootsEffectsLighting> keep(this);
    unscheduleUpdate();
    removeFromParentAndCleanup(true);
    _shooter = nullptr;
    _target = nullptr;
}

// ---- Overlays
// -----------------------------------------------------------------------------------------------

ShootsEffectsElectro::ShootsEffectsElectro() : ShootsEffectsElectro(&ShootsEffectsElectroCount) {}

ShootsEffectsElectro::ShootsEffectsElectro(int* liveCounter) : _liveCounter(liveCounter)
{
    // A kind that passes null, as the ice block does, is not counted.
    if (_liveCounter) ++*_liveCounter;
}

ShootsEffectsElectro::~ShootsEffectsElectro()
{
    leaveSet();
    if (_liveCounter) --*_liveCounter;
}

IntrusivePtr<ShootsEffectsElectro> ShootsEffectsElectro::create(Unit* target, Size size)
{
    if (!target) return nullptr;
    auto overlay = make_intrusive<ShootsEffectsElectro>();
    const bool started =
        overlay->start(target, target->extra().getPositionElectro(), target->extra().getScaleElectro(), size);
    return started ? overlay : nullptr;
}

void ShootsEffectsElectro::leaveSet()
{
    // The set the target was entered in (a derived kind's own set is gone from the vtable by the time the
    // base destructor runs).
    if (_set && _target) _set->erase(_target.ptr());
    _set = nullptr;
}

void ShootsEffectsElectro::clearSets()
{
    ShootsEffectsElectro::s_units.clear();
    ShootsEffectsFire::s_units.clear();
}

bool ShootsEffectsElectro::start(Unit* target, const eng::Vec2& offset, float scale, Size size)
{
    if (!target) return false;
    std::set<const Unit*>* set = targetSet();
    // One overlay of a kind per unit. A kind without a set skips this check and may cover a unit
    // several times.
    if (set && set->count(target)) return false;
    // The target has to be stored first, since both checkClean and initWithAnimation read it. On
    // failure it is reset, so the destructor finds no unit to tidy up.
    _target = target;
    _offset = offset;
    if (checkClean() || !initWithAnimation(size))
    {
        _target = nullptr;
        return false;
    }
    if (set)
    {
        // The unit is entered only after everything that can fail, so a failed start does not
        // block the next attempt. An overlay without an entry also has no set to leave.
        set->insert(target);
        _set = set;
    }
    setPosition(target->getPosition() + offset);
    setScale(scale);
    setLocalZOrder(kZOrder);
    scheduleUpdate();
    return true;
}

bool ShootsEffectsElectro::initWithAnimation(Size size)
{
    const std::string prefix = std::string("electro::electro_") + (size == Size::big ? "tank" : "man") + "_";
    ImageManager* images = ImageManager::shared();
    if (!images->spriteFrame(prefix + "0001.png"))
    {
        // Without the battle's effect atlas (a battle opened without its loading screen) there is no crackle;
        // an atlas that is there but lacks the frame is broken content.
        if (!images->spriteFrame("electro::electro_tank_0001.png") &&
            !images->spriteFrame("electro::electro_man_0001.png"))
        {
            logMissingOnce("atlas frame", prefix + "0001.png");
            return false;
        }
        ENG_ASSERT_MSG(false, "pframe");
    }
    const std::vector<eng::SpriteFrame*> frames = framesOf(prefix, 1, 4, 4, ".png");
    if (!initWithSpriteFrame(frames.front())) return false;
    // Four frames share 0.1 s, so each shows for 0.025 s, over and over until the overlay is
    // removed.
    runAction(foreverOf(frames, 0.1f));
    return true;
}

bool ShootsEffectsElectro::targetGone() const
{
    return offMap(_target.ptr()) || isDead(_target.ptr());
}

bool ShootsEffectsElectro::checkClean() const
{
    if (targetGone()) return true;
    const mlEffect& effect = _target->getEffect();
    // Ends the crackle when the unit has become resistant or its stored electric effect has run
    // out. The derived kinds override this check and look at their own values.
    return effect.electroResist > kDeadResist || effect.negative.electroTotal <= kNothingLeft;
}

void ShootsEffectsElectro::update(float)
{
    if (_finished) return;
    // The check comes first because follow reads the target without a null check; targetGone
    // inside it covers a released unit.
    if (checkClean())
    {
        finish();
        return;
    }
    follow();
}

void ShootsEffectsElectro::follow()
{
    setPosition(_target->getPosition() + _offset);
}

void ShootsEffectsElectro::finish()
{
    // Keeps the overlay alive through its own removal, since the target is still released
    // afterwards. The set is left before that, while the pointer is still there to name the entry.
    IntrusivePtr<ShootsEffectsElectro> keep(this);
    _finished = true;
    unscheduleUpdate();
    leaveSet();
    removeFromParentAndCleanup(true);
    _target = nullptr;
}

// ---- Fire

ShootsEffectsFire::ShootsEffectsFire() : ShootsEffectsElectro(&ShootsEffectsFireCount) {}

IntrusivePtr<ShootsEffectsFire> ShootsEffectsFire::create(Unit* target)
{
    if (!target) return nullptr;
    auto overlay = make_intrusive<ShootsEffectsFire>();
    const bool started = overlay->start(target, target->extra().getPositionFire(),
                                        target->extra().getScaleFire(), Size::small);
    return started ? overlay : nullptr;
}

bool ShootsEffectsFire::initWithAnimation(Size)
{
    const std::vector<eng::SpriteFrame*> frames = framesOf("fire2::fire2_", 1, 10, 4, ".png");
    if (frames.empty() || !initWithSpriteFrame(frames.front())) return false;
    // Ten frames over 0.5 s, repeated until the overlay ends.
    runAction(foreverOf(frames, 0.5f));
    return true;
}

bool ShootsEffectsFire::checkClean() const
{
    if (targetGone()) return true;
    const mlEffect& effect = _target->getEffect();
    return effect.fireResist > kDeadResist || effect.negative.fireTotal <= kNothingLeft;
}

void ShootsEffectsFire::follow()
{
    ShootsEffectsElectro::follow();
    // Refreshed every frame because the unit's own order can change as it moves; the flames stay
    // two steps below it.
    setLocalZOrder(_target->getLocalZOrder() - 2);
}

// ---- Ice block

ShootsEffectsFreezing::ShootsEffectsFreezing() : ShootsEffectsElectro(nullptr) {}

ShootsEffectsFreezing::~ShootsEffectsFreezing()
{
    // Covers a block that is destroyed without finish, for example together with its layer. The
    // unit would otherwise stay hidden. After a normal finish the cleared flag makes this call do
    // nothing.
    restoreSkins();
}

IntrusivePtr<ShootsEffectsFreezing> ShootsEffectsFreezing::create(Unit* target, const ParamCollection& params)
{
    if (!target) return nullptr;
    auto block = make_intrusive<ShootsEffectsFreezing>();
    const std::string z = params.get("z");
    // These settings have to be in place before start, whose initWithAnimation reads the hide flag
    // and keeps the anchor. Without parameters the block lies two steps above the unit, hides it
    // and stands on its bottom centre.
    block->_zOffset = z.empty() ? 2 : strToInt(z);
    block->_hideUnit = params.isExist("hideunit") ? strToBool(params.get("hideunit")) : true;
    const std::string center = params.get("center");
    block->setAnchorPoint(center.empty() ? eng::Vec2(0.5f, 0.f) : strToPoint(center));
    const bool started = block->start(target, target->extra().getPositionFreezing(),
                                      target->extra().getScaleFreezing(), Size::small);
    if (!started) return nullptr;
    // start sets the common overlay order; this replaces it at once by the order relative to the
    // unit.
    block->follow();
    return block;
}

bool ShootsEffectsFreezing::initWithAnimation(Size)
{
    eng::Texture2D* texture = textureOf(kImage);
    if (!texture) return false;
    // The anchor was chosen before; a texture keeps it.
    const eng::Vec2 anchor = getAnchorPoint();
    if (!initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false)) return false;
    setAnchorPoint(anchor);
    // The skins change only after the texture is set up, so a failed start leaves the unit looking
    // as before. The count and the flag then record what restoreSkins has to undo.
    if (_hideUnit)
        if (eng::Node* skin = _target->getChildByName("skin")) skin->setVisible(false);
    if (eng::Node* frozen = _target->getChildByName("freezing_skin")) frozen->setVisible(true);
    ++s_blocks[_target.ptr()];
    _skinsChanged = true;
    return true;
}

bool ShootsEffectsFreezing::checkClean() const
{
    if (targetGone()) return true;
    const mlEffect& effect = _target->getEffect();
    return effect.velocityRate < kNothingLeft || effect.negative.velocityMoveTimeLeft <= kNothingLeft;
}

void ShootsEffectsFreezing::follow()
{
    ShootsEffectsElectro::follow();
    setLocalZOrder(_target->getLocalZOrder() + _zOffset);
}

void ShootsEffectsFreezing::finish()
{
    // Has to come before the base method, which releases the target whose skins are restored here.
    restoreSkins();
    ShootsEffectsElectro::finish();
}

void ShootsEffectsFreezing::clearBlocks()
{
    s_blocks.clear();
}

void ShootsEffectsFreezing::restoreSkins()
{
    if (!_skinsChanged || !_target) return;
    _skinsChanged = false;
    auto it = s_blocks.find(_target.ptr());
    // With two blocks on a unit the first to go lowers the count to 1 and leaves the unit frozen
    // in looks; the second reaches 0 and restores it. If clearBlocks has dropped the entry, the
    // first one restores it.
    if (it != s_blocks.end() && --it->second > 0) return;
    if (it != s_blocks.end()) s_blocks.erase(it);
    if (_hideUnit)
        if (eng::Node* skin = _target->getChildByName("skin")) skin->setVisible(true);
    if (eng::Node* frozen = _target->getChildByName("freezing_skin")) frozen->setVisible(false);
}

// ---- Ice patches
// --------------------------------------------------------------------------------------------

namespace
{

using IcePatches = std::vector<IntrusivePtr<ShootsEffectsIce>>;

std::map<const Unit*, IcePatches>& icePatches()
{
    // The registry holds strong references, so a patch taken out of its layer stays alive until
    // its entry goes too.
    static std::map<const Unit*, IcePatches> patches;
    return patches;
}

} // namespace

// Lays rings of points around the shooter, one step apart from a random first radius, and keeps
// those close to a creep route. With a first radius of 10 and a range of 80 the rings lie at 10,
// 40 and 70 and hold 2, 8 and 14 points before the route test. A missing unit or board gives an
// empty list.
std::vector<eng::Vec2> ShootsEffectsIce::patchPoints(const Unit* shooter)
{
    std::vector<eng::Vec2> kept;
    if (!shooter || !shooter->getGameBoard()) return kept;
    const std::vector<TripleRoute>& routes = shooter->getGameBoard()->getCreepsRoutes();
    const eng::Vec2 centre = shooter->getPosition();
    std::vector<eng::Vec2> ring;
    for (float radius = visualUniform(0.f, kIceRingStep); radius < shooter->getRadius();
         radius += kIceRingStep)
    {
        const unsigned count = static_cast<unsigned>(2.f * kPi * radius / kIceRingStep);
        // Rings below a radius of about 9.5 have room for fewer than two points and are skipped,
        // which also keeps a count of 0 out of the division below.
        if (count <= 1) continue;
        // The random start angle stays below one gap between points, enough to turn each ring
        // against the others.
        computePointsByRadius(ring, radius, count, visualUniform(0.f, 360.f / static_cast<float>(count)));
        for (const eng::Vec2& offset : ring)
        {
            // Halving the height flattens the circle into an ellipse on the ground.
            const eng::Vec2 point = centre + eng::Vec2(offset.x, offset.y / 2.f);
            // A point near a sea route or an earth route is kept, and only once when both are
            // near.
            if (checkPointOnRoute(routes, point, kIceRouteDistance, kUnitLayerSea) ||
                checkPointOnRoute(routes, point, kIceRouteDistance, kUnitLayerEarth))
                kept.push_back(point);
        }
    }
    return kept;
}

ShootsEffectsNodes ShootsEffectsIce::create(Unit* shooter)
{
    ShootsEffectsNodes made;
    if (!shooter) return made;
    const float duration = shooter->getEffect().velocityTime;
    auto& all = icePatches();
    auto it = all.find(shooter);
    if (it != all.end())
    {
        // Patches that left the map some other way (the layer was cleared) no longer count.
        IcePatches& patches = it->second;
        // remove_if moves the patches to keep to the front, and erase cuts off the rest. Without
        // this step a shot would refresh patches that nobody sees and create no new ones.
        patches.erase(std::remove_if(patches.begin(), patches.end(),
                                     [](const IntrusivePtr<ShootsEffectsIce>& patch)
                                     { return !patch->getParent(); }),
                      patches.end());
        if (!patches.empty())
        {
            // Patches still lying there are only given a fresh duration, and the list comes back
            // empty because they already have a parent.
            for (const auto& patch : patches)
                patch->refresh(duration);
            return made;
        }
        all.erase(it);
    }
    IcePatches patches;
    for (const eng::Vec2& point : patchPoints(shooter))
    {
        auto patch = make_intrusive<ShootsEffectsIce>();
        // A patch whose image is missing is left out; the others are still laid.
        if (!patch->init(shooter, point, duration)) continue;
        patches.push_back(patch);
        made.emplace_back(patch.ptr());
    }
    // No entry is made for an empty list, so the next shot looks for points again.
    if (!patches.empty()) all[shooter] = std::move(patches);
    return made;
}

std::vector<ShootsEffectsIce*> ShootsEffectsIce::patchesOf(const Unit* shooter)
{
    std::vector<ShootsEffectsIce*> out;
    auto it = icePatches().find(shooter);
    if (it != icePatches().end())
        for (const auto& patch : it->second)
            out.push_back(patch.ptr());
    return out;
}

void ShootsEffectsIce::clearAll()
{
    // Moved out first: a patch let go here may be the last holder of its shooter.
    std::map<const Unit*, IcePatches> old;
    // The swap leaves the registry empty before any patch is destroyed, so code that runs during
    // the destruction does not meet a half-cleared map.
    old.swap(icePatches());
    old.clear();
}

bool ShootsEffectsIce::init(Unit* shooter, const eng::Vec2& point, float duration)
{
    const int variant = std::uniform_int_distribution<int>(1, 3)(visualRandom());
    eng::Texture2D* texture = textureOf("images/effects/ice" + toStr(variant) + ".png");
    if (!texture || !initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false))
        return false;
    _shooter = shooter;
    _duration = duration;
    setPosition(point);
    setLocalZOrder(kZOrder);
    setOpacity(0);
    runAction(eng::FadeTo::create(kFadeIn, static_cast<uint8_t>(kOpacity)));
    scheduleUpdate();
    return true;
}

void ShootsEffectsIce::refresh(float duration)
{
    _duration = duration;
    // Only the elapsed time starts over. The age runs on, so a refreshed patch does not wait for
    // its fade-in a second time.
    _elapsed = 0.f;
}

void ShootsEffectsIce::update(float dt)
{
    _elapsed += dt;
    _age += dt;
    if (_elapsed > _duration)
    {
        leave();
        return;
    }
    // Opacity is left to the fade-in action until that is over. Then the patch stays at full
    // strength while a second or more remains and fades in the last one: with a duration of 3 and
    // 2.5 elapsed it has half of it.
    if (_age > kFadeIn) setOpacity(static_cast<uint8_t>(std::min(_duration - _elapsed, 1.f) * kOpacity));
}

void ShootsEffectsIce::leave()
{
    // Dropping the registry entry and leaving the parent may release the last references, and the
    // shooter is still reset after both.
    IntrusivePtr<ShootsEffectsIce> keep(this);
    unscheduleUpdate();
    auto& all = icePatches();
    auto it = all.find(_shooter.ptr());
    if (it != all.end())
    {
        IcePatches& patches = it->second;
        patches.erase(std::remove_if(patches.begin(), patches.end(),
                                     [this](const IntrusivePtr<ShootsEffectsIce>& patch)
                                     { return patch.ptr() == this; }),
                      patches.end());
        // An emptied list takes its entry along, which also frees the map from the shooter's
        // address.
        if (patches.empty()) all.erase(it);
    }
    removeFromParentAndCleanup(true);
    _shooter = nullptr;
}

// ---- Heal sign
// ----------------------------------------------------------------------------------------------

IntrusivePtr<ShootsEffectHealing> ShootsEffectHealing::create(Unit* target, const ParamCollection& params)
{
    if (!target) return nullptr;
    auto sign = make_intrusive<ShootsEffectHealing>();
    const std::string image = params.get("image");
    const std::string animation = params.get("animation");
    std::vector<eng::SpriteFrame*> frames;
    if (animation == "blue")
        frames = framesOf("healing.blue::hill_blue_00", 1, 19, 2, ".png");
    else if (animation == "red")
        frames = framesOf("healing.red::hill_red00", 1, 19, 2, ".png");
    else if (!animation.empty())
        logOnce("heal sign animation [" + animation + "] is neither blue nor red; it plays no frames");

    bool shown = false;
    if (!image.empty())
        if (eng::Texture2D* texture = textureOf(image))
            shown = sign->initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false);
    // An image goes before the first frame as the starting picture, and the frame steps in when
    // the image is absent or cannot be used. With neither there is no sign.
    if (!shown && !frames.empty()) shown = sign->initWithSpriteFrame(frames.front());
    if (!shown) return nullptr;

    sign->setAnchorPoint(eng::Vec2(0.5f, 0.f));
    sign->setPosition(target->getPosition());
    sign->setLocalZOrder(kZOrder);
    sign->setOpacity(0);
    if (!frames.empty()) sign->runAction(animateOf(frames, kDuration));
    // Fading in, holding and fading out take 0.2, 0.6 and 0.2 s, one second in all, alongside the
    // frames and the rise.
    sign->runAction(eng::Sequence::create(eng::FadeIn::create(0.2f), eng::DelayTime::create(0.6f),
                                          eng::FadeOut::create(0.2f)));
    // The removal hangs on the rise alone, so its duration decides how long the sign lives,
    // whatever the other actions still have to do.
    sign->runAction(eng::Sequence::create(
        eng::EaseInOut::create(eng::MoveBy::create(kDuration, eng::Vec2(0.f, kRise)), 2.f),
        eng::RemoveSelf::create(true)));
    return sign;
}

// ---- Fading ice texture
// -------------------------------------------------------------------------------------

IntrusivePtr<ShootsEffectsIce2> ShootsEffectsIce2::create(float duration)
{
    eng::Texture2D* texture = textureOf(kImage);
    if (!texture) return nullptr;
    auto ice = make_intrusive<ShootsEffectsIce2>();
    if (!ice->initWithTexture(texture, eng::Rect(eng::Vec2(), texture->getContentSize()), false))
        return nullptr;
    ice->runAction(
        eng::Sequence::create(eng::FadeOut::create(std::max(duration, 0.f)), eng::RemoveSelf::create(true)));
    return ice;
}
