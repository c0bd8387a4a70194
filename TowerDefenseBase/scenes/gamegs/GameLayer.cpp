#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"

#include "TowerDefenseBase/game/unit/Unit.h"
#include "TowerDefenseBase/scenes/gamegs/TowerPlace.h"
#include "TowerDefenseBase/support/UserData.h"
#include "engine/Action.h"
#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kGameSceneFolder = "ini/gamescene";
constexpr const char* kGameParamsFile = "ini/gameparams.xml";
constexpr const char* kUserGiftsFile = "ini/usersgift.xml";
// The delayed start of a wave (board without wave icons); one at a time.
constexpr int kStartWaveActionTag = 0x57415645;
constexpr float kObjectHitDistance = 50.f;

bool loadDocument(pugi::xml_document& doc, const std::string& path)
{
    auto* files = eng::FileUtils::getInstance();
    if (!files->isFileExist(path))
        return false;
    const std::string text = files->getStringFromFile(path);
    return doc.load_buffer(text.data(), text.size()) && doc.document_element();
}

void setTimeScale(float scale)
{
    eng::Director::getInstance()->getScheduler()->setTimeScale(scale);
}

float fastModeScale()
{
    const float rate = Config::shared()->get<float>("speedRate");
    return rate > 0.f ? rate : 2.f;
}

} // namespace

// ---- Decoration ---------------------------------------------------------------------------------------------

IntrusivePtr<Decoration> Decoration::create()
{
    auto decoration = make_intrusive<Decoration>();
    return decoration->init() ? decoration : nullptr;
}

// ---- GameLayer ----------------------------------------------------------------------------------------------

IntrusivePtr<GameLayer> GameLayer::create(GameScene* scene, GameBoard* board)
{
    auto layer = make_intrusive<GameLayer>();
    return layer->init(scene, board) ? layer : nullptr;
}

GameLayer::GameLayer() = default;

GameLayer::~GameLayer()
{
    if (_board)
    {
        _board->clear();
        if (_board->getGameLayer() == this)
            _board->setLayer(nullptr);
    }
    setTimeScale(1.f);
}

bool GameLayer::init(GameScene* scene, GameBoard* board)
{
    if (!LayerExt::init())
        return false;
    _scene = scene;
    _board = board;

    eng::Size mapSize = Config::shared()->get<eng::Size>("levelMapSize");
    if (mapSize.width <= 0.f || mapSize.height <= 0.f)
        mapSize = eng::Director::getInstance()->getWinSize();

    _scroller = eng::Layer::create();
    _scroller->setName("mainlayer");
    _scroller->setContentSize(mapSize);
    _scroller->setAnchorPoint(eng::Vec2(0.f, 0.f));
    addChild(_scroller);

    _objects = eng::Node::create();
    _objects->setName("objects");
    _scroller->addChild(_objects, 1);
    setName("gamelayer");

    UserData::shared()->write<int>(UserDataKey::lastGameResult, 0);

    const std::string layout = std::string(kGameSceneFolder) + "/gamelayer.xml";
    if (eng::FileUtils::getInstance()->isFileExist(layout))
    {
        xmlLoader::DirectoryBooking booking(this);
        xmlLoader::load(this, layout);
    }
    runEvent("oncreate");

    pugi::xml_document gifts;
    if (loadDocument(gifts, kUserGiftsFile))
    {
        const pugi::xml_node levels = gifts.document_element().first_child().child("levels");
        for (const auto& gift : levels.children())
            if (gift.type() == pugi::node_element)
                _userGifts.emplace_back(gift.attribute("level").as_int(0), gift.attribute("wave").as_int(0));
    }
    return true;
}

std::string GameLayer::backgroundImage(int levelIndex, const pugi::xml_node& root)
{
    std::string image = root.attribute("bg").as_string("");
    if (image.empty())
        image = "images/maps/map" + toStr(levelIndex + 1) + ".jpg";
    return image;
}

