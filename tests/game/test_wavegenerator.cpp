// The wave generator: the wave section format, the announce / start / spawn / finish cycle, rates, the
// endless waves of survival and the board's reaction to announcements.

#include "test_board_support.h"

#include <pugixml.hpp>

#include <cmath>
#include <numeric>

using namespace boardtest;

namespace
{

// A board without layer that records what the generator tells it.
class WaveBoard : public GameBoard
{
public:
    // Both roads share the same three lines, so only type and index tell them apart: index 0 has
    // type 1, index 1 has type 4. Tests pick the second with a route index of 1, so the order
    // passed to setCreepsRoutes matters.
    WaveBoard()
    {
        TripleRoute road;
        road.type = 1;
        road.main = {{0.f, 400.f}, {1000.f, 400.f}};
        road.left = {{0.f, 415.f}, {1000.f, 415.f}};
        road.right = {{0.f, 385.f}, {1000.f, 385.f}};
        TripleRoute sea = road;
        sea.type = 4;
        setCreepsRoutes({road, sea});
        setMapSize(eng::Size(1024.f, 768.f));
    }
    // The event is noted before the base handler runs, so anything that handler sets off in turn
    // is logged after its cause. The base call must stay: it is the board's own reaction, such as
    // pausing the generator, that several tests measure.
    void onPredelayWave(const WaveInfo& wave, float predelay) override
    {
        events.push_back("predelay" + std::to_string(wave.index));
        predelays.push_back(predelay);
        GameBoard::onPredelayWave(wave, predelay);
    }
    void onStartWave(const WaveInfo& wave) override
    {
        events.push_back("start" + std::to_string(wave.index));
        GameBoard::onStartWave(wave);
    }
    void onFinishWave() override
    {
        events.push_back("finish");
        GameBoard::onFinishWave();
    }
    void onFinishWaves() override
    {
        events.push_back("finishwaves");
        GameBoard::onFinishWaves();
    }

    // One log for the four callbacks, in call order; announcements and starts carry the wave's
    // index, as in "predelay0" or "start0".
    std::vector<std::string> events;
    // Holds one value for each "predelay" entry of events, in the same order.
    std::vector<float> predelays;
};

// A test calls load(), then gen().start(), then run(). Only the generator is ticked, not the
// board, so what changes on the board comes from the generator's callbacks.
class WaveGeneratorTest : public BattleEnv
{
protected:
    // Each call makes a new board and with it a new generator, so a test may load repeatedly. The
    // recorded spawn times and the clock are not reset by it.
    void load(const std::string& xml, bool infinity = false)
    {
        // A failed ASSERT only returns from this helper, not from the calling test, which would
        // then go on without a new board.
        ASSERT_TRUE(_doc.load_string(xml.c_str()));
        board = make_intrusive<WaveBoard>();
        board->getWaveGenerator().load(_doc.document_element(), infinity);
    }
    WaveGenerator& gen() { return board->getWaveGenerator(); }
    // Runs the generator (through the board's own handlers) for seconds in steps; resumes it whenever the
    // board paused it for an announcement, as the wave icons would.
    void run(float seconds, float dt = 0.05f, bool autoResume = true)
    {
        // Rounding matters because 0.05 has no exact float form: a quotient just below a whole
        // number would lose its last step if it were cut off. 3 s in steps of 0.05 s gives 60
        // steps.
        const int steps = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < steps; ++i)
        {
            // Resuming comes before the tick, so an announcement made in one step is answered at
            // the start of the next. With autoResume off the generator stays paused, which lets a
            // test look at the waiting state.
            if (autoResume && !gen().isRunning()) gen().resume();
            gen().update(dt);
            _time += dt;
            // Spawns are noticed by the growth of the unit list. Creeps that appear in the same
            // step get the same time, and the time is that of the step's end, so a creep made by
            // the first tick is stamped 0.05.
            const size_t creeps = board->getUnits(0).size();
            while (spawnTimes.size() < creeps)
                spawnTimes.push_back(_time);
        }
    }
    // The pointers are borrowed from the board and hold only while the units stay on it. Tests
    // that index the result rely on the list keeping the spawn order.
    std::vector<Unit*> creeps() const
    {
        std::vector<Unit*> out;
        for (const auto& unit : board->getUnits(0))
            out.push_back(unit);
        return out;
    }

