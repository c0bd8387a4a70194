/*
 * Runs a level's waves as a small state machine that update() advances one step per call: announce
 * the front wave, start it, release its creeps one by one, then drop it and begin again. load()
 * fills the list and start() must follow, since it takes the total and rewinds the state.
 * _currentWave is end() between waves and otherwise the front of the list, whose parallel lists
 * shrink as creeps are spawned. The board's handlers are called in the middle of these steps and
 * may change the generator, so the starting and spawning steps check the current wave again
 * afterwards.
 */
#include "TowerDefenseBase/game/WaveGenerator.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/game/unit/Unit.h"
#include "engine/Diagnostics.h"
#include "ml/DebugIDs.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace
{
// Far above any real wave; a typo such as count="1000000000" would otherwise fill the memory.
constexpr int kMaxWaveCount = 100000;
} // namespace

// Each list is guarded on its own, so one that is shorter than the others simply runs out.
// generateCreep() and appendInfinityWave() fill such gaps with the same values: random lane, route
// 0, score 0, health rate 1.
void WaveInfo::pop()
{
    if (!creeps.empty()) creeps.erase(creeps.begin());
    if (!delays.empty()) delays.erase(delays.begin());
    if (!scores.empty()) scores.erase(scores.begin());
    if (!routeSubTypes.empty()) routeSubTypes.erase(routeSubTypes.begin());
    if (!routeIndices.empty()) routeIndices.erase(routeIndices.begin());
    if (!healthRates.empty()) healthRates.erase(healthRates.begin());
}

void WaveGenerator::load(const pugi::xml_node& section, bool infinityMode)
{
    // Mode and file name are stored even when the section is missing; the rates then keep their
    // earlier values and no wave is added.
    _infinityMode = infinityMode;
    _file = eng::ContentScope::current();
    if (!section) return;

    const float defaultPredelay = section.attribute("defaultdelayonewave").as_float(0.f);
    _unitsRate = section.attribute("rate").as_float(1.f);
    // Kept as a factor: rateinc="0.1" gives 1.1, which onFinishWave() multiplies in after each
    // wave.
    _unitsRateIncrease = 1.f + section.attribute("rateinc").as_float(0.f);
    _infinityModeWaveStretch = section.attribute("infinitymodewavestrech").as_float(1.5f);

    const bool testMode = DebugIDs::shared()->isTestModeActive();
    int index = 0;
    for (const auto& waveNode : section.children("wave"))
    {
        // Skipped before the index is taken, so the loaded waves are numbered without gaps.
        if (waveNode.attribute("dev").as_bool(false) && !testMode) continue;

        WaveInfo wave;
        wave.index = index++;
        wave.type = strToUnitLayer(waveNode.attribute("routetype").as_string(""));
        const float predelay = waveNode.attribute("delayonewave").as_float(0.f);
        // Zero stands for "not given", so a wave cannot ask for no delay when the section has a
        // default.
        wave.predelay = predelay != 0.f ? predelay : defaultPredelay;

        const std::string dname = waveNode.attribute("defaultname").as_string("");
        const float dhealthRate = waveNode.attribute("defaulthealthrate").as_float(0.f);
        const float dscore = waveNode.attribute("defaultscore").as_float(0.f);
        const float ddelay = waveNode.attribute("defaultdelay").as_float(0.f);
        const RouteSubType dsubType =
            strToRouteSubType(waveNode.attribute("defaultroutesubtype").as_string(""));
        const int drouteIndex = waveNode.attribute("defaultrouteindex").as_int(0);
        const int count = waveNode.attribute("count").as_int(0);

        // The only place where load() fills the lists, one entry in each per call, which keeps
        // them parallel. A negative or NaN score fails the > 0 test and becomes 0.
        auto append = [&wave](const std::string& name, float delay, float score, RouteSubType subType,
                              int routeIndex, float healthRate)
        {
            wave.creeps.push_back(name);
            wave.delays.push_back(delay);
            // A score past the counter's range is held at its top (a plain cast would be undefined).
            wave.scores.push_back(!(score > 0.f)          ? 0u
                                  : score >= 4294967040.f ? 4294967040u
                                                          : static_cast<unsigned>(score));
            wave.routeSubTypes.push_back(subType);
            // A negative index is stored as a large unsigned value; generateCreep() casts it back
            // to int.
            wave.routeIndices.push_back(static_cast<unsigned>(routeIndex));
            wave.healthRates.push_back(healthRate);
        };

        if (count > kMaxWaveCount)
        {
            eng::contentError(_file, 0, 0,
                              "wave " + std::to_string(wave.index + 1) + ": count " + std::to_string(count) +
                                  " is above " + std::to_string(kMaxWaveCount) + "; it is cut there");
        }
        if (count > 0)
        {
            // With a count, the creeps are all alike and child elements are not read, so the
            // wave's defaults are the only source and none of these may be missing.
            ENG_ASSERT_MSG(dname.empty() == false, "dname.empty() == false");
            ENG_ASSERT_MSG(dhealthRate != 0, "dhealthRate != 0");
            ENG_ASSERT_MSG(dscore != 0, "dscore != 0");
            ENG_ASSERT_MSG(ddelay != 0, "ddelay != 0");
            for (int i = 0; i < std::min(count, kMaxWaveCount); ++i)
                append(dname, ddelay, dscore, dsubType, drouteIndex, dhealthRate);
        }
        else
        {
            for (const auto& creep : waveNode.children())
            {
                // Comments and text between the elements are nodes too and must not become creeps.
                if (creep.type() != pugi::node_element) continue;
                std::string name = creep.attribute("name").as_string("");
                if (name.empty()) name = dname;
                float healthRate = creep.attribute("healthrate").as_float(0.f);
                // As with the predelay, zero means "take the wave's default", here and for score,
                // delay and route index. With defaultrouteindex="2", a creep with routeindex="0"
                // goes to route 2. A lane written as "random" is likewise replaced by the wave's
                // default lane.
                if (healthRate == 0.f) healthRate = dhealthRate;
                float score = static_cast<float>(creep.attribute("score").as_int(0));
                if (score == 0.f) score = dscore;
                float delay = creep.attribute("delay").as_float(0.f);
                if (delay == 0.f) delay = ddelay;
                RouteSubType subType = strToRouteSubType(creep.attribute("routesubtype").as_string(""));
                if (subType == RouteSubType::random) subType = dsubType;
                int routeIndex = creep.attribute("routeindex").as_int(0);
                if (routeIndex == 0) routeIndex = drouteIndex;
                append(name, delay, score, subType, routeIndex, healthRate);
            }
        }
        _waves.push_back(std::move(wave));
    }
}

