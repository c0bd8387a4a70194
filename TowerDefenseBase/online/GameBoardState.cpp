/*
 * Turns a board's state into compact JSON text and back. Writing builds a RapidJsonNode tree field
 * by field and prints it. Reading goes from text to node to fields: single numbers are bounded in
 * parse, while the lists pass through readList, which runs a small reader per element and gathers
 * refusals in one Skipped, logged at the end. A key or limit changed on one side must be changed
 * on the other. The snapshot counter is shared by every state in the process.
 */
#include "TowerDefenseBase/online/GameBoardState.h"

#include "TowerDefenseBase/online/NetworkInput.h"
#include "engine/Diagnostics.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{

// The id that the next incID hands out. It is a plain variable without a lock, and it wraps to 0
// after the largest unsigned value.
unsigned counter = 0;

// Tests for finite first because std::clamp lets NaN through unchanged. Any non-finite input
// becomes 0, not the nearest bound: with the range 0 to 1000, a rate of 5000 gives 1000, but
// infinity gives 0.
float finite(float v, float lo, float hi)
{
    return std::isfinite(v) ? std::clamp(v, lo, hi) : 0.0f;
}

// What a parse skipped, for its one log line.
struct Skipped
{
    // Keyed by the full phrase, so equal refusals add up. Three bad names and one surplus entry
    // are logged as "3 creeps (bad name), 1 creeps (past the limit)".
    std::map<std::string, int> counts;
    void add(const char* what, const char* why) { ++counts[std::string(what) + " (" + why + ")"]; }
    void log(unsigned id) const
    {
        if (counts.empty()) return;
        std::string text;
        for (const auto& [what, n] : counts)
            text += (text.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        eng::log("Online: snapshot %u: skipped %s", id, text.c_str());
    }
};

// The read function fills the item and returns nullptr, or returns the reason for refusing it. A
// key that is absent or holds something other than an array leaves the output list empty and
// counts nothing as skipped.
template <class T, class Read>
void readList(const RapidJsonNode& node, const char* key, size_t limit, std::vector<T>& out, Skipped& skipped,
              const char* what, Read read)
{
    RapidJsonNode list = node.node(std::string(key));
    if (!list.isArray()) return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        RapidJsonNode e = list.node(i);
        if (!e) continue; // null elements are skipped by design
        // The limit counts accepted entries, not elements looked at. With a limit of 64, ten bad
        // towers followed by 70 good ones give 64 kept, 10 refused for their own reason and 6 past
        // the limit. The loop runs on after that only to get the count right.
        if (out.size() >= limit)
        {
            skipped.add(what, "past the limit");
            continue;
        }
        if (!e.isObject())
        {
            skipped.add(what, "not an object");
            continue;
        }
        // A new item for each element, so fields filled before a refusal can't leak into the next
        // entry.
        T item;
        if (const char* why = read(e, item))
            skipped.add(what, why);
        else
            out.push_back(std::move(item));
    }
}

const char* readItem(const RapidJsonNode& e, GameBoardState::UnitItem& item)
{
    item.name = e.get<std::string>("name");
    if (!network::isName(item.name)) return "bad name";
    auto pos = network::parsePoint(e.get<std::string>("pos"));
    if (!pos) return "bad position";
    item.position = *pos;
    return nullptr;
}

} // namespace

void GameBoardState::incID()
{
    // Takes the value before the increment, so the first snapshot after a start or a reset has id
    // 0.
    id = counter++;
}

void GameBoardState::resetCounter()
{
    counter = 0;
}

void GameBoardState::write(std::string& out) const
{
    RapidJsonNode root;
    root.append_node("id").set<unsigned>(id);
    root.append_node("sessionid").set<int>(sessionId);
    root.append_node("health").set<unsigned>(health);
    root.append_node("state").set<int>(state);
    // Score and gears are unsigned here but travel as int. Capping them at kMaxCount, which fits
    // an int, keeps the cast from turning a huge value negative.
    root.append_node("score").set<int>(static_cast<int>(std::min(score, kMaxCount)));
    root.append_node("gears").set<int>(static_cast<int>(std::min(gears, kMaxCount)));
    RapidJsonNode list = root.append_array("creeps");
    for (const Creep& c : creeps)
    {
        RapidJsonNode e = list.push_back();
        e.append_node("name").set<std::string>(c.name);
        e.append_node("id").set<unsigned>(c.id);
        e.append_node("health").set<float>(c.health);
        e.append_node("rate").set<float>(c.rate);
        e.append_node("rst").set<int>(c.routeSubType);
        e.append_node("routeindex").set<unsigned>(c.routeIndex);
        e.append_node("routesegment").set<unsigned>(c.routeSegment);
        e.append_node("routesegmentpersent").set<float>(c.routeSegmentPercent);
    }
    list = root.append_array("towers");
    for (const Tower& t : towers)
    {
        RapidJsonNode e = list.push_back();
        e.append_node("id").set<unsigned>(t.id);
        e.append_node("name").set<std::string>(t.name);
        e.append_node("pos").set<std::string>(network::writePoint(t.position));
        e.append_node("level").set<unsigned>(t.level);
    }
    list = root.append_array("heroes");
    for (const Hero& h : heroes)
    {
        RapidJsonNode e = list.push_back();
        e.append_node("id").set<unsigned>(h.id);
        e.append_node("name").set<std::string>(h.name);
        e.append_node("pos").set<std::string>(network::writePoint(h.position));
        e.append_node("state").set<int>(h.state);
        e.append_node("health").set<float>(h.health);
        e.append_node("level").set<unsigned>(h.level);
        // The key is left out for a hero without skills. Otherwise the levels are joined with
        // commas, 1, 2 and 0 giving "1,2,0", the form that parseSkills reads.
        if (!h.skills.empty())
        {
            std::string skills;
            for (unsigned s : h.skills)
                skills += (skills.empty() ? "" : ",") + std::to_string(s);
            e.append_node("skills").set<std::string>(skills);
        }
    }
    // Both lists have the same element shape, so one loop writes them. It goes through pointers to
    // avoid copying the vectors.
    for (const auto& [key, items] :
         {std::pair<const char*, const std::vector<UnitItem>*>{"bonusitems", &bonusItems},
          {"activeskills", &activeSkills}})
    {
        list = root.append_array(key);
        for (const UnitItem& u : *items)
        {
            RapidJsonNode e = list.push_back();
            e.append_node("name").set<std::string>(u.name);
            e.append_node("pos").set<std::string>(network::writePoint(u.position));
        }
    }
    root.toString(out);
}

