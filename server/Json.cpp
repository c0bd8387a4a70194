/*
 * Checks and rewrites JSON texts: player snapshots, bot scripts and recordings. Each text that
 * gets parsed goes through parseChecked, which limits nesting, then parses, then insists on an
 * object at the top. The checks report through a bool and an optional error text, while the merge
 * falls back to the newer snapshot when it cannot parse. Nothing is shared between calls, so they
 * can run on several threads at once.
 */
#include "server/Json.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace arena::json
{

namespace
{

// The iterative parser keeps its own stack on the heap, so nested input does not use up the
// thread's call stack.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;
constexpr size_t kMaxOneShots = 64;

bool parseChecked(std::string_view text, rapidjson::Document& doc, std::string* error)
{
    // Must come before parsing, so that deeply nested text is turned away without building a tree.
    if (!depthWithin(text, kMaxDepth))
    {
        if (error) *error = "nested too deeply";
        return false;
    }
    doc.Parse<kParseFlags>(text.data(), text.size());
    if (doc.HasParseError())
    {
        if (error) *error = "not JSON";
        return false;
    }
    if (!doc.IsObject())
    {
        if (error) *error = "not a JSON object";
        return false;
    }
    return true;
}

// Reads a number without ever failing: a missing key or a value that is not a number gives 0, -5
// gives 0, 2.7 gives 2 and 5000000000 gives 1000000000. The result always lies in 0 to 1000000000.
int64_t readCount(const rapidjson::Value& obj, const char* key)
{
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd()) return 0;
    const rapidjson::Value& v = it->value;
    int64_t n = 0;
    if (v.IsInt64())
        n = v.GetInt64();
    else if (v.IsUint64())
        n = INT64_MAX;
    else if (v.IsDouble() && std::isfinite(v.GetDouble()))
        n = static_cast<int64_t>(std::clamp(v.GetDouble(), -1e15, 1e15));
    return std::clamp<int64_t>(n, 0, 1000000000);
}

// False only when every occurrence of `key` is followed by an empty array.
bool mayHaveEntries(const std::string& text, const char* key)
{
    const size_t n = std::strlen(key);
    // A plain text scan, much cheaper than parsing. "[ ]" after the key counts as empty; anything
    // else, even the key's text used as a value, returns true, which merely costs a parse.
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + n))
    {
        size_t i = at + n;
        auto skip = [&]
        {
            while (i < text.size() &&
                   (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
                ++i;
        };
        skip();
        if (i < text.size() && text[i] == ':') ++i;
        skip();
        if (i >= text.size() || text[i] != '[') return true;
        ++i;
        skip();
        if (i >= text.size() || text[i] != ']') return true;
    }
    return false;
}

} // namespace