void WaveGenerator::start()
{
    _creepTimer.reset();
    _predelayTimer.reset();
    _currentWave = _waves.end();
    _creepTimer.set(0.f);
    _waveIndex = 0;
    _wavesCount = static_cast<unsigned>(_waves.size());
    _announced = false;
    _observerWaveCounter.pushevent(0, static_cast<int>(_wavesCount));
    _running = true;
}

const WaveInfo* WaveGenerator::getCurrentWave() const
{
    return _currentWave == _waves.end() ? nullptr : &*_currentWave;
}

void WaveGenerator::update(float dt)
{
    if (!_running) return;
    eng::ContentScope scope(_file);

    if (_currentWave != _waves.end())
    {
        if (_currentWave->creeps.empty())
        {
            // The current wave is always the front one.
            _waves.pop_front();
            // The popped node is gone, so the iterator must be moved off it before onFinishWave()
            // lets the board look at the current wave.
            _currentWave = _waves.end();
            onFinishWave();
            return;
        }
        _creepTimer.tick(dt);
        if (_creepTimer)
        {
            generateCreep();
            // The board may have cleared the generator while the creep was made.
            if (_currentWave == _waves.end()) return;
            // The spawned creep is already popped, so the front delay belongs to the next one: a
            // delay is the wait before its own creep. Time past the due point is dropped, and at
            // most one creep appears per update. With delays 1 and 0.5 and dt 0.4, the first comes
            // on the third update and the second two updates later.
            if (!_currentWave->delays.empty())
                _creepTimer.set(_currentWave->delays.front());
            else
                _creepTimer.reset();
        }
        return;
    }

    // The update after the announcement starts the wave. The predelay is not counted down here, so
    // a longer wait needs pause() and resume().
    if (_announced)
    {
        _predelayTimer.reset();
        _announced = false;
        if (!_waves.empty())
        {
            _currentWave = _waves.begin();
            ENG_ASSERT_MSG(_currentWave->valid(), "_currentWave->valid()");
            onStartWave(*_currentWave);
            // Checked again because the board's start handler may have called clear(), which
            // leaves no current wave.
            if (_currentWave != _waves.end() && !_currentWave->delays.empty())
                _creepTimer.set(_currentWave->delays.front());
        }
        return;
    }

    _announced = true;
    if (!_waves.empty())
    {
        _predelayTimer.set(_waves.front().predelay);
        onPredelayWave(_waves.front());
    }
}

void WaveGenerator::onPredelayWave(const WaveInfo& wave)
{
    _observerWaveCounter.pushevent(static_cast<int>(_waveIndex), static_cast<int>(_wavesCount));
    // The first wave waits for the player: it announces no countdown.
    const float predelay = _waveIndex == 0 ? 0.f : _predelayTimer.value();
    if (_board) _board->onPredelayWave(wave, predelay);
}

