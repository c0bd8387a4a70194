/*
 * Drops loot where units die and collects it with a picker that walks a road. The award table
 * yields whole-number totals, which decide whether a death drops anything, and fractional weights,
 * which decide what a collected loot grants. dropLoot() lists a loot and puts it on the layer, and
 * createPicker() starts a walk. update() moves the picker and hands unpicked loot in reach to
 * pickLoot(), which draws the award and leaves granting and removal to a later action step. The
 * picker only flags the end of its walk; update() removes it.
 */
#include "TowerDefenseBase/scenes/gamegs/LootDropManager.h"

#include "TowerDefenseBase/game/gameboard.h"
#include "TowerDefenseBase/scenes/gamegs/BoxMenu.h"
#include "TowerDefenseBase/scenes/gamegs/GameInterface.h"
#include "TowerDefenseBase/scenes/gamegs/GameLayer.h"
#include "TowerDefenseBase/support/RouteHelpers.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/ObjectFactory.h"
#include "ml/common.h"
#include "ml/loadxml/xmlLoader.h"

#include "engine/Actions.h"
#include "engine/Clock.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>

// ---- Loot
// ---------------------------------------------------------------------------------------------------

Loot::Pointer Loot::create()
{
    auto loot = make_intrusive<Loot>();
    if (!loot->init()) loot.reset(nullptr);
    return loot;
}

bool Loot::init()
{
    if (!eng::Node::init() || !NodeExt::init()) return false;
    // A missing layout fails the creation here, so dropLoot() gets null and stops before anything
    // joins the list or the layer.
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("Loot: layout [%s] is missing; no loot falls", kLayout);
        return false;
    }
    NodeExt::load(kLayout);
    return true;
}

// ---- LootPicker
// ---------------------------------------------------------------------------------------------

IntrusivePtr<LootPicker> LootPicker::create(GameBoard* board, LootDropManager* manager)
{
    auto picker = make_intrusive<LootPicker>();
    if (!picker->init(board, manager)) picker.reset(nullptr);
    return picker;
}

bool LootPicker::init(GameBoard* board, LootDropManager* manager)
{
    _manager = manager;
    return UnitUnstoppable::init(board, kDirectory, kFile);
}

// The positions are compared as they stand, so both nodes must be placed in the same coordinates,
// as they are on the layer.
bool LootPicker::checkTargetByRadius(const eng::Node* target) const
{
    ENG_ASSERT_MSG(target, "target");
    return checkRadiusByEllipse(getPosition(), target->getPosition(), getRadius());
}

void LootPicker::on_movefinish()
{
    IntrusivePtr<LootPicker> keep(this);
    UnitUnstoppable::on_movefinish();
    if (_manager) _manager->onPickerMoveFinish();
}

// ---- LootDropManager
// ----------------------------------------------------------------------------------------

IntrusivePtr<LootDropManager> LootDropManager::create(GameLayer* layer, GameBoard* board)
{
    auto manager = make_intrusive<LootDropManager>();
    manager->init(layer, board);
    return manager;
}

bool LootDropManager::init(GameLayer* layer, GameBoard* board)
{
    // Plain pointers: the manager keeps neither the layer nor the board alive.
    _layer = layer;
    _board = board;
    // Battles of one moment drop the same loot; the seed moves on with the wall clock (pinned in tests).
    const int level = board ? board->getCurrentLevelIndex() : 0;
    _random.seed(static_cast<uint32_t>(eng::Clock::now()) ^ (static_cast<uint32_t>(level) * 2654435761u));
    loadAwards();
    return true;
}

void LootDropManager::loadAwards()
{
    pugi::xml_document doc;
    std::string error;
    if (!xmlLoader::loadDocument(kAwards, doc, nullptr, &error) || !doc.document_element())
    {
        eng::log("LootDropManager: [%s] cannot be read%s%s; no loot falls", kAwards,
                 error.empty() ? "" : ": ", error.c_str());
        return;
    }
    for (pugi::xml_node row = doc.document_element().first_child(); row; row = row.next_sibling())
    {
        if (row.type() != pugi::node_element) continue;
        const std::string type = row.attribute("type").as_string();
        // A fraction weighs in the draw of the awards (2.5 enters three times); the totals count whole
        // numbers.
        float share = row.attribute("probability").as_float(0.f);
        // Infinity and NaN count as 0, and the clamp keeps the conversion to int in range. A share
        // of 2.5 adds 2 to the total, one of 0.5 adds nothing.
        if (!std::isfinite(share)) share = 0.f;
        const int weight = static_cast<int>(std::clamp(share, -1e6f, 1e6f));
        if (type == "none")
        {
            _noneWeight = weight;
            _totalWeight += weight;
            continue;
        }
        IntrusivePtr<Award> award = Factory::shared()->build<Award>(type);
        if (!award)
        {
            // Its weight stays out of the total as well: the other rows keep their shares.
            eng::log("LootDropManager: [%s] row <%s> has the unknown award type [%s]; it is skipped", kAwards,
                     row.name(), type.c_str());
            continue;
        }
        award->load(row);
        // The two lists run in parallel: weight i belongs to award i, so they must grow together.
        _awards.push_back(award);
        _weights.push_back(share);
        _totalWeight += weight;
    }
    if (!canDrop())
        eng::log(
            "LootDropManager: [%s] has no award with a positive weight, or a total weight of 0 or less; no "
            "loot falls",
            kAwards);
}

