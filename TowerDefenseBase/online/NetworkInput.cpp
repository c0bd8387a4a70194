/*
 * Checks and converts the small text values of snapshots and bot scripts. Points are split at
 * their single 'x' and each half must pass plainNumber before it is converted; writePoint produces
 * text that parsePoint accepts. The functions keep no state, and report bad input through their
 * result, not by a log line.
 */
#include "TowerDefenseBase/online/NetworkInput.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace network
{

namespace
{

constexpr double kMaxCoordinate = 1e7;

// Sign, digits, optional fraction; the whole text.
bool plainNumber(const std::string& text, double& out)
{
    // The longest number writePoint makes, "-10000000.00", has 12 characters, so this leaves room
    // to spare.
    if (text.empty() || text.size() > 24) return false;
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') ++i;
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i, ++digits;
    if (digits == 0) return false;
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        size_t fraction = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i, ++fraction;
        if (fraction == 0) return false;
    }
    if (i != text.size()) return false;
    // std::from_chars takes a leading '-' but not a '+', so the plus is stepped over. The digit
    // scan above is still needed, because from_chars alone would also take "1e5", "inf" or "nan".
    const char* begin = text.data() + (text[0] == '+' ? 1 : 0);
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(out) &&
           std::fabs(out) <= kMaxCoordinate;
}

float writable(float v)
{
    if (!std::isfinite(v)) return 0.0f;
    return static_cast<float>(std::clamp<double>(v, -kMaxCoordinate, kMaxCoordinate));
}

} // namespace

std::optional<eng::Vec2> parsePoint(const std::string& text)
{
    const size_t x = text.find('x');
    // Exactly one 'x' is allowed: "10.00x5.50" gives (10, 5.5), while "1x2x3" is refused.
    if (x == std::string::npos || text.find('x', x + 1) != std::string::npos) return std::nullopt;
    double a = 0;
    double b = 0;
    if (!plainNumber(text.substr(0, x), a) || !plainNumber(text.substr(x + 1), b)) return std::nullopt;
    return eng::Vec2(static_cast<float>(a), static_cast<float>(b));
}

std::string writePoint(const eng::Vec2& point)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2fx%.2f", writable(point.x), writable(point.y));
    return buf;
}

bool isName(const std::string& text)
{
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '_';
                       });
}

int routeSubType(int value)
{
    return value >= -1 && value <= 2 ? value : -1;
}

std::vector<unsigned> parseSkills(const std::string& text)
{
    std::vector<unsigned> out;
    if (text.empty() || text.size() > 128) return out;
    size_t start = 0;
    // The test includes the end position, so a trailing comma as in "1,2," yields an empty last
    // piece and the whole text is refused.
    while (start <= text.size())
    {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        const std::string piece = text.substr(start, comma - start);
        unsigned v = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), v);
        if (piece.empty() || (ec != std::errc() && ec != std::errc::result_out_of_range) ||
            ptr != piece.data() + piece.size())
            return {};
        if (out.size() >= 16) return out;
        // A number too big for unsigned still counts as well formed and becomes 3, just as "7"
        // does. A minus sign is refused above.
        out.push_back(ec == std::errc::result_out_of_range ? 3u : std::min(v, 3u));
        start = comma + 1;
    }
    return out;
}

} // namespace network