void GameLayer::loadLevel(int levelIndex, const pugi::xml_node& root)
{
    const std::string image = backgroundImage(levelIndex, root);
    if (eng::FileUtils::getInstance()->isFileExist(image))
        _background = eng::Sprite::create(image);
    if (_background)
    {
        _background->setAnchorPoint(eng::Vec2(0.f, 0.f));
        _scroller->addChild(_background, -1);
        _background->setLocalZOrder(-99999);
        _scroller->setContentSize(_background->getContentSize());
    }
    else
        eng::log("GameLayer: background [%s] not found; the map keeps the size [%.0fx%.0f]", image.c_str(),
                 _scroller->getContentSize().width, _scroller->getContentSize().height);

    for (const auto& element : root.child("decorations").children())
    {
        if (element.type() != pugi::node_element)
            continue;
        IntrusivePtr<Decoration> decoration = createDecoration(element);
        if (!decoration)
            continue;
        const int z = decoration->getLocalZOrder();
        addObject(decoration, z);
    }

    loadGameParams();
    if (_board)
        _board->startGame();
}

IntrusivePtr<Decoration> GameLayer::createDecoration(const pugi::xml_node& element)
{
    IntrusivePtr<Decoration> decoration = Decoration::create();
    if (!decoration)
        return nullptr;
    const std::string name = element.name();
    const std::string path = "ini/maps/animations/" + name + ".xml";
    if (eng::FileUtils::getInstance()->isFileExist(path))
        xmlLoader::load(decoration, path);
    else
        eng::log("GameLayer: decoration [%s]: animation [%s] not found; an empty decoration is placed", name.c_str(),
                 path.c_str());
    const eng::Vec2 position(element.attribute("x").as_float(0.f), element.attribute("y").as_float(0.f));
    const float z = element.attribute("z").as_float(0.f);
    decoration->setName(name);
    decoration->setPosition(position);
    decoration->setBasePosition(position);
    decoration->setLocalZOrder(z != 0.f ? static_cast<int>(z) : static_cast<int>(-position.y));
    const std::string action = element.attribute("action").as_string("");
    decoration->setActionText(action);
    if (!action.empty())
    {
        if (IntrusivePtr<eng::Action> built = xmlLoader::load_action(action))
            decoration->runAction(built);
        else
            eng::log("GameLayer: decoration [%s]: action [%s] builds nothing", name.c_str(), action.c_str());
    }
    return decoration;
}

void GameLayer::loadGameParams()
{
    pugi::xml_document doc;
    if (!loadDocument(doc, kGameParamsFile))
        return;
    for (const auto& entry : doc.document_element().children())
        if (std::string(entry.attribute("name").as_string("")) == "max_score_for_start_wave")
            _maxScoreForStartWave = entry.attribute("value").as_int(0);
}

void GameLayer::startGame()
{
    scheduleBoardUpdate();
    AudioEngine::shared()->playEffect(kSoundGameStart);
}

void GameLayer::scheduleBoardUpdate()
{
    if (_updateScheduled)
        return;
    scheduleUpdate();
    _updateScheduled = true;
}

void GameLayer::unscheduleBoardUpdate()
{
    if (!_updateScheduled)
        return;
    unscheduleUpdate();
    _updateScheduled = false;
}

void GameLayer::update(float dt)
{
    if (_board)
        _board->update(dt);
}

void GameLayer::clear()
{
    if (_background)
    {
        _background->removeFromParent();
        _background = nullptr;
    }
    if (_objects)
        _objects->removeAllChildrenWithCleanup(true);
    _towerPlaces.clear();
    _selectedPlace = nullptr;
    _selectedUnit = nullptr;
    _selectedHero = nullptr;
    unscheduleBoardUpdate();
    stopActionByTag(kStartWaveActionTag);
    removeAllChildrenWithCleanup(true);
}

void GameLayer::onEnter()
{
    LayerExt::onEnter();
    if (_fastMode)
        setTimeScale(fastModeScale());
    const bool started = _board && _board->isGameStarted();
    AudioEngine::shared()->playMusic(started ? kMusicGameBattle : kMusicGamePeace, true);
    AudioEngine::shared()->resumeAllEffects();
    for (Decoration* decoration : getDecorations(std::string()))
        if (eng::Node* fire = decoration->getChildByName("fire"))
            fire->setVisible(true);
}

void GameLayer::onExit()
{
    for (Decoration* decoration : getDecorations(std::string()))
        if (eng::Node* fire = decoration->getChildByName("fire"))
            fire->setVisible(false);
    setTimeScale(1.f);
    LayerExt::onExit();
}

// ---- Tower places -------------------------------------------------------------------------------------------

