// Level loading and board set-up: sections by mode, routes, tower places, events, preloaded units,
// decorations, the parameter files and the board's reset.

#include "test_board_support.h"

#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <cmath>

using namespace boardtest;

namespace
{

// Counts createHeroes calls instead of building heroes.
class HeroCountingBoard : public GameBoard
{
public:
    // Since nothing is built, the tests need no hero definitions; the count tells only whether
    // set-up asked for heroes.
    void createHeroes() override { ++heroCalls; }
    int heroCalls = 0;
};

// Its irregular entries feed several tests: index 3 used twice, a route with neither a name nor a
// known type, an empty left lane, two places only 20 by 10 apart and a place without "active". It
// has settings for normal mode only.
const char* kSmallLevel = R"(<level>
  <normal startscore="50" healths="3" exclude="tesla, hero"/>
  <routes>
    <route name="3" type="earth"><main><p x="0" y="100"/><p x="200" y="100"/></main></route>
    <route name="1" type="sky" onlyforhero="yes"><main><p x="0" y="500"/><p x="300" y="500"/></main></route>
    <route name="3" type="sea"><main><p x="9" y="9"/></main></route>
    <route type="bogus"><main><p x="1" y="2"/></main><left/></route>
  </routes>
  <towerplaces>
    <place x="100" y="200" active="yes"/>
    <place x="120" y="210" active="yes"/>
    <place x="400" y="200"/>
  </towerplaces>
  <waves><wave count="1" defaultname="soldier" defaulthealthrate="1" defaultscore="5" defaultdelay="1"/></waves>
</level>)";

} // namespace

class BoardLevelTest : public BattleEnv
{
};

// One row of expectations for a mode. The three stars are the lives that must be left for one, two
// and three stars, in ascending order.
struct ModeCase
{
    GameMode mode;
    int startscore;
    int healths;
    int stars[3];
    size_t waves;
    bool infinity;
    size_t firstWaveCreeps;
    const char* firstCreep;
};

TEST_F(BoardLevelTest, EachModeReadsItsOwnSections)
{
    // The numbers repeat what the fixture level holds, so a change to that level has to be made
    // here as well.
    const ModeCase cases[] = {
        {GameMode::normal, 650, 20, {1, 12, 18}, 3, false, 3, "soldier"},
        {GameMode::hard, 300, 5, {1, 3, 5}, 3, false, 3, "soldier"},
        {GameMode::survival, 400, 12, {1, 6, 12}, 3, true, 2, "soldier"},
    };
    for (const ModeCase& c : cases)
    {
        // All modes share the same checks, so this puts the mode into the message of a failing
        // one.
        SCOPED_TRACE(static_cast<int>(c.mode));
        // The counter is shared between battles; it is reloaded so that the money and lives read
        // below belong to this mode alone.
        ScoreCounter::shared()->reload();
        Battle battle = start(c.mode);
        GameBoard& board = *battle.board;
        EXPECT_EQ(board.getGameMode(), c.mode);
        EXPECT_EQ(board.getCurrentLevelIndex(), 0);
        EXPECT_EQ(money(), c.startscore);
        EXPECT_EQ(lives(), c.healths);
        EXPECT_EQ(board.getStartHealth(), c.healths);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(board.getStar(i), c.stars[i]);
        EXPECT_EQ(board.getFinishParams().livesStart, c.healths);
        EXPECT_EQ(board.getFinishParams().livesLeft, c.healths);
        // The result starts out at three stars, which agrees with untouched lives in each row: 20
        // against 18, 5 against 5 and 12 against 12.
        EXPECT_EQ(board.getFinishParams().stars, 3);
        const WaveGenerator& waves = board.getWaveGenerator();
        // An ASSERT, because the first wave is read below and front() on an empty list is
        // undefined.
        ASSERT_EQ(waves.getWaves().size(), c.waves);
        EXPECT_EQ(waves.getWavesCount(), c.waves);
        EXPECT_EQ(waves.isInfinityMode(), c.infinity);
        EXPECT_EQ(waves.getWaves().front().size(), c.firstWaveCreeps);
        EXPECT_EQ(waves.getWaves().front().creeps.front(), c.firstCreep);
        // Modes 2 and 3 have no "units_hard"/own unit section: both fall back to "units".
        EXPECT_EQ(board.getPreloadedUnits().size(), 1u);
        // Set-up ends with the battle started and the map in place.
        EXPECT_TRUE(waves.isRunning());
        EXPECT_EQ(board.getCreepsRoutes().size(), 2u);
        EXPECT_EQ(battle.board->getTowerPlaces().size(), 4u);
        // Clears the scene before the next mode starts its own battle.
        eng::Director::getInstance()->reset();
    }
}

