#include "TowerDefenseBase/game/unit/Linetrap.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "engine/Diagnostics.h"

#include <cmath>
#include <cstdlib>

namespace
{

constexpr double kPi = 3.141592653589793;
// How far from a road's centre lane a piece may lie.
constexpr float kRouteTolerance = 20.f;

} // namespace

IntrusivePtr<Linetrap> Linetrap::create(GameBoard* board, const std::string& file, Unit* base)
{
    auto trap = make_intrusive<Linetrap>();
    if (!trap->init(board, file, base)) trap.reset(nullptr);
    return trap;
}

Linetrap::~Linetrap() = default;

bool Linetrap::init(GameBoard* board, const std::string& file, Unit* base)
{
    if (!base) return false;
    if (!Unit::init(board, std::string(), file)) return false;
    setDamageBySector(base->getDamageBySector());
    setAllowTargets(base->getAllowTargets());
    _effect = base->getEffect();
    return true;
}

void Linetrap::computePositions(Unit* base, Unit* target, std::vector<eng::Vec2>& positions,
                                float segmentSize)
{
    if (!base || !target) return;
    if (!(segmentSize > 0.f) || !std::isfinite(segmentSize))
    {
        eng::log("Linetrap: segment size [%f] of [%s] must be above 0; no traps are laid",
                 static_cast<double>(segmentSize), base->getName().c_str());
        return;
    }
    GameBoard* board = base->getGameBoard();
    const float radius = base->getRadius();
    const eng::Vec2 origin = base->getPosition();
    const double angle = getDirectionByVector(target->getPosition() - origin) * kPi / 180.0;
    const eng::Vec2 step(static_cast<float>(segmentSize * std::cos(angle)),
                         static_cast<float>(-segmentSize * std::sin(angle)));

    // Piece i lies i segments out; it is laid while the random start plus i segments stays inside the
    // radius, so no piece lies beyond the shooter's reach and the start decides on the last one.
    int i = 0;
    float d = static_cast<float>(drand48()) * segmentSize;
    while (d + segmentSize < radius)
    {
        i += 1;
        const eng::Vec2 p = origin + step * static_cast<float>(i);
        if (board && checkPointOnRoute(board->getCreepsRoutes(), p, kRouteTolerance, base->getUnitLayer()))
            positions.push_back(p);
        d += segmentSize;
    }
}
