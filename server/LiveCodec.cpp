/*
 * Turns a live game into compact JSON and back. encodeLive writes the game's own fields, then a
 * two-element "sides" array, and decodeLive reads the same keys into a GameLive the caller
 * supplies. One macro list names the integer fields of a side and drives both directions, so they
 * cannot drift apart. Snapshot texts and newResults are left out; a caller that needs the texts
 * has to keep and restore them itself.
 */
#include "server/LiveCodec.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace arena
{

namespace
{

// clang-format off
#define TD_SIDE_FIELDS(X) \
    X(player) X(search) X(action) X(prevAction) X(loading) X(round) X(seenMs) X(report) X(snapId) \
    X(snapState) X(snapHealth) X(snapScore) X(snapMs)
// clang-format on

int64_t num(const rapidjson::Value& o, const char* key)
{
    // `o` has to be a JSON object. A missing key or a non-integer value reads as 0, not as the
    // struct's default, so absence is not reported as an error.
    auto it = o.FindMember(key);
    return it != o.MemberEnd() && it->value.IsInt64() ? it->value.GetInt64() : 0;
}

} // namespace

std::string encodeLive(const GameLive& g)
{
    rapidjson::StringBuffer buf;
    rapidjson::Writer<rapidjson::StringBuffer> w(buf);
    w.StartObject();
    w.Key("id");
    w.Int64(g.id);
    w.Key("bot");
    w.Bool(g.bot);
    w.Key("bet");
    w.Int(g.bet);
    w.Key("phase");
    w.Int(g.phase);
    w.Key("round");
    w.Int(g.round);
    w.Key("decision");
    w.Int(g.decision);
    w.Key("reason");
    w.String(g.reason.c_str(), static_cast<rapidjson::SizeType>(g.reason.size()));
    w.Key("createdMs");
    w.Int64(g.createdMs);
    w.Key("decidedMs");
    w.Int64(g.decidedMs);
    w.Key("sides");
    w.StartArray();
    for (const SideLive& s : g.side)
    {
        w.StartObject();
// The member name itself becomes the JSON key, so renaming a listed field also changes the stored
// format.
#define TD_WRITE(f)                                                                                          \
    w.Key(#f);                                                                                               \
    w.Int64(static_cast<int64_t>(s.f));
        TD_SIDE_FIELDS(TD_WRITE)
#undef TD_WRITE
        w.Key("hasSnap");
        // Booleans stay out of the macro list because num() accepts integers only and would read a
        // JSON true as 0.
        w.Bool(s.hasSnap);
        w.Key("delivered");
        w.Bool(s.delivered);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
    return std::string(buf.GetString(), buf.GetSize());
}

bool decodeLive(const std::string& text, GameLive& g)
{
    rapidjson::Document d;
    // The iterative parser keeps its state on the heap, so deep nesting cannot exhaust the call
    // stack.
    d.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (d.HasParseError() || !d.IsObject()) return false;
    g.id = num(d, "id");
    g.bot = d.HasMember("bot") && d["bot"].IsBool() && d["bot"].GetBool();
    g.bet = static_cast<int>(num(d, "bet"));
    g.phase = static_cast<int>(num(d, "phase"));
    g.round = static_cast<int>(num(d, "round"));
    g.decision = static_cast<int>(num(d, "decision"));
    g.reason = d.HasMember("reason") && d["reason"].IsString() ? d["reason"].GetString() : "";
    g.createdMs = num(d, "createdMs");
    g.decidedMs = num(d, "decidedMs");
    auto sides = d.FindMember("sides");
    // Exactly two entries are required, matching GameLive::side. By this point `g` is already
    // partly overwritten, so a caller must not use it after a false return.
    if (sides == d.MemberEnd() || !sides->value.IsArray() || sides->value.Size() != 2) return false;
    for (int i = 0; i < 2; ++i)
    {
        const rapidjson::Value& o = sides->value[i];
        if (!o.IsObject()) return false;
        SideLive& s = g.side[i];
// num() yields int64_t; the cast brings the value back to the member's own type, int for most of
// them.
#define TD_READ(f) s.f = static_cast<decltype(s.f)>(num(o, #f));
        TD_SIDE_FIELDS(TD_READ)
#undef TD_READ
        s.hasSnap = o.HasMember("hasSnap") && o["hasSnap"].IsBool() && o["hasSnap"].GetBool();
        s.delivered = o.HasMember("delivered") && o["delivered"].IsBool() && o["delivered"].GetBool();
    }
    return true;
}

} // namespace arena