TEST_F(BoardLevelTest, RoutesArriveInIndexOrderAndDuplicatesAreDropped)
{
    writeContent("ini/maps/map7.xml", kSmallLevel);
    // Opened before the start, because the duplicate is reported while the level loads.
    eng::LogCapture log;
    Battle battle = start(GameMode::normal, 7);
    const auto& routes = battle.board->getCreepsRoutes();
    // The file lists four routes; the second one with index 3 is dropped.
    ASSERT_EQ(routes.size(), 3u);
    // Index 0 (no name), 1, 3 in ascending order.
    EXPECT_EQ(routes[0].type, 1); // "bogus" reads as earth
    EXPECT_EQ(routes[0].main.size(), 1u);
    // A lane element without points gives an empty lane, and the route itself is kept.
    EXPECT_TRUE(routes[0].left.empty());
    EXPECT_EQ(routes[1].type, 2);
    EXPECT_TRUE(routes[1].onlyforhero);
    // For index 3 the first definition stays: earth, with two points. The later one would have
    // shown up as a sea route with a single point at (9, 9).
    EXPECT_EQ(routes[2].type, 1);
    ASSERT_EQ(routes[2].main.size(), 2u);
    EXPECT_EQ(routes[2].main[1], eng::Vec2(200.f, 100.f));
    EXPECT_TRUE(log.contains("duplicate routes by index. index[3]"));
}

TEST_F(BoardLevelTest, TowerPlacesDefaultToInactiveAndOverlapsAreSkipped)
{
    writeContent("ini/maps/map7.xml", kSmallLevel);
    Battle battle = start(GameMode::normal, 7);
    const auto& places = battle.board->getTowerPlaces();
    // The second place lies within the tap ellipse of the first and is refused.
    ASSERT_EQ(places.size(), 2u);
    EXPECT_TRUE(places[0]->getActive());
    EXPECT_FALSE(places[1]->getActive());
    EXPECT_EQ(places[1]->getPosition(), eng::Vec2(400.f, 200.f));
    // Names and indexes count the places that were kept. The third place in the file becomes
    // number 1 because the second was refused.
    EXPECT_EQ(places[1]->getName(), "towerplace1");
    EXPECT_EQ(places[1]->getIndex(), 1);
    EXPECT_FALSE(places[0]->getOpponent());
    // Places are objects of the map, drawn by depth.
    EXPECT_EQ(places[0]->getParent(), battle.view->getObjectsNode());
    // The drawing order is the negated y, so 200 gives -200, and a place with a smaller y gets a
    // higher order.
    EXPECT_EQ(places[0]->getLocalZOrder(), -200);
}

TEST_F(BoardLevelTest, ExcludeListRemovesTowersAndSuppressesHeroes)
{
    writeContent("ini/maps/map7.xml", kSmallLevel);
    // Heroes are switched on here, so that their absence below is due to the exclude list alone.
    setConfig("useHero", "yes");
    {
        Battle battle = start<HeroCountingBoard>(GameMode::normal, 7);
        auto* board = static_cast<HeroCountingBoard*>(battle.board.ptr());
        EXPECT_EQ(board->heroCalls, 0);
        // The list is split at the comma and the blank after it is dropped, so the second entry is
        // "hero" and not " hero".
        const std::vector<std::string> expected = {"tesla", "hero"};
        EXPECT_EQ(board->getExcludedTowers(), expected);
    }
    // Stands after the inner block, so the test's own reference to the old board is gone before
    // the scene is cleared.
    eng::Director::getInstance()->reset();
    {
        // Without the exclusion heroes are wanted from "minLevelHero" on.
        Battle battle = start<HeroCountingBoard>(GameMode::hard, 0);
        EXPECT_EQ(static_cast<HeroCountingBoard*>(battle.board.ptr())->heroCalls, 1);
    }
    eng::Director::getInstance()->reset();
    {
        // Level 0 lies below the new minimum of 3, so no heroes are called although "useHero" is
        // still on.
        setConfig("minLevelHero", "3");
        Battle battle = start<HeroCountingBoard>(GameMode::hard, 0);
        EXPECT_EQ(static_cast<HeroCountingBoard*>(battle.board.ptr())->heroCalls, 0);
    }
}

