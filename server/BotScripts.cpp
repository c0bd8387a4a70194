/*
 * Serves bot scripts from an in-memory map that is refilled from the folder on demand, not by a
 * background thread. Both lookups take the mutex and then call rescan, so one caller may pay for
 * the file reads while the others wait. A refill builds a new map and swaps it in, so a deleted
 * file disappears with the next scan.
 */
#include "server/BotScripts.h"

#include "server/Json.h"
#include "server/Log.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace arena
{

BotScripts::BotScripts(std::string dir, Log& log) : _dir(std::move(dir)), _log(log) {}

bool BotScripts::validName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-'))
            return false;
    return true;
}

// The caller must hold _mutex. _scannedMs starts far below zero so that the first call scans even
// with a clock near 0; after a scan at 10000, calls up to 14999 reuse its result.
void BotScripts::rescan(int64_t nowMs)
{
    if (nowMs - _scannedMs < 5000) return;
    _scannedMs = nowMs;
    std::map<std::string, std::string> scripts;
    std::error_code ec;
    namespace fs = std::filesystem;
    if (_dir.empty() || !fs::is_directory(_dir, ec))
    {
        _scripts.clear();
        return;
    }
    for (const auto& entry : fs::directory_iterator(_dir, ec))
    {
        // Only accepted scripts count towards the cap, and directory order is unspecified, so
        // which files fit is not fixed.
        if (scripts.size() >= kMaxFiles) break;
        const fs::path& p = entry.path();
        if (p.extension() != ".json" || !entry.is_regular_file(ec)) continue;
        const std::string name = p.stem().string();
        std::string why;
        std::string text;
        if (!validName(name))
            why = "bad file name";
        else if (entry.file_size(ec) > kMaxBytes)
            why = "larger than " + std::to_string(kMaxBytes) + " bytes";
        else
        {
            std::ifstream in(p, std::ios::binary);
            std::ostringstream ss;
            ss << in.rdbuf();
            text = ss.str();
            json::checkBotScript(text, &why);
        }
        if (!why.empty())
        {
            // A file that stays bad for the same reason is logged once, not at each scan.
            // Acceptance erases the entry below, so a file that breaks again is logged again.
            if (_rejected[name] != why) _log.line("bot script " + p.string() + " skipped: " + why);
            _rejected[name] = why;
            continue;
        }
        _rejected.erase(name);
        scripts[name] = std::move(text);
    }
    _scripts.swap(scripts);
}

std::optional<std::string> BotScripts::get(const std::string& name, int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    rescan(nowMs);
    if (_scripts.empty()) return std::nullopt;
    if (name.empty())
    {
        thread_local std::mt19937 rng{std::random_device{}()};
        auto it = _scripts.begin();
        std::advance(it, std::uniform_int_distribution<size_t>(0, _scripts.size() - 1)(rng));
        return it->second;
    }
    auto it = _scripts.find(name);
    if (it == _scripts.end()) return std::nullopt;
    return it->second;
}

size_t BotScripts::count(int64_t nowMs)
{
    std::lock_guard<std::mutex> lock(_mutex);
    rescan(nowMs);
    return _scripts.size();
}

} // namespace arena
