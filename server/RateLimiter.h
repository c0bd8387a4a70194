#pragma once
// Token buckets by name (an address or a player), thread-safe, with a bounded number of entries.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace arena
{

class RateLimiter
{
public:
    // `rate` tokens per second up to `burst`; rate 0 lets everything through.
    RateLimiter(double rate, double burst, size_t maxEntries = 200000);
    // Takes `cost` tokens; false when the bucket has fewer.
    bool take(const std::string& name, int64_t nowMs, double cost = 1.0);

private:
    struct Bucket
    {
        double tokens;
        int64_t atMs;
    };
    static constexpr int kShards = 16;
    struct Shard
    {
        std::mutex mutex;
        std::unordered_map<std::string, Bucket> buckets;
    };
    double _rate;
    double _burst;
    size_t _maxPerShard;
    Shard _shards[kShards];
};

} // namespace arena