void WaveGenerator::onStartWave(const WaveInfo& wave)
{
    // Counts started waves: with 10 waves the observer hears (0, 10) at the first announcement and
    // (1, 10) at the start. In infinity mode the number may run past the total.
    _waveIndex = _waveIndex + 1;
    if (!_infinityMode) _waveIndex = std::min(_waveIndex, _wavesCount);
    // The board's handler may run level events; take a copy so the wave outlives anything they change.
    const WaveInfo copy = wave;
    if (_board) _board->onStartWave(copy);
    _observerWaveCounter.pushevent(static_cast<int>(_waveIndex), static_cast<int>(_wavesCount));
}

void WaveGenerator::generateCreep()
{
    ENG_ASSERT_MSG(_currentWave != _waves.end(), "_currentWave != _waves.end()");
    ENG_ASSERT_MSG(_currentWave->creeps.empty() == false, "_currentWave->creeps.empty() == false");

    WaveInfo& wave = *_currentWave;
    const std::string name = wave.creeps.front();
    const RouteSubType subType =
        wave.routeSubTypes.empty() ? RouteSubType::random : wave.routeSubTypes.front();
    const int routeIndex = wave.routeIndices.empty() ? 0 : static_cast<int>(wave.routeIndices.front());
    const unsigned score = wave.scores.empty() ? 0u : wave.scores.front();
    const float healthRate = wave.healthRates.empty() ? 1.f : wave.healthRates.front();
    // Everything needed is copied out first, and the pop comes before createCreep(), because the
    // board may clear the list during that call and leave the wave reference dangling.
    wave.pop();

    if (!_board) return;
    IntrusivePtr<Unit> creep = _board->createCreep(name, subType, routeIndex);
    if (creep)
    {
        creep->setCost(score);
        creep->setRate(_unitsRate * healthRate);
    }
}

void WaveGenerator::onFinishWave()
{
    _unitsRate *= _unitsRateIncrease;
    // The finished wave is already popped, so these two are the ones still to come. Appending a
    // third each time this happens keeps the list from running out.
    if (_infinityMode && _waves.size() == 2) appendInfinityWave();
    if (_board) _board->onFinishWave();
    // Tested after the board's handler, so waves added by it hold back the final call.
    if (_waves.empty() && _board) _board->onFinishWaves();
}

void WaveGenerator::appendInfinityWave()
{
    const WaveInfo& oldWave = _waves.front();
    const WaveInfo& lastWave = _waves.back();
    ENG_ASSERT_MSG(!oldWave.creeps.empty(), "!oldWave.creeps.empty()");

    // The assertion above also keeps this division from having a zero divisor.
    const float grown =
        static_cast<float>(lastWave.creeps.size()) / static_cast<float>(oldWave.creeps.size());
    // Growth continues the trend between the two waves, but by at least a tenth. With 10 and 12
    // creeps the ratio is 1.2, so each creep has a 20% chance of being doubled and the new wave
    // averages 14.4. A ratio of 2 or more doubles every creep, which is the upper limit.
    const float ratio = std::max(grown, 1.1f);

    WaveInfo wave;
    wave.type = lastWave.type;
    wave.index = lastWave.index + 1;
    wave.predelay = lastWave.predelay;
    auto push = [&wave, &lastWave](size_t i)
    {
        wave.creeps.push_back(lastWave.creeps[i]);
        wave.delays.push_back(i < lastWave.delays.size() ? lastWave.delays[i] : 0.f);
        wave.scores.push_back(i < lastWave.scores.size() ? lastWave.scores[i] : 0u);
        wave.routeSubTypes.push_back(i < lastWave.routeSubTypes.size() ? lastWave.routeSubTypes[i]
                                                                       : RouteSubType::random);
        wave.routeIndices.push_back(i < lastWave.routeIndices.size() ? lastWave.routeIndices[i] : 0u);
        wave.healthRates.push_back(i < lastWave.healthRates.size() ? lastWave.healthRates[i] : 1.f);
    };
    for (size_t i = 0; i < lastWave.creeps.size(); ++i)
    {
        if (drand48() < ratio - 1.f) push(i);
        push(i);
    }
    _waves.push_back(std::move(wave));
}

// Running state, infinity mode and rate increase are left as they are. The units rate goes back to
// 1, so a rate set by load() or setUnitsRate() is lost and must be given again.
void WaveGenerator::clear()
{
    _waves.clear();
    _currentWave = _waves.end();
    _waveIndex = 0;
    _wavesCount = 0;
    _creepTimer.set(0.f);
    _predelayTimer.set(0.f);
    _announced = false;
    _unitsRate = 1.f;
}
