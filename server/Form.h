#pragma once
// application/x-www-form-urlencoded bodies, read strictly: a malformed escape, too many fields or a field
// past its size refuses the whole body.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace arena
{

class Form
{
public:
    static constexpr size_t kMaxFields = 16;

    // Empty optional and `error` set when the body is not a well-formed form.
    static std::optional<Form> parse(std::string_view body, std::string* error);

    bool has(std::string_view key) const;
    // The first value of `key`; empty when absent.
    const std::string& get(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>>& fields() const { return _fields; }

    // Percent-encoding as an HTML form does it (space as '+').
    static std::string encode(std::string_view text);

private:
    std::vector<std::pair<std::string, std::string>> _fields;
};

// Decimal integer with an optional leading '-', nothing else, within [lo, hi].
std::optional<int64_t> parseInteger(std::string_view text, int64_t lo, int64_t hi);

// The nickname as stored: valid UTF-8 (bad bytes dropped), no control characters, at most `maxBytes` bytes
// cut on a character boundary, surrounding spaces trimmed.
std::string cleanNickname(std::string_view text, size_t maxBytes);

// The first characters of a secret followed by "..." (log lines never carry one in full).
std::string redact(std::string_view secret);

} // namespace arena
