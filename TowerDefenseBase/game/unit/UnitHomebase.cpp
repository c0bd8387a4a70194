#include "TowerDefenseBase/game/unit/UnitHomebase.h"

#include "TowerDefenseBase/game/gameboard.h"

#include <cmath>
#include <limits>

namespace
{

// Health a fallen base keeps, so that the board never takes it for dead.
constexpr float kFallenHealth = 99999.f;

} // namespace

IntrusivePtr<UnitHomebase> UnitHomebase::create()
{
    auto unit = make_intrusive<UnitHomebase>();
    if (!unit->init()) unit.reset(nullptr);
    return unit;
}

IntrusivePtr<UnitHomebase> UnitHomebase::create(GameBoard* board, const std::string& directory,
                                                const std::string& file)
{
    auto unit = make_intrusive<UnitHomebase>();
    if (!unit->init(board, directory, file)) unit.reset(nullptr);
    return unit;
}

UnitHomebase::~UnitHomebase() = default;

bool UnitHomebase::init()
{
    return init(nullptr, std::string(), std::string());
}

bool UnitHomebase::init(GameBoard* board, const std::string& directory, const std::string& file)
{
    if (board && board->isAutoPlay()) _autoPlay = true;
    return Unit::init(board, directory, file);
}

void UnitHomebase::setGameBoard(GameBoard* board)
{
    Unit::setGameBoard(board);
    if (!board) return;
    // Level files build the base before it has a board: the auto player's battle is known only now.
    if (board->isAutoPlay()) _autoPlay = true;
    board->setWaitAfterLose(true);
    _startLives = _shownLives = board->getStartHealth();
}

void UnitHomebase::setCurrentHealth(float health)
{
    if (_autoPlay || _dead) return;
    Unit::setCurrentHealth(health);
    // A base without health would divide by 0; it counts as 1, as the health bar does.
    const float maximum = getHealth() > 0.f ? getHealth() : 1.f;
    const double ratio = std::ceil(static_cast<double>(_startLives) * health / maximum);
    const double bounded = std::fmax(static_cast<double>(std::numeric_limits<int>::min()),
                                     std::fmin(static_cast<double>(std::numeric_limits<int>::max()), ratio));
    const int lives = std::isfinite(bounded) ? static_cast<int>(bounded) : 0;
    if (lives != _shownLives)
    {
        _shownLives = lives;
        if (_board) _board->setHealth(lives);
    }
}

void UnitHomebase::on_die()
{
    IntrusivePtr<Unit> keep(this);
    Unit::on_die();
    Unit::setCurrentHealth(kFallenHealth);
    if (_board) _board->setHealth(0);
    _dead = true;
}

void UnitHomebase::on_die_finish()
{
    IntrusivePtr<Unit> keep(this);
    if (_board) _board->setWaitAfterLose(false);
    runEvent("on_die_finish");
}