TEST_F(BoardLevelTest, OnlineModeReadsTheOnlineFileAndAlwaysWantsHeroes)
{
    writeContent("ini/maps/online_0.xml", R"(<level><normal startscore="77" healths="4"/>
      <towerplaces><place x="300" y="300" active="yes"/></towerplaces></level>)");
    // With heroes switched off in the configuration, the call counted below can only come from the
    // mode itself.
    setConfig("useHero", "no");
    Battle battle = start<HeroCountingBoard>(GameMode::online, 0);
    EXPECT_EQ(money(), 77);
    EXPECT_EQ(lives(), 4);
    EXPECT_EQ(static_cast<HeroCountingBoard*>(battle.board.ptr())->heroCalls, 1);
    ASSERT_EQ(battle.board->getTowerPlaces().size(), 1u);
    EXPECT_FALSE(battle.board->getTowerPlaces()[0]->getOpponent());
    // The file has no waves at all, so this comes from the mode and not from the level.
    EXPECT_TRUE(battle.board->getWaveGenerator().isInfinityMode());
}

TEST_F(BoardLevelTest, BoughtBattleMoneyIsAddedWhenConfigured)
{
    // Written once and left alone, so only the configuration differs between the two battles.
    UserData::shared()->write<int>("bought_scores0", 200);
    {
        start(GameMode::normal);
        EXPECT_EQ(money(), 650);
    }
    eng::Director::getInstance()->reset();
    setConfig("useBoughtLevelScoresOnEveryLevel", "yes");
    start(GameMode::normal);
    // 650 from the level plus the 200 bought. The 650 of the first battle are not carried over, so
    // the start sets the money and does not add to it.
    EXPECT_EQ(money(), 850);
}

TEST_F(BoardLevelTest, MissingLevelFileStartsAnEmptyBattle)
{
    eng::LogCapture log;
    // No file exists for level 42. The start must report this and still hand back a board that can
    // be stepped and asked for its result.
    Battle battle = start(GameMode::normal, 42);
    EXPECT_TRUE(log.contains("loadLevel"));
    // Matched letter for letter against the message in the log, its spelling included.
    EXPECT_TRUE(log.contains("cannot parce file"));
    EXPECT_TRUE(log.contains("ini/maps/map42.xml"));
    EXPECT_TRUE(log.contains("ini/maps/map42.xml: error: routesXml Node not found"));
    EXPECT_TRUE(log.contains("placesXml Node not found"));
    EXPECT_TRUE(log.contains("wavesXml Node not found"));
    EXPECT_TRUE(battle.board->getCreepsRoutes().empty());
    EXPECT_TRUE(battle.board->getTowerPlaces().empty());
    // No lives either: the battle is lost at once, without stars.
    step(3);
    EXPECT_TRUE(battle.board->isGameFinished());
    // The result of a fresh battle starts at three stars, so the defeat must have taken them away.
    EXPECT_EQ(battle.board->getFinishParams().stars, 0);
}

TEST_F(BoardLevelTest, CoordinatesThatAreNoNumbersReadAsZeroWithTheFile)
{
    // Three kinds of bad value: infinities, a nan, and 2e30, which is a proper number but far
    // beyond the limit of 100000. The y of the first point is the only valid coordinate of the
    // route.
    writeContent("ini/maps/map6.xml", R"(<level><normal healths="3"/>
        <routes><route name="0" type="earth"><main><p x="inf" y="1"/><p x="2e30" y="nan"/></main></route></routes>
        <towerplaces><place x="100" y="-inf" active="yes"/></towerplaces></level>)");
    eng::LogCapture log;
    Battle battle = start(GameMode::normal, 6);
    EXPECT_TRUE(
        log.contains("ini/maps/map6.xml: error: <p> x [inf] is not a number within 100000 of the origin"));
    EXPECT_TRUE(log.contains("ini/maps/map6.xml: error: <p> y [nan]"));
    EXPECT_TRUE(log.contains("ini/maps/map6.xml: error: <place> y [-inf]"));
    // A bad coordinate does not cost the level its place: y becomes 0, x is kept, and the drawing
    // order follows from that y.
    ASSERT_EQ(battle.board->getTowerPlaces().size(), 1u);
    EXPECT_EQ(battle.board->getTowerPlaces()[0]->getPosition().y, 0.f);
    EXPECT_EQ(battle.board->getTowerPlaces()[0]->getLocalZOrder(), 0);
}