    // Empty until load() has run, so gen() must not be called before it.
    IntrusivePtr<WaveBoard> board;
    // Counts up over successive run() calls, so a spawn in an earlier run is still the first
    // entry.
    std::vector<float> spawnTimes;

private:
    pugi::xml_document _doc;
    float _time = 0.f;
};

} // namespace

// A counter converts to true once its time is used up, and a new one counts as used up already. Of
// a period of 2, a tick of 1.5 leaves 0.5, and the tick of 0.5 brings it to the end.
TEST(TimeCounter, CountsDownFromItsPeriod)
{
    TimeCounter counter;
    EXPECT_TRUE(counter);
    counter.set(2.f);
    EXPECT_FALSE(counter);
    counter.tick(1.5f);
    EXPECT_FALSE(counter);
    // value() is the period that was set, not the time left, so ticking does not change it.
    EXPECT_FLOAT_EQ(counter.value(), 2.f);
    counter.tick(0.5f);
    EXPECT_TRUE(counter);
    counter.reset();
    EXPECT_FLOAT_EQ(counter.left(), 2.f);
}

// The six lists are parallel: entry i of each describes creep i. A pop that missed one list would
// give the next creep the wrong delay, score or route.
TEST(WaveInfoTest, PopDropsTheFirstEntryOfEveryList)
{
    WaveInfo wave;
    wave.creeps = {"a", "b"};
    wave.delays = {1.f, 2.f};
    wave.scores = {3, 4};
    wave.routeSubTypes = {RouteSubType::left, RouteSubType::main};
    wave.routeIndices = {5, 6};
    wave.healthRates = {0.5f, 0.7f};
    EXPECT_TRUE(wave.valid());
    wave.pop();
    EXPECT_EQ(wave.creeps, std::vector<std::string>{"b"});
    EXPECT_EQ(wave.delays, std::vector<float>{2.f});
    EXPECT_EQ(wave.scores, std::vector<unsigned>{4});
    EXPECT_EQ(wave.routeSubTypes, std::vector<RouteSubType>{RouteSubType::main});
    EXPECT_EQ(wave.routeIndices, std::vector<unsigned>{6});
    EXPECT_EQ(wave.healthRates, std::vector<float>{0.7f});
    wave.pop();
    EXPECT_FALSE(wave.valid());
    // Popping an exhausted wave must do nothing; erasing from an empty vector would be undefined
    // behaviour.
    wave.pop();
    EXPECT_TRUE(wave.creeps.empty());
}

