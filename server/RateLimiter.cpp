/*
 * Limits how often a name may act by refilling its bucket from the elapsed time whenever take() is
 * called, so no timer runs. Names are spread by hash over shards that have their own mutexes, so
 * callers in different shards do not wait for one another.
 */
#include "server/RateLimiter.h"

#include <algorithm>
#include <functional>

namespace arena
{

RateLimiter::RateLimiter(double rate, double burst, size_t maxEntries)
    : _rate(rate), _burst(std::max(burst, 1.0)), _maxPerShard(std::max<size_t>(maxEntries / kShards, 16))
{
}

bool RateLimiter::take(const std::string& name, int64_t nowMs, double cost)
{
    if (_rate <= 0) return true;
    Shard& shard = _shards[std::hash<std::string>()(name) % kShards];
    std::lock_guard<std::mutex> lock(shard.mutex);
    auto it = shard.buckets.find(name);
    if (it == shard.buckets.end())
    {
        if (shard.buckets.size() >= _maxPerShard)
        {
            // Full buckets carry no information: drop them first, and everything if that is not enough.
            for (auto b = shard.buckets.begin(); b != shard.buckets.end();)
            {
                double t = std::min(_burst, b->second.tokens + (nowMs - b->second.atMs) * _rate / 1000.0);
                b = t >= _burst ? shard.buckets.erase(b) : std::next(b);
            }
            if (shard.buckets.size() >= _maxPerShard) shard.buckets.clear();
        }
        it = shard.buckets.emplace(name, Bucket{_burst, nowMs}).first;
    }
    Bucket& b = it->second;
    // A clock that steps back adds nothing. With rate 2, burst 10, 3 tokens and 1500 ms elapsed,
    // the bucket holds min(10, 3 + 3) = 6.
    b.tokens = std::min(_burst, b.tokens + std::max<int64_t>(0, nowMs - b.atMs) * _rate / 1000.0);
    b.atMs = std::max(b.atMs, nowMs);
    if (b.tokens < cost) return false;
    b.tokens -= cost;
    return true;
}

} // namespace arena