TEST_F(BoardLevelTest, LevelWithoutWavesNeverEnds)
{
    writeContent("ini/maps/map9.xml", R"(<level><normal healths="3"/></level>)");
    Battle battle = start(GameMode::normal, 9);
    step(600);
    EXPECT_FALSE(battle.board->isGameFinished());
    // Having no waves is not the same as having finished them: the flag stays false, and with the
    // lives untouched the battle stays open.
    EXPECT_FALSE(battle.board->isFinishedWaves());
    EXPECT_EQ(lives(), 3);
}

TEST_F(BoardLevelTest, LevelEventsRunOnTheLayerWhenWavesStart)
{
    Battle battle = start(GameMode::normal);
    // An ASSERT, because at() on the next line throws when the key is missing.
    ASSERT_EQ(battle.board->getLevelEvents().count("startwave1"), 1u);
    EXPECT_EQ(battle.board->getLevelEvents().at("startwave1").size(), 1u);
    // Asking for a list that the level does not hold is no error; the return value tells that
    // nothing ran.
    EXPECT_FALSE(battle.board->runEvent("nosuchlist"));
    step(2);
    // Two frames without a wave must leave the tag alone, so that the 101 below can be put down to
    // the wave that was called.
    EXPECT_NE(battle.view->getTag(), 101);
    battle.board->callWave(0.f, 0.f);
    step(2);
    EXPECT_EQ(battle.view->getTag(), 101);
    EXPECT_TRUE(battle.board->isGameStarted());
}

TEST_F(BoardLevelTest, PreloadedUnitJoinsAfterItsDelayOnItsRoute)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    ASSERT_EQ(board.getPreloadedUnits().size(), 1u);
    // The same object later moves to the board's own list, so this pointer stays good for the
    // comparisons below.
    Unit* runner = board.getPreloadedUnits().front().second;
    EXPECT_EQ(runner->getName(), "runner");
    EXPECT_EQ(runner->getCurrentHealth(), 100.f);
    // Placed on the main lane of route 0 and already walking.
    EXPECT_EQ(runner->getMover().getRoute().size(), 3u);
    EXPECT_EQ(runner->current_state_tag(), MachineUnit::state_move);

    // The runner is due after 5 seconds, about frame 300 at 60 frames a second. It must still be
    // missing after 298 frames and be there after 302; the two frames on either side leave room
    // for rounding in the summed time.
    step(60 * 5 - 2);
    EXPECT_EQ(creepsOnBoard(board), 0);
    step(4);
    ASSERT_EQ(creepsOnBoard(board), 1);
    EXPECT_EQ(board.getUnits(0).front().ptr(), runner);
    EXPECT_EQ(runner->getGameBoard(), &board);
    EXPECT_EQ(runner->getParent(), battle.view->getObjectsNode());
    step(30);
    EXPECT_GT(runner->getPosition().x, 0.f);
    // The lane is level at y 400, so walking changes x alone.
    EXPECT_FLOAT_EQ(runner->getPosition().y, 400.f);
}

TEST_F(BoardLevelTest, UnbuildableLevelUnitsNeverReachTheBoard)
{
    // Each of the three units has a different fault, and loading must go on past the first two for
    // the runner to be reached.
    writeContent("ini/maps/map8.xml", R"(<level><normal healths="3"/>
      <units><unit name="nosuchunit"/><unit name="soldier"/><unit name="board/runner" routeindex="9"/></units>
    </level>)");
    eng::LogCapture log;
    Battle battle = start(GameMode::normal, 8);
    // The missing file and the definition without a unit type are skipped; the unknown route leaves the
    // unit standing.
    ASSERT_EQ(battle.board->getUnits(0).size(), 1u);
    // The level asks for "board/runner", but the unit goes by the name "runner", without the
    // folder.
    EXPECT_EQ(battle.board->getUnits(0).front()->getName(), "runner");
    EXPECT_TRUE(battle.board->getUnits(0).front()->getMover().getRoute().empty());
    EXPECT_TRUE(log.contains("nosuchunit"));
    EXPECT_TRUE(log.contains("does not build a unit"));
    EXPECT_TRUE(log.contains("no route [9]"));
}

