#pragma once
// Random picks and ratios that stay defined on empty lists and zero divisors. Randomness comes only from the
// game's one 48-bit generator (lrand48), so a seeded battle replays the same way.

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <type_traits>

namespace ml
{

// A uniform random index below count, or none when count is 0 (instead of a modulo by zero).
inline std::optional<size_t> pickIndex(size_t count)
{
    if (count == 0) return std::nullopt;
    return static_cast<size_t>(lrand48()) % count;
}

// A random element of the list, or null when the list is empty. The pointer is valid while the list is.
template <class List> auto pick(List& list) -> decltype(&*std::begin(list))
{
    const auto index = pickIndex(static_cast<size_t>(std::size(list)));
    if (!index) return nullptr;
    auto it = std::begin(list);
    std::advance(it, *index);
    return &*it;
}

// A random element, or fallback when the list is empty.
template <class List, class T> auto pickOr(const List& list, const T& fallback)
{
    using Value = std::decay_t<decltype(*std::begin(list))>;
    const auto* chosen = pick(list);
    return chosen ? *chosen : static_cast<Value>(fallback);
}

// a / b, or fallback when b is not above 0 or the quotient is not finite.
template <class T> T ratio(T a, T b, T fallback = T(0))
{
    if (!(b > T(0))) return fallback;
    const T q = a / b;
    if constexpr (std::is_floating_point_v<T>)
    {
        if (!std::isfinite(q)) return fallback;
    }
    return q;
}

} // namespace ml