// A wave is written either with count, which repeats the defaults, or as child elements, one creep
// each, whose attributes override the defaults. The child's element name plays no part, and the
// note element between the waves is passed over without using up an index.
TEST_F(WaveGeneratorTest, SectionAttributesAndBothWaveForms)
{
    load(R"(<waves defaultdelayonewave="7" rate="1.5" rateinc="0.25" infinitymodewavestrech="2">
      <wave count="2" defaultname="tank" defaulthealthrate="2" defaultscore="15.7" defaultdelay="0.5"
            defaultroutesubtype="right" defaultrouteindex="1" routetype="sea" delayonewave="3"/>
      <note/>
      <wave defaultname="soldier" defaulthealthrate="0.5" defaultscore="4" defaultdelay="2" defaultrouteindex="1">
        <a/>
        <b name="tank" healthrate="3" score="9" delay="0.25" routesubtype="left" routeindex="0"/>
        <c routesubtype="sideways"/>
      </wave>
    </waves>)");
    EXPECT_FLOAT_EQ(gen().getUnitsRate(), 1.5f);
    // The increment is kept as a factor: 0.25 in the file becomes 1 + 0.25 = 1.25, ready to
    // multiply the rate.
    EXPECT_FLOAT_EQ(gen().getUnitsRateInc(), 1.25f);
    EXPECT_FLOAT_EQ(gen().getInfinityModeWaveStretch(), 2.f);
    ASSERT_EQ(gen().getWaves().size(), 2u);
    const WaveInfo& first = gen().getWaves().front();
    EXPECT_EQ(first.index, 0);
    // The type comes from routetype="sea"; the second wave names none and gets type 1.
    EXPECT_EQ(first.type, 4);
    // The wave's own delayonewave of 3 wins over the section's 7, which the second wave falls back
    // to.
    EXPECT_FLOAT_EQ(first.predelay, 3.f);
    EXPECT_EQ(first.creeps, (std::vector<std::string>{"tank", "tank"}));
    EXPECT_EQ(first.delays, (std::vector<float>{0.5f, 0.5f}));
    // Scores are unsigned whole numbers, so the fraction of 15.7 is cut off, not rounded.
    EXPECT_EQ(first.scores, (std::vector<unsigned>{15, 15}));
    EXPECT_EQ(first.routeSubTypes, (std::vector<RouteSubType>{RouteSubType::right, RouteSubType::right}));
    EXPECT_EQ(first.routeIndices, (std::vector<unsigned>{1, 1}));
    EXPECT_EQ(first.healthRates, (std::vector<float>{2.f, 2.f}));

    const WaveInfo& second = gen().getWaves().back();
    EXPECT_EQ(second.index, 1);
    EXPECT_EQ(second.type, 1);
    EXPECT_FLOAT_EQ(second.predelay, 7.f);
    EXPECT_EQ(second.creeps, (std::vector<std::string>{"soldier", "tank", "soldier"}));
    EXPECT_EQ(second.delays, (std::vector<float>{2.f, 0.25f, 2.f}));
    EXPECT_EQ(second.scores, (std::vector<unsigned>{4, 9, 4}));
    // A creep's route index 0 reads as the wave's default; an unknown sub type as the default (random).
    EXPECT_EQ(second.routeIndices, (std::vector<unsigned>{1, 1, 1}));
    EXPECT_EQ(second.routeSubTypes,
              (std::vector<RouteSubType>{RouteSubType::random, RouteSubType::left, RouteSubType::random}));
    EXPECT_EQ(second.healthRates, (std::vector<float>{0.5f, 3.f, 0.5f}));
}

// Indices are handed out to the waves that are kept. When the middle wave is dropped the last one
// gets index 1, not 2, so no gap appears in the numbering.
TEST_F(WaveGeneratorTest, DeveloperWavesOnlyInTestModeAndIndicesStayConsecutive)
{
    const std::string xml = R"(<waves>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
      <wave dev="yes" count="1" defaultname="tank" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
    </waves>)";
    load(xml);
    ASSERT_EQ(gen().getWaves().size(), 2u);
    EXPECT_EQ(gen().getWaves().back().index, 1);
    EXPECT_EQ(gen().getWaves().back().creeps.front(), "soldier");

    // The switch takes effect while a section is read, so the same text is loaded again after it
    // is set.
    DebugIDs::shared()->setTestModeActive(true);
    load(xml);
    ASSERT_EQ(gen().getWaves().size(), 3u);
    EXPECT_EQ(std::next(gen().getWaves().begin())->creeps.front(), "tank");
    EXPECT_EQ(gen().getWaves().back().index, 2);
}