TEST_F(BoardLevelTest, BackgroundAndMapSize)
{
    pugi::xml_document doc;
    doc.load_string("<level/>");
    // Without a "bg" attribute the picture follows from the level index plus one: index 0 gives
    // map1.jpg.
    EXPECT_EQ(GameBoard::backgroundImage(0, doc.document_element()), "images/maps/map1.jpg");
    doc.load_string("<level bg='x.png'/>");
    // A given "bg" is taken as it stands, and the index 4 plays no part.
    EXPECT_EQ(GameBoard::backgroundImage(4, doc.document_element()), "x.png");

    eng::LogCapture log;
    Battle battle = start(GameMode::normal);
    // The fixture has no image: the map keeps the configured size.
    EXPECT_TRUE(log.contains("images/maps/fixture_background.jpg"));
    EXPECT_EQ(battle.board->getMapSize().width, 1024.f);
    EXPECT_EQ(battle.board->getMapSize().height, 768.f);
    // Level events address the objects by the battle layer's paths.
    EXPECT_EQ(battle.view->getChildByPath("mainlayer/objects"), battle.view->getObjectsNode());
    EXPECT_EQ(battle.board->getMaxScoreForStartWave(), 100);
}

TEST_F(BoardLevelTest, SkillParametersFile)
{
    // Creating the board is enough to load the skill file; no level has to be started.
    IntrusivePtr<GameBoard> board = GameBoard::create();
    const SkillParams& skills = board->getSkillParams();
    EXPECT_FLOAT_EQ(skills.distance_to_road, 40.f);
    ASSERT_NE(skills.get("paratroopers"), nullptr);
    const auto* para = skills.get("paratroopers");
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(para->counts, (std::vector<unsigned>{3, 4}));
    EXPECT_EQ(para->cooldowns, (std::vector<float>{20.f, 18.f}));
    EXPECT_EQ(para->lifetimes, (std::vector<float>{15.f, 18.f}));
    // Absent attributes: count 1, cooldown and lifetime 0.
    const auto* bomb = skills.get("airbomb");
    ASSERT_NE(bomb, nullptr);
    EXPECT_EQ(bomb->counts, std::vector<unsigned>{1});
    EXPECT_EQ(bomb->lifetimes, std::vector<float>{0.f});
    // A skill that is listed without values is found and has empty lists, while an unknown name
    // gives null. Code reading these must allow for both, and must not take the first count for
    // granted.
    ASSERT_NE(skills.get("empty"), nullptr);
    EXPECT_TRUE(skills.get("empty")->counts.empty());
    EXPECT_EQ(skills.get("unknown"), nullptr);

    SkillParams missing;
    eng::LogCapture log;
    // A file that cannot be read leaves the distance at 0 and the table empty, and is reported in
    // the log.
    missing.load("ini/no_skills.xml");
    EXPECT_EQ(missing.distance_to_road, 0.f);
    EXPECT_TRUE(missing.params.empty());
    EXPECT_TRUE(log.contains("ini/no_skills.xml"));
}

TEST_F(BoardLevelTest, StarterBonusItemsAreGrantedOncePerInstallation)
{
    UserData* user = UserData::shared();
    // The second argument is what get returns while nothing has been stored. The flag reads true
    // as long as the items are still to be granted and false afterwards.
    ASSERT_TRUE(user->get<bool>("bonusitemdefaultgetted", true));
    IntrusivePtr<GameBoard> first = GameBoard::create();
    EXPECT_EQ(user->bonusitem_count(1), 2);
    // Without "initcount" the slot number is the count.
    EXPECT_EQ(user->bonusitem_count(2), 2);
    EXPECT_FALSE(user->get<bool>("bonusitemdefaultgetted", true));
    // The stored flag keeps the second board from granting again; otherwise the count would go
    // from 2 to 4.
    IntrusivePtr<GameBoard> second = GameBoard::create();
    EXPECT_EQ(user->bonusitem_count(1), 2);
}