// dropLoot() takes a remainder by the total, so it must be positive, and a table of "none" alone
// has nothing to grant. A single award of 0.5 fails too: it could be drawn, but its whole-number
// weight is 0.
bool LootDropManager::canDrop() const
{
    if (_totalWeight <= 0) return false;
    return std::any_of(_weights.begin(), _weights.end(), [](float weight) { return weight > 0.f; });
}

uint32_t LootDropManager::draw()
{
    return static_cast<uint32_t>(_random() & 0x7fffffffu);
}

IntrusivePtr<Award> LootDropManager::generateAward()
{
    // Award i is entered once for every whole j below its weight: 2.5 gives three entries, 0 none.
    std::vector<size_t> entries;
    for (size_t i = 0; i < _awards.size(); ++i)
    {
        const float weight = _weights[i];
        if (!(weight > 0.f)) continue;
        // The stored weight is not clamped by loadAwards(), so the cap here bounds the list.
        // Weights 2.5 and 1 give the entries 0, 0, 0, 1; a draw of 7 takes entry 3, which is award
        // 1.
        const auto count = static_cast<size_t>(std::ceil(std::min(weight, 1e6f)));
        entries.insert(entries.end(), count, i);
    }
    if (entries.empty()) return nullptr;
    return _awards[entries[draw() % entries.size()]];
}

void LootDropManager::dropLoot(Unit* unit)
{
    if (!unit || !canDrop()) return;
    IntrusivePtr<Unit> keep(unit);
    const int shown = UserData::shared()->get<int>(UserDataKey::tutorialLootDrop, 0);
    const int r = static_cast<int>(draw() % static_cast<uint32_t>(_totalWeight));
    // Until the loot tutorial has been shown every death drops a loot.
    if (r <= _noneWeight && shown >= 1) return;

    Loot::Pointer loot = Loot::create();
    if (!loot) return;
    // The number is the current list size, so names can recur: with loot0 and loot1 held and loot0
    // removed, the next is loot1 again. Removal therefore compares pointers.
    loot->setName("loot" + toStr(static_cast<int>(_lootObjects.size())));
    loot->setPosition(unit->getPosition());
    addLootObject(loot.ptr());
    loot->runEvent("drop");
    if (_layer) _layer->services().dispatchTutorial("lootdrop");
}

void LootDropManager::addLootObject(eng::Node* node)
{
    _lootObjects.emplace_back(node);
    if (_layer) _layer->addObject(node, 0);
}

void LootDropManager::removeLootObject(eng::Node* node)
{
    auto it = std::find_if(_lootObjects.begin(), _lootObjects.end(),
                           [node](const IntrusivePtr<eng::Node>& held) { return held.ptr() == node; });
    ENG_ASSERT_MSG(it != _lootObjects.end(), "iter != _lootObjects.end()");
    // The list may hold the last reference, and the layer still needs the node after the erase.
    IntrusivePtr<eng::Node> keep(node);
    _lootObjects.erase(it);
    if (_layer) _layer->removeObject(node);
}

void LootDropManager::update(float dt)
{
    if (!_picker) return;
    IntrusivePtr<LootDropManager> keep(this);
    IntrusivePtr<LootPicker> picker = _picker;
    picker->update(dt);
    // A copy: picking moves loot to the interface, and its finish step changes the list.
    const std::vector<IntrusivePtr<eng::Node>> objects = _lootObjects;
    for (const auto& object : objects)
    {
        auto* loot = dynamic_cast<Loot*>(object.ptr());
        // Nodes other than Loot may be listed and are passed over. A picked loot stays listed
        // until its finishing step and must not be granted twice.
        if (!loot || loot->getPicked()) continue;
        if (picker->checkTargetByRadius(loot))
        {
            pickLoot(Loot::Pointer(loot));
            loot->setPicked(true);
        }
    }
    // Removal waits for the loop to end, so loot reached on the last step of the walk is still
    // collected. The comparison spares a picker that replaced this one during the step.
    if (_pickerFinished && _picker == picker)
    {
        if (_layer) _layer->removeObject(picker.ptr());
        _picker = nullptr;
    }
}

