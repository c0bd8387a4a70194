#pragma once
// JSON the arena reads from clients and writes to them. Every text from outside is measured for nesting
// before RapidJSON sees it and parsed iteratively; every value is kind-checked before it is read.

#include "server/Rules.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace arena::json
{

constexpr int kMaxDepth = 16;

// False when the text nests deeper than `maxDepth` (strings are skipped properly).
bool depthWithin(std::string_view text, int maxDepth);

// A board snapshot as the game writes it: a JSON object; "id", "state", "health" and "score" are read for the
// verdicts. False with `error` set when it is not acceptable.
bool checkSnapshot(std::string_view text, rules::SnapshotSummary* summary, std::string* error);

// The newer snapshot with the one-shot entries ("bonusitems", "activeskills") of an older one that never
// reached the opponent put in front of its own, each list capped. Returns `newer` unchanged on any problem.
std::string mergeOneShots(const std::string& older, const std::string& newer);

// A bot script: an object whose "actions" array holds objects with a string "action" and a number "time".
bool checkBotScript(std::string_view text, std::string* error);

// Converts a developer recording ("id" = tower id) into a bot script ("tower_id"), keeping only well-formed
// actions of known kinds, ordered by time. Returns false with `error` when nothing usable is there.
bool convertRecording(std::string_view recording, std::string* script, std::string* error);

// Small object writer for answers.
class Out
{
public:
    Out() : _w(_buf) { _w.StartObject(); }
    Out& str(const char* key, std::string_view value)
    {
        _w.Key(key);
        _w.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
        return *this;
    }
    Out& num(const char* key, int64_t value)
    {
        _w.Key(key);
        _w.Int64(value);
        return *this;
    }
    rapidjson::Writer<rapidjson::StringBuffer>& writer() { return _w; }
    std::string done()
    {
        _w.EndObject();
        return std::string(_buf.GetString(), _buf.GetSize());
    }

private:
    rapidjson::StringBuffer _buf;
    rapidjson::Writer<rapidjson::StringBuffer> _w;
};

} // namespace arena::json
