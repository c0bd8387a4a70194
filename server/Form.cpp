/*
 * Splits a form body into decoded key and value pairs, and holds the helpers that turn raw field
 * text into numbers, nicknames and log-ready fragments. The parser cuts on '&' and '=' before it
 * decodes, so an escaped separator stays part of its field. Fields keep their order in a small
 * vector that lookups search from the front, so a repeated key is kept but its first value wins.
 */
#include "server/Form.h"

#include <charconv>

namespace arena
{

namespace
{

int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool decode(std::string_view in, std::string& out)
{
    out.clear();
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        char c = in[i];
        if (c == '+')
            out += ' ';
        else if (c == '%')
        {
            // Both digits must be there: in "%41" i + 2 is 2 and the size is 3, which gives 'A',
            // while "%4" is refused.
            if (i + 2 >= in.size()) return false;
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        }
        else
            out += c;
    }
    return true;
}

} // namespace

std::optional<Form> Form::parse(std::string_view body, std::string* error)
{
    Form form;
    size_t start = 0;
    // After the last field, end + 1 is past the size and ends the loop. Empty parts, as in
    // "a=1&&b=2", are skipped and do not count towards kMaxFields.
    while (start <= body.size() && !body.empty())
    {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) end = body.size();
        std::string_view part = body.substr(start, end - start);
        if (!part.empty())
        {
            if (form._fields.size() >= kMaxFields)
            {
                if (error) *error = "too many fields";
                return std::nullopt;
            }
            // Without '=' eq is npos, so substr takes the whole part as the key and the value
            // stays empty.
            size_t eq = part.find('=');
            std::string key;
            std::string value;
            if (!decode(part.substr(0, eq), key) ||
                (eq != std::string_view::npos && !decode(part.substr(eq + 1), value)))
            {
                if (error) *error = "malformed escape";
                return std::nullopt;
            }
            if (key.empty() || key.size() > 32 || key.find('\0') != std::string::npos)
            {
                if (error) *error = "bad field name";
                return std::nullopt;
            }
            form._fields.emplace_back(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return form;
}

bool Form::has(std::string_view key) const
{
    for (const auto& f : _fields)
        if (f.first == key) return true;
    return false;
}

const std::string& Form::get(std::string_view key) const
{
    // Static, because the returned reference must outlive the call.
    static const std::string empty;
    for (const auto& f : _fields)
        if (f.first == key) return f.second;
    return empty;
}

std::string Form::encode(std::string_view text)
{
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    // Unsigned, because a negative char would index outside digits. The byte 0xC3 gives "%C3", and
    // a literal '+' becomes "%2B", so decode does not read it as a space.
    for (unsigned char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::optional<int64_t> parseInteger(std::string_view text, int64_t lo, int64_t hi)
{
    // The lowest int64_t takes 20 characters with its sign. from_chars accepts neither '+' nor
    // leading spaces and reports overflow as an error; the pointer check then refuses trailing
    // text such as "12x".
    if (text.empty() || text.size() > 20) return std::nullopt;
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

std::string cleanNickname(std::string_view text, size_t maxBytes)
{
    std::string out;
    size_t i = 0;
    while (i < text.size())
    {
        unsigned char c = text[i];
        // The lead byte gives the sequence length; 0 marks a stray continuation byte or an
        // impossible lead byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool ok = len > 0 && i + len <= text.size();
        for (size_t k = 1; ok && k < len; ++k)
            ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (ok && len == 2 && c < 0xC2) ok = false; // overlong
        if (ok && len == 1 && (c < 0x20 || c == 0x7F)) ok = false;
        if (ok && len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) ok = false; // C1
        if (!ok)
        {
            // Only one byte is dropped before reading resumes, so a broken lead byte does not take
            // the valid character after it along.
            ++i;
            continue;
        }
        // Stops at the first character that does not fit: with 47 bytes kept and a limit of 48, a
        // two-byte character ends the name. The trim comes after this, so a space left at the cut
        // goes too.
        if (out.size() + len > maxBytes) break;
        out.append(text.substr(i, len));
        i += len;
    }
    size_t b = out.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    size_t e = out.find_last_not_of(' ');
    return out.substr(b, e - b + 1);
}

std::string redact(std::string_view secret)
{
    // With two characters or fewer, the prefix would be the whole secret.
    if (secret.size() <= 2) return "...";
    return std::string(secret.substr(0, 2)) + "...";
}

} // namespace arena
