#pragma once
// Shot effects: what a shot, hit or heal looks like on the battle map. A unit's shot effect description (a
// parameter collection text such as "type:laser,width:2,color:FF3030") is turned into sprites that the
// battle layer adds to its objects node: a splash where a bullet lands, a blast where a shell or a bomb
// bursts, a laser beam or a lightning bolt from shooter to target, burning, electric and frozen overlays that
// follow their target while the elemental damage lasts, ice patches on the road around a slowing tower and a
// rising heal sign.
//
// Effects only show the battle, they never change it: they read their units and nothing else, and whatever
// looks random in them comes from a generator of their own, never from the game's 48-bit one (so a battle
// plays the same with or without a screen).
//
// Overlays hold their target and end by themselves when it dies, leaves the map or is no longer burning,
// shocked or slowed; a target released by the board is never left behind under an overlay.

#include "ml/IntrusivePtr.h"
#include "ml/ParamCollection.h"

#include "engine/Sprite.h"

#include <map>
#include <set>
#include <string>
#include <vector>

class Unit;

using ShootsEffectsNodes = std::vector<IntrusivePtr<eng::Node>>;

// The nodes the description makes for a shot of `shooter` at `target` (possibly none: an unknown type,
// missing frames, a target that already carries that overlay). The caller adds each to the battle's objects;
// a node whose z-order is not 0 keeps it.
ShootsEffectsNodes ShootsEffectsCreate(Unit* shooter, Unit* target, const std::string& description);
// Forgets every overlay's target and every shooter's ice patches (the battle layer calls it when it is
// cleared or destroyed, so the next battle starts clean).
void ShootsEffectsClear();
// Seeds the effects' own generator (the spread of splashes, heads and ice patches).
void ShootsEffectsSeed(unsigned seed);

// Live electric and fire overlays (they only count).
extern int ShootsEffectsElectroCount;
extern int ShootsEffectsFireCount;

// One splash where a bullet lands: "splash::splash1_0001.png" to "_0011.png" once over 0.5 s.
class ShootsEffectsBullet : public eng::Sprite
{
public:
    static constexpr float kDuration = 0.5f;
    // Null without a target or without frames.
    static IntrusivePtr<ShootsEffectsBullet> create(Unit* target);
    ShootsEffectsBullet() = default;
};

// A blast where a shell or a bomb bursts: "explosion::explosion_0001.png" to "_0012.png" once over "duration"
// (0.5 s) at the target plus "offset" (a point, none by default), "scale" (1) times its size. Unlike the
// splash it stands on the point itself: a burst is where it is aimed, not on a hit body.
class ShootsEffectsExplosion : public eng::Sprite
{
public:
    static constexpr float kDuration = 0.5f;
    // Null without a target or without frames.
    static IntrusivePtr<ShootsEffectsExplosion> create(Unit* target, const ParamCollection& params);
    ShootsEffectsExplosion() = default;
};

// A beam from the shooter to the target: a stretched one-pixel square, tinted, faded in and out in 0.2 s.
class ShootsEffectLaser : public eng::Sprite
{
public:
    static constexpr float kDuration = 0.2f;
    static IntrusivePtr<ShootsEffectLaser> create(Unit* shooter, Unit* target, const ParamCollection& params);
    ShootsEffectLaser() = default;
    // The facing index of a mover angle: 45 -> 0, 135 -> 1, 225 -> 2, 315 -> 3, anything else 0.
    static int facingIndex(unsigned angle);
};

// A lightning bolt between two units for 0.5 s, stretched every frame from the shooter (plus the start
// offset) to the target's head (plus a random spread).
class ShootsEffectsLighting : public eng::Sprite
{
public:
    static constexpr float kDuration = 0.5f;
    static constexpr int kZOrder = 9999;
    static IntrusivePtr<ShootsEffectsLighting> create(Unit* shooter, Unit* target,
                                                      const ParamCollection& params);
    ShootsEffectsLighting() = default;
    void update(float dt) override;

    Unit* getShooter() const { return _shooter.ptr(); }
    Unit* getTarget() const { return _target.ptr(); }
    const eng::Vec2& getStartOffset() const { return _startOffset; }
    const eng::Vec2& getHeadOffset() const { return _headOffset; }
    float getTimeLeft() const { return _timeLeft; }

private:
    bool init(Unit* shooter, Unit* target, const ParamCollection& params);
    void follow();
    void finish();

    IntrusivePtr<Unit> _shooter;
    IntrusivePtr<Unit> _target;
    eng::Vec2 _startOffset;
    eng::Vec2 _headOffset;
    float _timeLeft = kDuration;
};

// An overlay that follows one target: the electric crackle. Fire and ice blocks derive from it.
class ShootsEffectsElectro : public eng::Sprite
{
public:
    enum class Size
    {
        big,
        small,
    };
    static constexpr int kZOrder = 9999;

    // Null without a target, when it carries one already, or when the overlay would end at once.
    static IntrusivePtr<ShootsEffectsElectro> create(Unit* target, Size size);
    // The targets that carry an electric overlay now.
    static const std::set<const Unit*>& units() { return s_units; }
    // Forgets which targets carry electric and fire overlays (ShootsEffectsClear).
    static void clearSets();

