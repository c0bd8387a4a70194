/*
 * Turns elapsed time into fuel, both while the game runs and for the time it was closed. start()
 * reads the cap and delay, subscribes changeTime() to the timer counter, schedules update() and
 * ends with checktime(). Both update() and checktime() lower the timer counter, and its observer
 * changeTime() converts a timer below 1 into fuel units. The balances live in ScoreCounter;
 * savetime() leaves the stamp from which the next checktime() measures.
 */
#include "TowerDefenseBase/support/ScoreByTime.h"

#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"
#include "engine/XmlFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace
{

int toInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

eng::Scheduler* scheduler()
{
    return eng::Director::getInstance()->getScheduler();
}

} // namespace

void ScoreByTime::onCreate()
{
    start();
}

void ScoreByTime::reload()
{
    // The observer goes first: ScoreCounter::reload() pushes the restored balances to their
    // observers, and a restored timer must not refill fuel before the file is read again.
    stop();
    ScoreCounter::shared()->reload();
    start();
}

void ScoreByTime::stop()
{
    scheduler()->unschedule(kScheduleKey, this);
    ScoreCounter::shared()->observer(ScoreId::fuelTimer).remove(getObjectId());
}

void ScoreByTime::start()
{
    _accumulator = 0.f;
    loadFile();

    UserData* store = UserData::shared();
    _totalGameTime = store->get<int>(UserDataKey::gameTime, 0);
    // Subscribed before checktime() below, which relies on this observer to turn the time away
    // into fuel.
    ScoreCounter::shared()
        ->observer(ScoreId::fuelTimer)
        .add(getObjectId(), [this](int value) { changeTime(value); });

    scheduler()->schedule([this](float dt) { update(dt); }, this, 1.f, false, kScheduleKey);

    // Tested as text so that a stored 0, a valid cap, differs from no entry. It comes after
    // loadFile(), which resets the cap, and before checktime(), which may fill up to it.
    if (!store->get_string(UserDataKey::maxFuelValue).empty())
    {
        int cap = store->get<int>(UserDataKey::maxFuelValue, _maxFuel);
        if (cap < 0)
        {
            eng::log("ScoreByTime: user data [%s] = %d is below 0; the fuel cap stays %d",
                     UserDataKey::maxFuelValue, cap, _maxFuel);
        }
        else
            _maxFuel = cap;
    }

    checktime();
}

void ScoreByTime::loadFile()
{
    // Cleared first, so the early return leaves 0 for both instead of values from an earlier load.
    _maxFuel = 0;
    _delay = 0;

    pugi::xml_document doc;
    eng::XmlOptions quietMissing;
    quietMissing.optional = true;
    const eng::XmlRead read = eng::readXmlFile(doc, kFile, nullptr, quietMissing);
    pugi::xml_node root = doc.document_element();
    if (read != eng::XmlRead::ok)
    {
        eng::log("ScoreByTime: [%s] %s; the fuel cap and delay are 0, fuel never refills", kFile,
                 read == eng::XmlRead::missing ? "is missing or empty" : "is not XML");
        return;
    }

    int cap = root.child("max").attribute("value").as_int(0);
    int delay = root.child("delay").attribute("value").as_int(0);

    if (cap < 0)
    {
        eng::log("ScoreByTime: [%s] \"max\" value %d is below 0; 0 is used", kFile, cap);
        cap = 0;
    }
    else if (cap == 0)
        eng::log("ScoreByTime: [%s] has no \"max\" value above 0; the tank holds no fuel", kFile);

    // A longer delay would make the run-out timer and its refill call each other without end.
    if (delay > kMaxDelay)
    {
        eng::log("ScoreByTime: [%s] \"delay\" value %d is above %d seconds; %d is used", kFile, delay,
                 kMaxDelay, kMaxDelay);
        delay = kMaxDelay;
    }
    else if (delay < 0)
    {
        eng::log("ScoreByTime: [%s] \"delay\" value %d is below 0; 0 is used", kFile, delay);
        delay = 0;
    }
    if (delay == 0) eng::log("ScoreByTime: [%s] has no \"delay\" value above 0; fuel refills at once", kFile);

    _maxFuel = cap;
    _delay = delay;
}

void ScoreByTime::savetime()
{
    eng::LocalTime now = eng::Clock::localTime();
    char stamp[64];
    // Keep this field order: getElapsedTimeFromPreviosLaunch() parses it. Only the document in
    // memory changes until UserData::save().
    std::snprintf(stamp, sizeof(stamp), "%d-%d-%d-%d", now.sec, now.min, now.hour, now.yday);
    UserData* store = UserData::shared();
    store->write_string(UserDataKey::scoreTimer, stamp);
    store->write<int>(UserDataKey::gameTime, _totalGameTime);
}

void ScoreByTime::checktime()
{
    ScoreCounter* counters = ScoreCounter::shared();
    if (UserData::shared()->get_string(UserDataKey::scoreTimer).empty())
    {
        counters->setMoney(ScoreId::fuelTimer, _delay, true);
        counters->setMoney(ScoreId::fuel, _maxFuel, true);
    }
    else
    {
        // Across a new year the stamp lies "ahead"; that period refills nothing.
        int64_t elapsed = std::max<int64_t>(0, getElapsedTimeFromPreviosLaunch(UserDataKey::scoreTimer));
        counters->subMoney(ScoreId::fuelTimer, toInt(elapsed), true);
    }
    // Moves the stamp to now, so the same period is not counted twice.
    savetime();
}

void ScoreByTime::update(float dt)
{
    ScoreCounter* counters = ScoreCounter::shared();
    // A full tank holds the timer at the full delay.
    if (counters->getMoney(ScoreId::fuel) >= _maxFuel)
    {
        counters->setMoney(ScoreId::fuelTimer, _delay, true);
        savetime();
    }

    _accumulator += dt;
    // Summed in double: a float stops counting single seconds after about 194 days of play.
    _totalGameTime = toInt(static_cast<int64_t>(static_cast<double>(_totalGameTime) + dt));
    if (_accumulator > 1.f)
    {
        _accumulator -= 1.f;
        counters->subMoney(ScoreId::fuelTimer, 1, true);
    }
}

void ScoreByTime::changeTime(int value)
{
    ScoreCounter* counters = ScoreCounter::shared();
    if (value < 1)
    {
        // The timer ran out, possibly by many periods (time spent closed): one unit per period begun.
        int64_t period = _delay != 0 ? _delay : 1;
        // With a delay of 60, 20 seconds left and 100 elapsed, value is -80: 80 / 60 + 1 = 2
        // units, and the rewind of 120 leaves 40 seconds.
        int64_t units = -static_cast<int64_t>(value) / period + 1;
        int64_t rewind = units * _delay;
        // This push re-enters changeTime() with the rewound timer, which normally lies between 1
        // and the delay and so changes nothing more.
        if (rewind > 0) counters->addMoney(ScoreId::fuelTimer, toInt(rewind), true);

        int64_t fuel = counters->getMoney(ScoreId::fuel);
        // Fuel already above the cap makes units negative; the test below then leaves the surplus
        // in place.
        if (fuel + units > _maxFuel) units = _maxFuel - fuel;
        if (units > 0) counters->addMoney(ScoreId::fuel, toInt(units), true);
        savetime();
    }
    else if (value > kMaxDelay)
    {
        eng::log("ScoreByTime: fuel timer %d is above %d seconds; set to 0", value, kMaxDelay);
        // The 0 comes straight back here through the observer and takes the branch above: a fresh
        // delay and, if there is room, one unit.
        counters->setMoney(ScoreId::fuelTimer, 0, true);
    }
}