// The result names the loot's child to show and, after "fly_", the action to run: bonus index 2
// gives "bonus_2" and "fly_bonus_2". An empty name keeps the plain icon and skips the flight.
std::string LootDropManager::itemName(const Award* award)
{
    if (!award) return std::string();
    switch (award->type())
    {
    case Award::score:
        return static_cast<const AwardScore*>(award)->getScoreName();
    case Award::bonus:
        return "bonus_" + toStr(static_cast<const AwardBonus*>(award)->getBonusIndex());
    default:
        return std::string();
    }
}

void LootDropManager::pickLoot(Loot::Pointer loot)
{
    if (!loot) return;
    // The award is drawn at pick-up, not at the drop; when it is null the loot is still removed.
    IntrusivePtr<Award> award = generateAward();
    const std::string item = itemName(award.ptr());

    eng::Node* icon = loot->getChildByName("icon");
    ENG_ASSERT_MSG(icon, "lootIcon");
    eng::Node* shown = item.empty() ? nullptr : loot->getChildByName(item);
    if (shown)
    {
        icon->setVisible(false);
        shown->setVisible(true);
    }

    IntrusivePtr<LootDropManager> manager(this);
    GameInterface* ui = _layer ? _layer->getInterface() : nullptr;
    IntrusivePtr<GameInterface> heldUi(ui);
    // The counted pointers keep manager, award, loot and interface alive until the action fires.
    // The award is granted before the box menu refreshes its counts. removeLootObject() clears the
    // list and the layer; removeFromParent() then detaches a loot that has moved to the interface.
    auto finish = [manager, award, loot, heldUi]()
    {
        if (award)
        {
            award->get();
            UserData::shared()->save();
        }
        if (heldUi && heldUi->getBoxMenu()) heldUi->getBoxMenu()->displayCountItems();
        manager->removeLootObject(loot.ptr());
        loot->removeFromParent();
    };

    eng::Action* fly = item.empty() ? nullptr : loot->getAction("fly_" + item);
    if (fly && ui && loot->getParent())
    {
        // The position must be converted while the loot still has its old parent; going through
        // world space keeps it at the same spot on screen.
        const eng::Vec2 world = loot->getParent()->convertToWorldSpace(loot->getPosition());
        const eng::Vec2 point = ui->convertToNodeSpace(world);
        loot->removeFromParentAndCleanup(false);
        ui->addChild(loot.ptr());
        loot->setPosition(point);
        auto* flight = dynamic_cast<eng::FiniteTimeAction*>(fly->clone());
        if (flight)
        {
            loot->runAction(eng::Sequence::create(flight, eng::CallFunc::create(finish)));
            return;
        }
    }
    // Without a flight the award is granted on the next action step, in place.
    loot->runAction(eng::CallFunc::create(finish));
}

void LootDropManager::onPickerMoveFinish()
{
    _pickerFinished = true;
}

bool LootDropManager::createPicker(const eng::Vec2& point)
{
    if (!_board) return false;
    float distance = kPickerRouteDistance;
    const TripleRoute route = getRoute(_board->getCreepsRoutes(), point, distance, true);
    if (route.main.empty()) return false;
    // The road is walked backwards: points A, B, C become C, B, A and the picker starts at C. The
    // empty check above makes front() valid.
    std::vector<eng::Vec2> lane(route.main.rbegin(), route.main.rend());

    // Made before the old picker is touched, so a failure leaves that one walking.
    IntrusivePtr<LootPicker> picker = LootPicker::create(_board, this);
    if (!picker)
    {
        eng::log("LootDropManager: the picker [%s%s] cannot be made", LootPicker::kDirectory,
                 LootPicker::kFile);
        return false;
    }
    // A picker still walking gives way to the new one; its node leaves the map with it.
    if (_picker && _layer) _layer->removeObject(_picker.ptr());
    _picker = picker;
    if (_layer) _layer->addObject(picker.ptr(), 0);
    picker->setPosition(lane.front());
    picker->moveByRoute(lane);
    // A flag left by an earlier picker would make update() remove the new one after its first
    // step.
    _pickerFinished = false;
    return true;
}