TEST_F(BoardLevelTest, ClearResetsUnitsRoutesResultAndFlags)
{
    Battle battle = start(GameMode::normal);
    GameBoard& board = *battle.board;
    // Six seconds take the battle past the runner's delay of five, so there is a unit on the board
    // for clear() to remove.
    step(60 * 6);
    ASSERT_FALSE(board.getUnits(0).empty());
    board.clear();
    EXPECT_TRUE(board.getUnits(0).empty());
    EXPECT_TRUE(board.getUnits(1).empty());
    EXPECT_TRUE(board.getCreepsRoutes().empty());
    // -1 stands for no level, since 0 is a valid index.
    EXPECT_EQ(board.getCurrentLevelIndex(), -1);
    // The thresholds go back to 1 and not to 0; the level had set them to 1, 12 and 18.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(board.getStar(i), 1);
    EXPECT_EQ(board.getFinishParams().livesStart, 0);
    EXPECT_EQ(board.getFinishParams().livesLeft, 0);
    // Stars, waves finished and creeps killed are kept.
    EXPECT_EQ(board.getFinishParams().stars, 3);
    EXPECT_FALSE(board.isGameFinished());
    EXPECT_FALSE(board.isFinishedWaves());
}

TEST_F(BoardLevelTest, HeroesStandAroundTheBasePointNearestToARoad)
{
    writeContent("ini/units/hero/hero1.xml",
                 R"(<unit type="testunit" name="hero1" unittype="hero" health="50"/>)");
    // The road runs along y 400. The first base point is 300 away from it and the second only 20,
    // so the second is chosen although it comes later in the file.
    writeContent("ini/maps/map6.xml", R"(<level><normal healths="3"/>
      <routes><route name="0"><main><p x="0" y="400"/><p x="1000" y="400"/></main></route></routes>
      <decorations><base_point x="100" y="700"/><base_point x="300" y="420"/></decorations>
    </level>)");
    setConfig("useHero", "yes");
    // A static member, so it has to be filled before the start and applies to whichever board is
    // started next. Entries count from 0: 0 means hero1.xml and 9 means hero 10.
    GameBoard::heroesOnLevel = {0, 9};
    eng::LogCapture log;
    Battle battle = start(GameMode::normal, 6);
    // Hero 10 has no definition: it is skipped, hero 1 still takes the field.
    ASSERT_EQ(battle.board->getHeroes().size(), 1u);
    Unit* hero = battle.board->getHeroes().front();
    EXPECT_EQ(hero->getType(), UnitType::hero);
    EXPECT_EQ(hero->getGameBoard(), battle.board.ptr());
    // Two heroes are spread on a circle of radius 20 around the base point; the first at angle 0.
    EXPECT_NEAR(hero->getPosition().x, 320.f, 1e-3f);
    EXPECT_NEAR(hero->getPosition().y, 420.f, 1e-3f);
    // Heroes stand on side 1, and the skipped one leaves no gap or empty entry there.
    EXPECT_EQ(battle.board->getUnits(1).size(), 1u);
    EXPECT_TRUE(log.contains("hero [9]"));
}

TEST_F(BoardLevelTest, SuspiciousWaveContentIsReported)
{
    // The wave gives no default health rate, so the first creep ends up with 0 and is reported,
    // while the second brings its own rate of 2 and is not.
    writeContent("ini/maps/map5.xml", R"(<level><normal healths="3"/>
      <waves><wave defaultname="soldier" defaultscore="1" defaultdelay="1"><c/><c healthrate="2"/></wave></waves>
      <waves_hard/>
    </level>)");
    eng::LogCapture log;
    {
        Battle battle = start(GameMode::normal, 5);
        EXPECT_TRUE(log.contains("wave 0 creep 0 [soldier] has health rate 0"));
        EXPECT_FALSE(log.contains("creep 1"));
    }
    eng::Director::getInstance()->reset();
    // Emptied so that the checks below cannot be met by messages from the first battle.
    log.clear();
    // In hard mode the level's own wave section is used. It is present but empty, and that is
    // reported by the section's name.
    start(GameMode::hard, 5);
    EXPECT_TRUE(log.contains("section [waves_hard] holds no wave"));
    EXPECT_TRUE(log.contains("ini/maps/map5.xml"));
}
