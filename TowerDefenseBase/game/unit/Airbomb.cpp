/*
 * Runs an air strike from placement to removal. Both factories go through prepare, which only
 * stores the definition's path; launch does the rest, either at once through init or on the first
 * setPosition. It scatters the bomb points, loads the definition with those points exposed as
 * macros, works out the landing times and starts a timer. From then on tick advances one clock,
 * calls explosion for each bomb that is due, and calls die once the end time has passed and every
 * bomb has landed.
 */
#include "TowerDefenseBase/game/unit/Airbomb.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "engine/Action.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"
#include "engine/XmlFile.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace
{

// Largest offset of a bomb from the strike's point, applied to each axis separately, so the bombs
// fall in a square and not a circle.
constexpr float kSpread = 50.f;
constexpr const char* kTimerKey = "airbomb_timer";

float randomSigned()
{
    return static_cast<float>(drand48() * 2.0 - 1.0);
}

std::string twoDecimals(float value)
{
    // The longest finite float needs 43 characters in this format (sign, 39 digits, point, two
    // decimals), so 48 leaves room for the terminator.
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(value));
    return text;
}

std::string joinPath(const std::string& directory, const std::string& file)
{
    if (directory.empty()) return file;
    if (directory.back() == '/') return directory + file;
    return directory + "/" + file;
}

} // namespace

IntrusivePtr<Airbomb> Airbomb::create(GameBoard* board, const std::string& directory, const std::string& file,
                                      const eng::Vec2& point)
{
    auto bomb = make_intrusive<Airbomb>();
    if (!bomb->init(board, directory, file, point)) bomb.reset(nullptr);
    return bomb;
}

IntrusivePtr<Airbomb> Airbomb::createPlaced(GameBoard* board, const std::string& directory,
                                            const std::string& file)
{
    auto bomb = make_intrusive<Airbomb>();
    if (!bomb->prepare(board, directory, file)) return nullptr;
    // Set only after prepare has succeeded, so a setPosition call made during preparation cannot
    // launch a strike that has no path yet.
    bomb->_waitsForPlace = true;
    return bomb;
}

Airbomb::~Airbomb() = default;

bool Airbomb::prepare(GameBoard* board, const std::string& directory, const std::string& file)
{
    // The unit itself first (machine, node extension, health bar); the definition follows with the point.
    if (!Unit::init(board, std::string(), std::string())) return false;
    // Until the definition says otherwise (it is read only once the strike is placed).
    setType(UnitType::airbomb);
    _directory = directory;
    _file = file;
    return true;
}

bool Airbomb::init(GameBoard* board, const std::string& directory, const std::string& file,
                   const eng::Vec2& point)
{
    if (!prepare(board, directory, file)) return false;
    launch(point);
    return true;
}

void Airbomb::setPosition(const eng::Vec2& position)
{
    eng::Node::setPosition(position);
    if (_waitsForPlace && !_launched)
    {
        // Cleared before launching, so later position changes, including any made while the
        // definition loads, just move the node.
        _waitsForPlace = false;
        launch(position);
    }
}

void Airbomb::launch(const eng::Vec2& point)
{
    _launched = true;
    _targetPoint = point;
    for (eng::Vec2& p : _bombPoints)
    {
        const float r = randomSigned();
        const float r2 = randomSigned();
        // With the point at (100, 200), r = 0.5 and r2 = -1 the bomb falls at (125, 150).
        p = point + eng::Vec2(r * kSpread, r2 * kSpread);
    }

    const std::string path = joinPath(_directory, _file);
    const std::string name = getName();
    for (int i = 0; i < kBombs; ++i)
    {
        // The macros must exist before load, because the definition is read with them; their names
        // count from 1 while the array counts from 0.
        macros::set("airplane_bomb_posx" + toStr(i + 1), twoDecimals(_bombPoints[i].x));
        macros::set("airplane_bomb_posy" + toStr(i + 1), twoDecimals(_bombPoints[i].y));
    }
    _definition = path;
    {
        pugi::xml_document doc;
        if (eng::readXmlFile(doc, path) != eng::XmlRead::ok)
            eng::contentError(path, 0, 0, "Airbomb: cannot read the definition");
        else
        {
            eng::ContentScope scope(path);
            load(doc.document_element());
        }
    }
    for (int i = 0; i < kBombs; ++i)
    {
        macros::erase("airplane_bomb_posx" + toStr(i + 1));
        macros::erase("airplane_bomb_posy" + toStr(i + 1));
    }
    // The strike is named by whoever placed it, and it stands at its point.
    if (!name.empty()) setName(name);
    eng::Node::setPosition(point);

    // Leaves `out` untouched when the action is missing or not timed, so callers store their
    // fallback in it first.
    auto duration = [this, &path](const std::string& action, float& out)
    {
        auto* timed = dynamic_cast<eng::FiniteTimeAction*>(getAction(action));
        if (!timed)
        {
            eng::log("Airbomb [%s]: no timed action [%s]", path.c_str(), action.c_str());
            return false;
        }
        out = std::max(0.f, timed->getDuration());
        return true;
    };
    float lastBomb = 0.f;
    for (int i = 0; i < kBombs; ++i)
    {
        // Without its move action a bomb keeps time 0 and lands on the first tick.
        _bombTimes[i] = 0.f;
        _exploded[i] = false;
        duration(toStr(i + 1) + "_bomb_move", _bombTimes[i]);
        lastBomb = std::max(lastBomb, _bombTimes[i]);
    }
    // Landings at 0.8, 1.0 and 1.2 with a "3_place" of 1.0 give 1.2; a "3_place" of 2.0 gives 2.0.
    _endTime = lastBomb;
    if (duration("3_place", _endTime) && _endTime < lastBomb)
    {
        // Ending before a bomb has landed would take that bomb's damage away.
        eng::log("Airbomb [%s]: 3_place ends before the last bomb lands; the strike lasts until it has",
                 path.c_str());
        _endTime = lastBomb;
    }
    _clock = 0.f;
    schedule([this](float dt) { tick(dt); }, kTimerKey);
    runEvent("run");
}

void Airbomb::tick(float dt)
{
    IntrusivePtr<Unit> keep(this);
    _clock += dt;
    // One long frame can land several bombs; each is marked before it explodes, so none hits
    // twice.
    for (int i = 0; i < kBombs; ++i)
        if (!_exploded[i] && _clock >= _bombTimes[i])
        {
            _exploded[i] = true;
            explosion(_bombPoints[i]);
        }
    if (_clock >= _endTime && std::all_of(_exploded.begin(), _exploded.end(), [](bool b) { return b; }))
        die();
}

void Airbomb::explosion(const eng::Vec2& point)
{
    IntrusivePtr<Unit> keep(this);
    const eng::Vec2 position = getPosition();
    const int z = getLocalZOrder();
    // The strike stands on the bomb's point while damage is dealt, then returns to its own place
    // and drawing order. The base setPosition is used to bypass the launching override.
    eng::Node::setPosition(point);
    if (_board) _board->applyDamageBySector(this);
    eng::Node::setPosition(position);
    setLocalZOrder(z);
    if (_board) _board->emitShake(1.f);
}

void Airbomb::die()
{
    // Leaving the parent may drop the last other reference, so this one keeps the object alive
    // until the function returns.
    IntrusivePtr<Unit> keep(this);
    unschedule(kTimerKey);
    removeFromParentAndCleanup(true);
}
