#include "TowerDefenseBase/game/unit/BattleUnitClasses.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Airbomb.h"
#include "TowerDefenseBase/game/unit/Bullet.h"
#include "TowerDefenseBase/game/unit/Linetrap.h"
#include "TowerDefenseBase/game/unit/Skills.h"
#include "TowerDefenseBase/game/unit/UnitDesant.h"
#include "TowerDefenseBase/game/unit/UnitHomebase.h"
#include "TowerDefenseBase/game/unit/UnitUnstoppable.h"
#include "TowerDefenseBase/game/unit/UnitWithFadeEffects.h"
#include "ml/ObjectFactory.h"

namespace
{

using BuildFunction =
    std::function<IntrusivePtr<Unit>(GameBoard*, UnitType, const std::string&, const std::string&)>;

// Builds the battle's unit classes by type; types handled elsewhere (heroes) go to whoever built them
// before.
struct BattleBuild
{
    BuildFunction previous;

    IntrusivePtr<Unit> operator()(GameBoard* board, UnitType type, const std::string& directory,
                                  const std::string& file) const
    {
        switch (type)
        {
        case UnitType::creep:
            return UnitWithFadeEffects::create(board, directory, file);
        case UnitType::desant:
            return UnitDesant::create(board, directory, file);
        case UnitType::unstoppable:
            return UnitUnstoppable::create(board, directory, file);
        // The board places the strike after building it; it reads its definition around that point.
        case UnitType::airbomb:
            return Airbomb::createPlaced(board, directory, file);
        default:
            break;
        }
        if (previous) return previous(board, type, directory, file);
        return Unit::create(board, directory, file);
    }
};

} // namespace

void bookBattleUnitClasses(Factory& factory)
{
    if (!factory.isBooked("homebase")) factory.book<UnitHomebase>("homebase");

    bookUnitSkills();

    Unit::ShotBuilders shots;
    shots.bullet = [](GameBoard* board, const std::string& file, Unit* base, Unit* target, float rotation,
                      const eng::Vec2& start) -> IntrusivePtr<Unit>
    { return Bullet::create(board, file, base, target, rotation, start); };
    shots.linetrapPositions = &Linetrap::computePositions;
    shots.linetrap = [](GameBoard* board, const std::string& file, Unit* base) -> IntrusivePtr<Unit>
    { return Linetrap::create(board, file, base); };
    Unit::setShotBuilders(shots);

    // The other fields (heroes) belong to their own classes and stay as they are.
    GameBoard::UnitClasses classes = GameBoard::getUnitClasses();
    BattleBuild build;
    // Installed again: keep what was there before the first installation.
    if (const BattleBuild* installed = classes.build.target<BattleBuild>())
        build.previous = installed->previous;
    else
        build.previous = classes.build;
    classes.build = build;
    classes.setBasePosition = [](Unit* unit, const eng::Vec2& base)
    {
        if (auto* troop = dynamic_cast<UnitDesant*>(unit)) troop->setBasePosition(base);
    };
    GameBoard::setUnitClasses(classes);
}
