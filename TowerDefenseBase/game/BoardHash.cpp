// The digest of a battle's state, for determinism checks and replays.

#include "TowerDefenseBase/game/BoardInternal.h"
#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"

using namespace board;

namespace
{

// FNV-1a over raw bytes.
struct Hasher
{
    uint64_t value = 1469598103934665603ull;
    void bytes(const void* data, size_t size)
    {
        const auto* p = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i)
        {
            value ^= p[i];
            value *= 1099511628211ull;
        }
    }
    // Hashes the object's memory as it is, so T must have no padding and no pointers, or equal
    // states would give different digests. Floats count by their bits.
    template <class T> void add(const T& v) { bytes(&v, sizeof(v)); }
    void add(const std::string& s)
    {
        // The length goes first so that neighbouring strings can't run together: "ab", "c" and
        // "a", "bc" differ.
        add(s.size());
        bytes(s.data(), s.size());
    }
};

} // namespace

uint64_t GameBoard::stateHash() const
{
    // The digest depends on the order of the values as well as on the values, so adding, dropping
    // or moving a line makes earlier digests incomparable.
    Hasher h;
    h.add(_context.counters.getMoney(ScoreId::battleMoney));
    h.add(_context.counters.getMoney(ScoreId::lives));
    h.add(_context.counters.getMoney(ScoreId::battleScore));
    // Can be taken as one block because it consists of int fields alone and has no gaps.
    h.add(_finishLevelParams);
    h.add(static_cast<int>(_gameMode));
    h.add(_levelIndex);
    h.add(_isGameStarted);
    h.add(_isFinishedWaves);
    h.add(_isGameFinished);
    h.add(_isWaveFinished);
    h.add(_defeatPopupShown);
    h.add(_refreshInterval);
    h.add(_refreshAccumulator);

    h.add(_waveGenerator.getWaveIndex());
    h.add(_waveGenerator.getWavesCount());
    h.add(_waveGenerator.getUnitsRate());
    h.add(_waveGenerator.isRunning());
    h.add(_waveGenerator.isAnnounced());
    h.add(_waveGenerator.getCreepTimer().left());
    h.add(_waveGenerator.getWaves().size());
    // A wave counts by its index and its size; the creeps it names aren't included.
    for (const WaveInfo& wave : _waveGenerator.getWaves())
    {
        h.add(wave.index);
        h.add(wave.size());
    }

    // Units are named by their place in the lists, not by their ids: ids count on across boards.
    auto position = [this](const Unit* unit) -> int
    {
        // Side 1 starts at 100000, so the third unit there gives 100002 and the third creep gives
        // 2. A target in neither list gives -1.
        int base = 0;
        for (int side = 0; side < 2; ++side)
        {
            const UnitList& list = getUnits(side);
            for (size_t i = 0; i < list.size(); ++i)
                if (list[i].ptr() == unit) return base + static_cast<int>(i);
            base += 100000;
        }
        return -1;
    };
    auto addUnit = [&h, &position](const Unit* unit)
    {
        h.add(unit->getName());
        h.add(static_cast<int>(unit->getType()));
        h.add(unit->getPosition().x);
        h.add(unit->getPosition().y);
        h.add(unit->getCurrentHealth());
        h.add(unit->getHealth());
        h.add(unit->current_state_tag());
        h.add(unit->getLevel());
        h.add(unit->getCost());
        h.add(unit->getTimer());
        h.add(unit->getChargesLeft());
        h.add(unit->getTargets().size());
        for (const auto& t : unit->getTargets())
            h.add(position(t.ptr()));
    };
    for (int side = 0; side < 2; ++side)
    {
        const UnitList& list = getUnits(side);
        // The length separates the sides, so a unit changing over can't go unnoticed.
        h.add(list.size());
        for (const auto& unit : list)
            addUnit(unit);
    }
    h.add(_death.size());
    for (const auto& unit : _death)
        addUnit(unit);
    // Waiting and timed units count by number alone, not by their remaining times.
    h.add(_timedUnits.size());
    h.add(_preloadedUnits.size());
    return h.value;
}
