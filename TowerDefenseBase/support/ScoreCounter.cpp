#include "TowerDefenseBase/support/ScoreCounter.h"

#include "TowerDefenseBase/support/UserData.h"

#include <algorithm>
#include <climits>

void ScoreCounter::onCreate()
{
    loadPersisted();
}

void ScoreCounter::reload()
{
    _scores.clear();
    loadPersisted();
}

void ScoreCounter::loadPersisted()
{
    UserData* store = UserData::shared();
    for (unsigned i = 0; i < ScoreId::persistedCount; ++i)
    {
        int value = store->get<int>(UserDataKey::scores(static_cast<int>(i)), 0);
        // Zero and negative balances are not taken over: the counter starts untouched.
        if (value > 0) setMoney(i, value, false);
    }
}

void ScoreCounter::apply(unsigned index, int64_t delta, bool save)
{
    // A map insertion cannot fail short of running out of memory.
    auto it = _scores.try_emplace(index, 0).first;

    int64_t sum = static_cast<int64_t>(it->second) + delta;
    int value = static_cast<int>(std::clamp<int64_t>(sum, INT_MIN, INT_MAX));
    it->second = value;

    observer(index).pushevent(value);

    // An observer may have changed the counter again (the fuel timer refills itself); keep what it left.
    if (save) UserData::shared()->write<int>(UserDataKey::scores(static_cast<int>(index)), getMoney(index));
}

void ScoreCounter::change(unsigned index, int delta, bool save)
{
    apply(index, delta, save);
}

void ScoreCounter::addMoney(unsigned index, int value, bool save)
{
    apply(index, value, save);
}

void ScoreCounter::subMoney(unsigned index, int value, bool save, const std::string& reason)
{
    apply(index, -static_cast<int64_t>(value), save);
}

void ScoreCounter::setMoney(unsigned index, int value, bool save)
{
    apply(index, static_cast<int64_t>(value) - getMoney(index), save);
}

int ScoreCounter::getMoney(unsigned index) const
{
    auto it = _scores.find(index);
    return it == _scores.end() ? 0 : it->second;
}

ScoreCounter::Observer& ScoreCounter::observer(unsigned index)
{
    return _observers[index];
}