TowerPlace* GameLayer::addTowerPlace(const TowerPlaseDef& def)
{
    if (getTowerPlaceIndex(def.position) != -1)
        return nullptr;
    IntrusivePtr<TowerPlace> place = TowerPlace::create(def);
    if (!place)
        return nullptr;
    const int index = static_cast<int>(_towerPlaces.size());
    place->setName("towerplace" + toStr(index));
    place->setIndex(index);
    _towerPlaces.push_back(place);
    addObject(place);
    return place;
}

int GameLayer::getTowerPlaceIndex(const eng::Vec2& point) const
{
    int best = -1;
    float bestDistance = std::numeric_limits<float>::max();
    for (size_t i = 0; i < _towerPlaces.size(); ++i)
    {
        float distance = 0.f;
        if (_towerPlaces[i]->checkClick(point, distance) && distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

TowerPlace* GameLayer::getTowerPlaceInLocation(const eng::Vec2& point) const
{
    const int index = getTowerPlaceIndex(point);
    return index < 0 ? nullptr : _towerPlaces[static_cast<size_t>(index)].ptr();
}

TowerPlace* GameLayer::getTowerPlace(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= _towerPlaces.size())
        return nullptr;
    return _towerPlaces[static_cast<size_t>(index)];
}

TowerPlace* GameLayer::getTowerPlace(const std::string& name) const
{
    for (const auto& place : _towerPlaces)
        if (place->getName() == name)
            return place;
    return nullptr;
}

void GameLayer::eraseTowerPlace(TowerPlace* place)
{
    if (!place)
        return;
    IntrusivePtr<TowerPlace> keep(place);
    removeObject(place);
    auto it = std::find(_towerPlaces.begin(), _towerPlaces.end(), place);
    if (it != _towerPlaces.end())
        _towerPlaces.erase(it);
    _selectedPlace = nullptr;
}

void GameLayer::setSelectedTowerPlaces(TowerPlace* place)
{
    _selectedPlace = place;
}

void GameLayer::resetSelectedPlace()
{
    _selectedPlace = nullptr;
}

void GameLayer::markTowerPlaceOnLocation(const eng::Vec2& point)
{
    IntrusivePtr<TowerPlace> previous = _selectedPlace;
    IntrusivePtr<TowerPlace> next = getTowerPlaceInLocation(point);
    // A second tap on the same place, or a tap beside every place, closes the selection.
    if ((!next && previous) || (next && next == previous))
        _selectedPlace = nullptr;
    else
        _selectedPlace = next;
    if (previous)
        previous->unselected();
    if (_selectedPlace)
        _selectedPlace->selected();
}

void GameLayer::excludeTower(const std::string& name)
{
    if (std::find(_excludedTowers.begin(), _excludedTowers.end(), name) == _excludedTowers.end())
        _excludedTowers.push_back(name);
}

// ---- Objects ------------------------------------------------------------------------------------------------

void GameLayer::addObject(eng::Node* node)
{
    if (node)
        addObject(node, -static_cast<int>(node->getPosition().y));
}

void GameLayer::addObject(eng::Node* node, int z)
{
    if (!node || !_objects)
        return;
    if (node->getParent())
        node->removeFromParentAndCleanup(false);
    _objects->addChild(node, z);
}

void GameLayer::removeObject(eng::Node* node)
{
    if (node && node->getParent())
        node->removeFromParentAndCleanup(true);
}

std::vector<Decoration*> GameLayer::getDecorations(const std::string& name) const
{
    std::vector<Decoration*> result;
    if (!_objects)
        return result;
    for (eng::Node* child : _objects->getChildren())
        if (auto* decoration = dynamic_cast<Decoration*>(child))
            if (name.empty() || decoration->getName() == name)
                result.push_back(decoration);
    return result;
}

Unit* GameLayer::getObjectInLocation(const eng::Vec2& point) const
{
    if (!_objects)
        return nullptr;
    Unit* best = nullptr;
    float bestDistance = kObjectHitDistance;
    for (eng::Node* child : _objects->getChildren())
    {
        auto* unit = dynamic_cast<Unit*>(child);
        if (!unit)
            continue;
        const float distance = unit->getPosition().distance(point);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = unit;
        }
    }
    if (best && best->getType() == UnitType::hero)
        return nullptr;
    return best;
}

void GameLayer::createEffect(Unit* attacker, Unit* target, const std::string& effect)
{
    (void)attacker;
    (void)target;
    (void)effect;
}

// ---- Board notifications ------------------------------------------------------------------------------------

void GameLayer::dispatchTutorial(const std::string& event)
{
    (void)event;
}

void GameLayer::onCreateUnit(Unit* unit)
{
    if (!unit || !_board)
        return;
    if (unit->getType() == UnitType::tower)
        dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_buildtower");
}

void GameLayer::onDeathUnit(Unit* unit)
{
    if (unit && unit->getType() == UnitType::hero && unit == _selectedHero.ptr())
        _selectedHero = nullptr;
}

void GameLayer::onDeathCanceled(Unit* unit)
{
    (void)unit;
}

void GameLayer::onFirstWave()
{
    if (!_board)
        return;
    const std::string level = "level" + toStr(_board->getCurrentLevelIndex());
    dispatchTutorial(level + "_enter");
    if (!_board->getHeroes().empty())
        dispatchTutorial(level + "_hero");
}

void GameLayer::onStartWave(const WaveInfo& wave)
{
    if (_board)
        dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_startwave" + toStr(wave.index));
}

void GameLayer::onWaveFinished() {}

void GameLayer::startWaveAfter(const WaveInfo& wave, float delay)
{
    if (wave.index == 0)
        runEvent("deferred_starwave");
    stopActionByTag(kStartWaveActionTag);
    eng::Action* action = eng::Sequence::create(eng::DelayTime::create(std::max(0.f, delay)),
                                                eng::CallFunc::create([this]() { startWave(nullptr, 0.f, 0.f); }));
    action->setTag(kStartWaveActionTag);
    runAction(action);
}

int GameLayer::earlyStartBonus(float elapsed, float total) const
{
    if (!(total > 0.001f))
        return 0;
    const float k = 1.f - std::clamp(elapsed / total, 0.f, 1.f);
    return static_cast<int>(static_cast<float>(_maxScoreForStartWave) * k);
}

void GameLayer::startWave(eng::Node* icon, float elapsed, float total)
{
    IntrusivePtr<GameLayer> keep(this);
    // Whatever started the wave, a delayed start still pending would skip the next wave's countdown.
    stopActionByTag(kStartWaveActionTag);
    const int bonus = earlyStartBonus(elapsed, total);
    if (bonus > 0 && icon && _board)
    {
        _board->addLevelScore(bonus);
        createAddMoneyNodeForWave(bonus, icon->getPosition());
    }
    if (_board)
        _board->resumeWaves();
    AudioEngine::shared()->playMusic(kMusicGameBattle, true);
    if (_board)
        dispatchTutorial("level" + toStr(_board->getCurrentLevelIndex()) + "_startwave");
    _waveStartedByPlayer = true;
    runEvent("start_wave");
}

void GameLayer::createAddMoneyNodeForWave(int amount, const eng::Vec2& point)
{
    (void)amount;
    (void)point;
}

void GameLayer::onLevelFinished(const FinishLevelParams& params)
{
    (void)params;
}

void GameLayer::onFinishGame(const FinishLevelParams& params)
{
    IntrusivePtr<GameLayer> keep(this);
    const FinishLevelParams result = params;
    eng::Action* action = eng::Sequence::create(
        eng::DelayTime::create(0.1f), eng::CallFunc::create([this, result]() { openStatisticWindow(result); }));
    runAction(action);

    const bool victory = params.livesLeft > 0;
    AudioEngine::shared()->playEffect(victory ? kSoundGameFinishSuccess : kSoundGameFinishFailed);
    UserData* user = UserData::shared();
    user->write<int>(UserDataKey::lastGameResult, victory ? 2 : 1);
    if (victory)
        user->write<int>(UserDataKey::gameWinCounter, user->get<int>(UserDataKey::gameWinCounter, 0) + 1);
}

void GameLayer::openStatisticWindow(const FinishLevelParams& params)
{
    unscheduleBoardUpdate();
    AudioEngine::shared()->stopMusic();
    AudioEngine::shared()->playMusic(params.livesLeft > 0 ? kMusicVictory : kMusicDefeat, false);
}

void GameLayer::createPopup()
{
    // The second-chance window needs the popup window of the battle screen; without it the offer is
    // skipped and the next check ends the battle as lost.
    eng::log("GameLayer: no popup window for the second-chance offer; the battle ends");
}

void GameLayer::setFastMode(bool on)
{
    _fastMode = on;
    setTimeScale(on ? fastModeScale() : 1.f);
}
