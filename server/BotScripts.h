#pragma once
// The bot scripts served by "/file.php" with dir "bots": every "*.json" file of one folder that passes the
// script check. The folder is read again at most every few seconds, so scripts can be added while running.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace arena
{

class Log;

class BotScripts
{
public:
    static constexpr size_t kMaxBytes = 256 * 1024;
    static constexpr size_t kMaxFiles = 1000;

    BotScripts(std::string dir, Log& log);
    // The script of that name (without ".json"), or a random one for an empty name.
    std::optional<std::string> get(const std::string& name, int64_t nowMs);
    size_t count(int64_t nowMs);
    // Names are plain: letters, digits, '_' and '-', at most 64 of them.
    static bool validName(const std::string& name);

private:
    void rescan(int64_t nowMs);

    std::string _dir;
    Log& _log;
    std::mutex _mutex;
    int64_t _scannedMs = -1000000;
    std::map<std::string, std::string> _scripts;
    std::map<std::string, std::string> _rejected; // name -> reason, logged once
};

} // namespace arena