    ShootsEffectsElectro();
    ~ShootsEffectsElectro() override;

    virtual bool initWithAnimation(Size size);
    // The overlay is over: the target is gone or dead, or no longer shows what the overlay stands for.
    virtual bool checkClean() const;
    void update(float dt) override;

    Unit* getTarget() const { return _target.ptr(); }
    const eng::Vec2& getOffset() const { return _offset; }
    // Ended by its clean rule (it has left the map and let its target go).
    bool isFinished() const { return _finished; }

protected:
    explicit ShootsEffectsElectro(int* liveCounter);
    // The set of targets this kind allows once each; null when several may share a target.
    virtual std::set<const Unit*>* targetSet() { return &s_units; }
    // Shared by every kind: refuses a missing target, a target of the set, a clean overlay and an animation
    // that cannot be made; otherwise enters the target, places, scales and schedules the overlay.
    bool start(Unit* target, const eng::Vec2& offset, float scale, Size size);
    // Follows the target; the overlay's own per-frame work goes in the derived kinds.
    virtual void follow();
    // Leaves the map, takes the target out of the set and lets it go.
    virtual void finish();
    // The target is gone from the map or dead.
    bool targetGone() const;
    void leaveSet();

    IntrusivePtr<Unit> _target;
    eng::Vec2 _offset;

private:
    static std::set<const Unit*> s_units;
    int* _liveCounter = nullptr;
    // The set the target was entered in; null when it was not.
    std::set<const Unit*>* _set = nullptr;
    bool _finished = false;
};

// Flames on a burning target, drawn just behind it.
class ShootsEffectsFire : public ShootsEffectsElectro
{
public:
    static IntrusivePtr<ShootsEffectsFire> create(Unit* target);
    static const std::set<const Unit*>& units() { return s_units; }

    ShootsEffectsFire();
    bool initWithAnimation(Size size) override;
    bool checkClean() const override;

protected:
    std::set<const Unit*>* targetSet() override { return &s_units; }
    void follow() override;

private:
    friend class ShootsEffectsElectro;
    static std::set<const Unit*> s_units;
};

// An ice block on a slowed target; it may hide the target's "skin" and shows its "freezing_skin" while it
// lasts. Several blocks may share a target.
class ShootsEffectsFreezing : public ShootsEffectsElectro
{
public:
    static constexpr const char* kImage = "images/effects/ice_block.png";
    static IntrusivePtr<ShootsEffectsFreezing> create(Unit* target, const ParamCollection& params);

    ShootsEffectsFreezing();
    ~ShootsEffectsFreezing() override;
    bool initWithAnimation(Size size) override;
    bool checkClean() const override;
    int getZOffset() const { return _zOffset; }
    static void clearBlocks();

protected:
    std::set<const Unit*>* targetSet() override { return nullptr; }
    void follow() override;
    void finish() override;

private:
    void restoreSkins();

    int _zOffset = 2;
    bool _hideUnit = true;
    bool _skinsChanged = false;
    // Blocks on each target: the skins come back when the last one goes.
    static std::map<const Unit*, int> s_blocks;
};

// One ice patch on the road near a slowing shooter; it fades away when the shooter's slow would have ended.
class ShootsEffectsIce : public eng::Sprite
{
public:
    static constexpr int kZOrder = -9999;
    static constexpr float kFadeIn = 0.2f;
    static constexpr float kOpacity = 200.f;
    // Places patches around the shooter, or refreshes the ones it has (and makes nothing new).
    static ShootsEffectsNodes create(Unit* shooter);
    // The shooter's live patches (empty for none).
    static std::vector<ShootsEffectsIce*> patchesOf(const Unit* shooter);
    // The points where a new set of patches would lie (rings around the shooter, on creep roads only).
    static std::vector<eng::Vec2> patchPoints(const Unit* shooter);
    static void clearAll();

    ShootsEffectsIce() = default;
    void update(float dt) override;
    void refresh(float duration);
    float getDuration() const { return _duration; }
    float getElapsed() const { return _elapsed; }

private:
    bool init(Unit* shooter, const eng::Vec2& point, float duration);
    void leave();

    IntrusivePtr<Unit> _shooter;
    float _duration = 0.f;
    // Since the last refresh (the fade-out clock) and since the patch was made (the fade-in clock).
    float _elapsed = 0.f;
    float _age = 0.f;
};

// A rising heal sign over a healed unit for one second.
class ShootsEffectHealing : public eng::Sprite
{
public:
    static constexpr float kDuration = 1.f;
    static constexpr int kZOrder = 999;
    static constexpr float kRise = 20.f;
    static IntrusivePtr<ShootsEffectHealing> create(Unit* target, const ParamCollection& params);
    ShootsEffectHealing() = default;
};

// A fading ice texture ("images/effects/ice_texture.png"); no description makes it.
class ShootsEffectsIce2 : public eng::Sprite
{
public:
    static constexpr const char* kImage = "images/effects/ice_texture.png";
    static IntrusivePtr<ShootsEffectsIce2> create(float duration);
    ShootsEffectsIce2() = default;
};