// Each case leaves out exactly one required attribute and expects a fatal check on that one. A
// missing number reads as 0, which is why the conditions compare with zero.
TEST_F(WaveGeneratorTest, ContentErrorsInCountedWavesAreFatal)
{
    struct Case
    {
        const char* attributes;
        // Text that the fatal message must contain; it also labels the case in a failure report.
        const char* condition;
    };
    const Case cases[] = {
        {R"(defaulthealthrate="1" defaultscore="1" defaultdelay="1")", "dname.empty() == false"},
        {R"(defaultname="soldier" defaultscore="1" defaultdelay="1")", "dhealthRate != 0"},
        {R"(defaultname="soldier" defaulthealthrate="1" defaultdelay="1")", "dscore != 0"},
        {R"(defaultname="soldier" defaulthealthrate="1" defaultscore="1")", "ddelay != 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.condition);
        pugi::xml_document doc;
        doc.load_string((std::string("<waves><wave count=\"2\" ") + c.attributes + "/></waves>").c_str());
        // A generator of its own for each case, so a load that broke off halfway cannot influence
        // the next.
        WaveGenerator generator;
        EXPECT_FATAL(generator.load(doc.document_element(), false), c.condition);
    }
}

TEST_F(WaveGeneratorTest, CountedWaveSpawnsItsCreepsAtTheDefaultDelay)
{
    load(R"(<waves><wave count="3" defaultname="soldier" defaulthealthrate="1" defaultscore="10"
            defaultdelay="0.5"/></waves>)");
    gen().start();
    // Without resuming, two steps get as far as the announcement and stop there.
    run(0.1f, 0.05f, false);
    // Announced and waiting: the first wave never starts by itself.
    EXPECT_EQ(board->events, std::vector<std::string>{"predelay0"});
    // The first wave is announced with a predelay of 0.
    EXPECT_EQ(board->predelays, std::vector<float>{0.f});
    EXPECT_FALSE(gen().isRunning());
    run(0.1f, 0.05f, false);
    EXPECT_TRUE(board->getUnits(0).empty());

    run(3.f);
    ASSERT_EQ(spawnTimes.size(), 3u);
    // Spawns can only fall on step ends, so a gap may be off by one step of 0.05; the extra 0.001
    // absorbs float error.
    EXPECT_NEAR(spawnTimes[1] - spawnTimes[0], 0.5f, 0.051f);
    EXPECT_NEAR(spawnTimes[2] - spawnTimes[1], 0.5f, 0.051f);
    for (Unit* creep : creeps())
    {
        // The wave's score arrives at the creep as its cost.
        EXPECT_EQ(creep->getCost(), 10u);
        EXPECT_FLOAT_EQ(creep->getRate(), 1.f);
        EXPECT_EQ(creep->getRouteIndex(), 0);
        EXPECT_EQ(creep->current_state_tag(), MachineUnit::state_move);
    }
    // The end of the last wave is reported twice over: first as the end of a wave, then as the end
    // of the waves.
    EXPECT_EQ(board->events, (std::vector<std::string>{"predelay0", "start0", "finish", "finishwaves"}));
    EXPECT_EQ(board->getFinishParams().wavesFinished, 1);
    EXPECT_TRUE(board->isFinishedWaves());
    EXPECT_TRUE(board->isGameStarted());
}

// A creep's delay is waited before that creep appears. The first comes after 0.1 s; the second's
// delay of 0 is replaced by the default 2, so the gap is 2 s, where an unreplaced 0 would give
// almost none.
TEST_F(WaveGeneratorTest, ZeroCreepDelayTakesTheWaveDefault)
{
    load(R"(<waves><wave defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="2">
      <c delay="0.1"/><c delay="0"/></wave></waves>)");
    gen().start();
    run(5.f);
    ASSERT_EQ(spawnTimes.size(), 2u);
    EXPECT_NEAR(spawnTimes[1] - spawnTimes[0], 2.f, 0.051f);
}

// The rate is multiplied by 1 + 0.1 after each wave, so the three waves run at 1, 1.1 and 1.21,
// and 1.331 is left after the last one.
TEST_F(WaveGeneratorTest, UnitsRateGrowsAfterEveryWave)
{
    load(R"(<waves rate="1" rateinc="0.1">
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"/>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"/>
      <wave count="1" defaultname="tank" defaulthealthrate="2" defaultscore="1" defaultdelay="0.1"/>
    </waves>)");
    gen().start();
    run(3.f);
    const auto list = creeps();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FLOAT_EQ(list[0]->getRate(), 1.f);
    EXPECT_FLOAT_EQ(list[1]->getRate(), 1.1f);
    // A creep's rate is the current units rate times its own health rate, here 1.21 x 2 = 2.42.
    EXPECT_NEAR(list[2]->getRate(), 1.21f * 2.f, 1e-5f);
    // Health follows the rate: tank 400 x 2.42.
    EXPECT_NEAR(list[2]->getCurrentHealth(), 400.f * 2.42f, 1e-2f);
    EXPECT_NEAR(gen().getUnitsRate(), 1.331f, 1e-5f);
}

TEST_F(WaveGeneratorTest, LaterWavesAnnounceTheirPredelayAndTheCounterFollows)
{
    load(R"(<waves defaultdelayonewave="4">
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"/>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1" delayonewave="6"/>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"/>
    </waves>)");
    std::vector<std::pair<int, int>> counter;
    // The observer is added before start() so that it also catches the first notification.
    gen().getObserverWaveCounter().add(1, [&counter](int index, int count)
                                       { counter.emplace_back(index, count); });
    gen().start();
    // The 3 s are shorter than the 6 s announced for the second wave. The waves still run out,
    // because resuming ends the wait instead of sitting it out.
    run(3.f);
    EXPECT_EQ(board->predelays, (std::vector<float>{0.f, 6.f, 4.f}));
    // Indices 0 to 2 are each reported twice and the final 3 once, with the count staying at 3. An
    // additional or missing notification fails the test as much as a wrong number.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {0, 3}, {1, 3}, {1, 3},
                                                       {2, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(counter, expected);
    EXPECT_EQ(gen().getWaveIndex(), 3u);
    // After the last wave the generator idles: nothing more is announced.
    const size_t events = board->events.size();
    run(1.f);
    EXPECT_EQ(board->events.size(), events);
    EXPECT_EQ(gen().getWaveIndex(), 3u);
}

TEST_F(WaveGeneratorTest, AWaveOnNoRoadOfTheBoardStartsOnTheNextTick)
{
    // Route 1 of the board is a sea road: the earth soldier uses no road there, so no icon is needed.
    load(
        R"(<waves><wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"
            defaultrouteindex="1"/></waves>)");
    gen().start();
    // The first tick announces and the second starts the wave. Resuming is off, so the start
    // proves that the board did not pause the generator.
    run(0.05f, 0.05f, false);
    EXPECT_EQ(board->events, std::vector<std::string>{"predelay0"});
    EXPECT_TRUE(gen().isRunning());
    run(0.05f, 0.05f, false);
    EXPECT_EQ(board->events, (std::vector<std::string>{"predelay0", "start0"}));
    run(0.2f, 0.05f, false);
    // The creep still finds an earth road (the route index is a hint).
    EXPECT_EQ(board->getUnits(0).size(), 1u);
}

// The creep without a definition costs only itself: the wave moves on to the soldier and still
// finishes.
TEST_F(WaveGeneratorTest, MissingCreepDefinitionIsSkipped)
{
    load(R"(<waves><wave defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1">
      <c name="ghost"/><c/></wave></waves>)");
    eng::LogCapture log;
    gen().start();
    run(1.f);
    EXPECT_EQ(board->getUnits(0).size(), 1u);
    EXPECT_TRUE(log.contains("ini/units/ghost.xml"));
    EXPECT_TRUE(board->isFinishedWaves());
}

// Clearing happens after the wave was started, so the running state must go as well as the list.
// The rate falls back from 3 to 1.
TEST_F(WaveGeneratorTest, ClearEmptiesTheGenerator)
{
    load(R"(<waves rate="3"><wave count="2" defaultname="soldier" defaulthealthrate="1" defaultscore="1"
            defaultdelay="0.1"/></waves>)");
    gen().start();
    run(0.2f);
    gen().clear();
    EXPECT_TRUE(gen().getWaves().empty());
    EXPECT_EQ(gen().getCurrentWave(), nullptr);
    EXPECT_EQ(gen().getWaveIndex(), 0u);
    EXPECT_EQ(gen().getWavesCount(), 0u);
    EXPECT_FLOAT_EQ(gen().getUnitsRate(), 1.f);
    // Resuming and ticking an empty generator must simply do nothing; there is no expectation here
    // beyond getting through it.
    run(1.f);
}

TEST_F(WaveGeneratorTest, EndlessWavesGrowByTheLastGrowth)
{
    // After the first wave ends, 10 and 12 creeps are left: the new wave copies the 12 and duplicates each
    // entry with probability 0.2, so it holds 12 x 1.2 creeps on average.
    std::string waves = R"(<waves>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.01"/>
      <wave count="10" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
      <wave count="12" defaultname="tank" defaulthealthrate="1" defaultscore="2" defaultdelay="1"/>
    </waves>)";
    double total = 0;
    const int runs = 200;
    for (int seed = 0; seed < runs; ++seed)
    {
        // Fixed seeds make the random growth repeatable, so the average is the same on each run
        // with the same generator.
        srand48(seed);
        load(waves, true);
        gen().start();
        // Four steps are just enough for the first wave to be announced, run and finish. Its delay
        // of 0.01 is below the step of 0.02, and the later waves are not started yet, so their
        // lists are still whole.
        for (int i = 0; i < 4; ++i)
        {
            if (!gen().isRunning()) gen().resume();
            gen().update(0.02f);
        }
        ASSERT_EQ(board->events.back(), "finish");
        // One wave was used up and one was added, so the count is three again.
        ASSERT_EQ(gen().getWaves().size(), 3u);
        const WaveInfo& grown = gen().getWaves().back();
        // Each of the 12 entries is kept and doubled at most once, which bounds the size to 12 to
        // 24.
        EXPECT_GE(grown.size(), 12u);
        EXPECT_LE(grown.size(), 24u);
        EXPECT_EQ(grown.index, 3);
        EXPECT_EQ(grown.creeps.front(), "tank");
        // Duplicating an entry has to copy it in the parallel lists too, or the lists would drift
        // apart.
        EXPECT_EQ(grown.scores.size(), grown.size());
        total += static_cast<double>(grown.size());
    }
    // 12 x 1.2 = 14.4. The size of one wave scatters by about 1.4, so the mean of 200 runs
    // scatters by about 0.1 and the tolerance of 0.5 is wide.
    EXPECT_NEAR(total / runs, 14.4, 0.5);
}

// The sizes 20 and 10 give a ratio of 0.5, which the lower limit raises to 1.1. The 10 entries of
// the last wave are then doubled with probability 0.1, for a mean of 11.
TEST_F(WaveGeneratorTest, EndlessWavesGrowAtLeastTenPercent)
{
    // The last wave is smaller than the first remaining one: the growth is held at 1.1.
    const std::string waves = R"(<waves>
      <wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.01"/>
      <wave count="20" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
      <wave count="10" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="1"/>
    </waves>)";
    double total = 0;
    const int runs = 200;
    for (int seed = 0; seed < runs; ++seed)
    {
        srand48(1000 + seed);
        load(waves, true);
        gen().start();
        for (int i = 0; i < 4; ++i)
        {
            if (!gen().isRunning()) gen().resume();
            gen().update(0.02f);
        }
        ASSERT_EQ(gen().getWaves().size(), 3u);
        total += static_cast<double>(gen().getWaves().back().size());
    }
    EXPECT_NEAR(total / runs, 11.0, 0.3);
    // Endless: the waves never run out and the index is not capped.
    EXPECT_FALSE(board->isFinishedWaves());
}

TEST_F(WaveGeneratorTest, CreepsWithoutARoadOfTheirLayerAreNotMade)
{
    load(
        R"(<waves><wave count="2" defaultname="soldier" defaulthealthrate="1" defaultscore="1" defaultdelay="0.1"/>
    </waves>)");
    // The roads are taken away after loading, so the waves are read as usual and the failure
    // happens only when a creep looks for its road.
    board->setCreepsRoutes({});
    eng::LogCapture log;
    gen().start();
    run(1.f);
    EXPECT_TRUE(board->getUnits(0).empty());
    EXPECT_TRUE(log.contains("no route for unit layer [1]"));
    // The wave still runs out and the battle can end.
    EXPECT_TRUE(board->isFinishedWaves());
}