// Counts open brackets outside strings, so {"a":[1]} reaches depth 2 and "[[[" inside a string
// adds nothing. Mismatched brackets are not noticed here; the parser refuses them.
bool depthWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        char c = text[i];
        if (inString)
        {
            // Skips the escaped character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > maxDepth) return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// A snapshot may leave out any of the fields read here. Only a bad "state" is refused, and 1.0 is
// bad because it is not an integer; odd counts are clamped instead. The summary is written only on
// success, and both pointers may be null.
bool checkSnapshot(std::string_view text, rules::SnapshotSummary* summary, std::string* error)
{
    rapidjson::Document doc;
    if (!parseChecked(text, doc, error)) return false;
    rules::SnapshotSummary s;
    s.id = readCount(doc, "id");
    auto st = doc.FindMember("state");
    if (st != doc.MemberEnd())
    {
        if (!st->value.IsInt() || st->value.GetInt() < 0 || st->value.GetInt() > 2)
        {
            if (error) *error = "\"state\" is not 0, 1 or 2";
            return false;
        }
        s.state = st->value.GetInt();
    }
    s.health = readCount(doc, "health");
    s.score = readCount(doc, "score");
    if (summary) *summary = s;
    return true;
}

// Carries the one-shot entries of a snapshot over into the one that replaces it, so they are not
// lost. The other fields come from the newer one. When nothing is carried over, the newer text is
// returned byte for byte instead of being written out again.
std::string mergeOneShots(const std::string& older, const std::string& newer)
{
    // Most snapshots carry no one-shot entries: nothing to parse then.
    if (!mayHaveEntries(older, "\"bonusitems\"") && !mayHaveEntries(older, "\"activeskills\"")) return newer;
    rapidjson::Document o;
    rapidjson::Document n;
    if (!parseChecked(older, o, nullptr) || !parseChecked(newer, n, nullptr)) return newer;
    bool changed = false;
    for (const char* key : {"bonusitems", "activeskills"})
    {
        auto from = o.FindMember(key);
        if (from == o.MemberEnd() || !from->value.IsArray() || from->value.Empty()) continue;
        auto to = n.FindMember(key);
        rapidjson::Value merged(rapidjson::kArrayType);
        // Older entries go first and so win when space runs out: 60 older and 10 newer give the 60
        // and the first 4 newer. Each value is deep-copied with n's allocator, because the result
        // must not point into o's memory.
        for (auto& v : from->value.GetArray())
            if (merged.Size() < kMaxOneShots)
                merged.PushBack(rapidjson::Value(v, n.GetAllocator()), n.GetAllocator());
        if (to != n.MemberEnd() && to->value.IsArray())
        {
            for (auto& v : to->value.GetArray())
                if (merged.Size() < kMaxOneShots)
                    merged.PushBack(rapidjson::Value(v, n.GetAllocator()), n.GetAllocator());
            // Assignment in RapidJSON moves: merged is null afterwards, and nothing is copied.
            to->value = merged;
        }
        else if (to == n.MemberEnd())
            n.AddMember(rapidjson::StringRef(key), merged, n.GetAllocator());
        else
            continue;
        changed = true;
    }
    if (!changed) return newer;
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    n.Accept(w);
    return std::string(buf.GetString(), buf.GetSize());
}

// One bad action refuses the whole script. An empty array passes, extra members are allowed, and
// neither the order of the times nor the names of the actions are checked.
bool checkBotScript(std::string_view text, std::string* error)
{
    rapidjson::Document doc;
    if (!parseChecked(text, doc, error)) return false;
    auto actions = doc.FindMember("actions");
    if (actions == doc.MemberEnd() || !actions->value.IsArray())
    {
        if (error) *error = "no \"actions\" array";
        return false;
    }
    for (const auto& a : actions->value.GetArray())
    {
        if (!a.IsObject() || !a.HasMember("action") || !a["action"].IsString() || !a.HasMember("time") ||
            !a["time"].IsNumber())
        {
            if (error) *error = "an action without a string \"action\" and a number \"time\"";
            return false;
        }
    }
    return true;
}

// Builds a bot script from a recording: unusable actions are skipped rather than refused, the rest
// are sorted by time, and top-level members other than "actions" are left out. For example,
// {"action":"upgrade_tower","id":7,"time":-0.5} comes out with "tower_id" 7 and time 0.0. script
// must not be null, though error may be.
bool convertRecording(std::string_view recording, std::string* script, std::string* error)
{
    rapidjson::Document doc;
    if (!parseChecked(recording, doc, error)) return false;
    auto actions = doc.FindMember("actions");
    if (actions == doc.MemberEnd() || !actions->value.IsArray())
    {
        if (error) *error = "no \"actions\" array";
        return false;
    }
    struct Item
    {
        double time;
        size_t order;
        // Points into doc, which must stay alive and unchanged until the script is written.
        const rapidjson::Value* value;
    };
    std::vector<Item> items;
    size_t order = 0;
    for (const auto& a : actions->value.GetArray())
    {
        ++order;
        if (!a.IsObject() || !a.HasMember("action") || !a["action"].IsString()) continue;
        if (!a.HasMember("time") || !a["time"].IsNumber() || !std::isfinite(a["time"].GetDouble())) continue;
        std::string kind = a["action"].GetString();
        static const char* known[] = {"build_tower", "upgrade_tower", "create_hero",
                                      "move_hero",   "skill",         "bonusitem"};
        if (std::find_if(std::begin(known), std::end(known), [&](const char* k) { return kind == k; }) ==
            std::end(known))
            continue;
        if (kind == "build_tower" || kind == "upgrade_tower")
        {
            // A tower action needs an integer id under either name, with "tower_id" preferred.
            // Building also needs the tower's name and an integer place; upgrading does not.
            const rapidjson::Value* id = a.HasMember("tower_id") ? &a["tower_id"]
                                         : a.HasMember("id")     ? &a["id"]
                                                                 : nullptr;
            if (!id || !id->IsInt()) continue;
            if (kind == "build_tower" && (!a.HasMember("tower") || !a["tower"].IsString() ||
                                          !a.HasMember("place_index") || !a["place_index"].IsInt()))
                continue;
        }
        // Negative times become 0, so such actions move to the start of the script.
        items.push_back({std::max(0.0, a["time"].GetDouble()), order, &a});
    }
    if (items.empty())
    {
        if (error) *error = "no usable action";
        return false;
    }
    // Stable, so actions with equal times keep their recorded order, for instance a build followed
    // at once by its upgrade.
    std::stable_sort(items.begin(), items.end(),
                     [](const Item& x, const Item& y) { return x.time < y.time; });

    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("actions");
    w.StartArray();
    for (const Item& item : items)
    {
        w.StartObject();
        for (const auto& m : item.value->GetObject())
        {
            std::string key = m.name.GetString();
            // "id" is renamed for every kind of action, not just for towers.
            if (key == "id") key = "tower_id";
            if (key == "tower_id" && item.value->HasMember("tower_id") &&
                std::string(m.name.GetString()) == "id")
                continue; // both present: the reader's own key wins
            w.Key(key.c_str(), static_cast<rapidjson::SizeType>(key.size()));
            // Writes the clamped time the sort used, not the recorded one. Other values are copied
            // as they stand, nested ones included.
            if (key == "time")
                w.Double(item.time);
            else
                m.value.Accept(w);
        }
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    *script = std::string(buf.GetString(), buf.GetSize());
    return true;
}

} // namespace arena::json