std::string GameBoardState::write() const
{
    std::string out;
    write(out);
    return out;
}

bool GameBoardState::parse(const std::string& text)
{
    return parse(RapidJsonNode(text));
}

bool GameBoardState::parse(const RapidJsonNode& node)
{
    *this = GameBoardState();
    id = node.get<unsigned>("id");
    sessionId = node.get<int>("sessionid");
    health = std::min(node.get<unsigned>("health"), kMaxCount);
    score = std::min(node.get<unsigned>("score"), kMaxCount);
    gears = std::min(node.get<unsigned>("gears"), kMaxCount);
    state = node.get<int>("state");
    // An unknown state is read as running, so a stray number can't pass for a win or a loss.
    if (state < 0 || state > 2) state = 0;
    // Stands after the single fields so that they are assigned even for a refused node. Past this
    // point the result is true, however many entries get skipped.
    if (!node.isObject()) return false;

    Skipped skipped;
    readList(node, "creeps", kMaxCreeps, creeps, skipped, "creeps",
             [](const RapidJsonNode& e, Creep& c) -> const char*
             {
                 c.name = e.get<std::string>("name");
                 if (!network::isName(c.name)) return "bad name";
                 c.id = e.get<unsigned>("id");
                 c.health = finite(e.get<float>("health"), 0.0f, 1e9f);
                 c.rate = finite(e.get<float>("rate"), 0.0f, 1000.0f);
                 c.routeSubType = network::routeSubType(e.get<int>("rst"));
                 // These bounds only keep the numbers within reason. Whether such a route and
                 // segment exist on the map isn't checked here.
                 c.routeIndex = std::min(e.get<unsigned>("routeindex"), 1000u);
                 c.routeSegment = std::min(e.get<unsigned>("routesegment"), 100000u);
                 c.routeSegmentPercent = finite(e.get<float>("routesegmentpersent"), 0.0f, 1.0f);
                 return nullptr;
             });
    readList(node, "towers", kMaxTowers, towers, skipped, "towers",
             [](const RapidJsonNode& e, Tower& t) -> const char*
             {
                 // Name and position decide whether a tower is kept. The numbers after them are
                 // cut to range and never cause a refusal.
                 t.name = e.get<std::string>("name");
                 if (!network::isName(t.name)) return "bad name";
                 auto pos = network::parsePoint(e.get<std::string>("pos"));
                 if (!pos) return "bad position";
                 t.position = *pos;
                 t.id = e.get<unsigned>("id");
                 t.level = std::min(e.get<unsigned>("level"), 100u);
                 return nullptr;
             });
    readList(node, "heroes", kMaxHeroes, heroes, skipped, "heroes",
             [](const RapidJsonNode& e, Hero& h) -> const char*
             {
                 h.name = e.get<std::string>("name");
                 if (!network::isName(h.name)) return "bad name";
                 auto pos = network::parsePoint(e.get<std::string>("pos"));
                 if (!pos) return "bad position";
                 h.position = *pos;
                 h.id = e.get<unsigned>("id");
                 h.state = e.get<int>("state");
                 // Unlike the board's state, an unknown hero state falls back to 2, so it reads
                 // neither as dead nor as walking.
                 if (h.state < 0 || h.state > 2) h.state = 2;
                 h.health = finite(e.get<float>("health"), 0.0f, 1e9f);
                 h.level = std::min(e.get<unsigned>("level"), 100u);
                 // Malformed skill text yields an empty list, and the hero itself is still kept.
                 h.skills = network::parseSkills(e.get<std::string>("skills"));
                 return nullptr;
             });
    readList(node, "bonusitems", kMaxItems, bonusItems, skipped, "bonus items", readItem);
    readList(node, "activeskills", kMaxItems, activeSkills, skipped, "active skills", readItem);
    skipped.log(id);
    return true;
}
