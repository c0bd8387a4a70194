/*
 * Converts between key codes and their text names. Digits, letters and function keys are computed
 * by offset from the first code of their run, so KEY_0 to KEY_9, A to Z and F1 to F12 must each
 * stay consecutive and ascending in the enum. Other keys go through one table searched in both
 * directions. Anything unknown becomes NONE rather than an error.
 */
#include "engine/KeyCode.h"

#include <cctype>
#include <utility>

namespace eng
{

namespace
{

// Names must be upper case, because lookups compare them with upper-cased input. Arrow keys drop
// the _ARROW suffix, so it is "LEFT" that is found, not "LEFT_ARROW".
const std::pair<KeyCode, const char*> kNames[] = {
    {KeyCode::NONE, "NONE"},
    {KeyCode::PAUSE, "PAUSE"},
    {KeyCode::SCROLL_LOCK, "SCROLL_LOCK"},
    {KeyCode::PRINT, "PRINT"},
    {KeyCode::SYSREQ, "SYSREQ"},
    {KeyCode::BREAK, "BREAK"},
    {KeyCode::BACK, "BACK"},
    {KeyCode::BACKSPACE, "BACKSPACE"},
    {KeyCode::TAB, "TAB"},
    {KeyCode::BACK_TAB, "BACK_TAB"},
    {KeyCode::CAPS_LOCK, "CAPS_LOCK"},
    {KeyCode::LEFT_SHIFT, "LEFT_SHIFT"},
    {KeyCode::RIGHT_SHIFT, "RIGHT_SHIFT"},
    {KeyCode::LEFT_CTRL, "LEFT_CTRL"},
    {KeyCode::RIGHT_CTRL, "RIGHT_CTRL"},
    {KeyCode::LEFT_ALT, "LEFT_ALT"},
    {KeyCode::RIGHT_ALT, "RIGHT_ALT"},
    {KeyCode::MENU, "MENU"},
    {KeyCode::INSERT, "INSERT"},
    {KeyCode::HOME, "HOME"},
    {KeyCode::PAGE_UP, "PAGE_UP"},
    {KeyCode::DELETE, "DELETE"},
    {KeyCode::END, "END"},
    {KeyCode::PAGE_DOWN, "PAGE_DOWN"},
    {KeyCode::LEFT_ARROW, "LEFT"},
    {KeyCode::RIGHT_ARROW, "RIGHT"},
    {KeyCode::UP_ARROW, "UP"},
    {KeyCode::DOWN_ARROW, "DOWN"},
    {KeyCode::NUM_LOCK, "NUM_LOCK"},
    {KeyCode::KP_PLUS, "KP_PLUS"},
    {KeyCode::KP_MINUS, "KP_MINUS"},
    {KeyCode::KP_MULTIPLY, "KP_MULTIPLY"},
    {KeyCode::KP_DIVIDE, "KP_DIVIDE"},
    {KeyCode::KP_ENTER, "KP_ENTER"},
    {KeyCode::SPACE, "SPACE"},
    {KeyCode::APOSTROPHE, "APOSTROPHE"},
    {KeyCode::COMMA, "COMMA"},
    {KeyCode::MINUS, "MINUS"},
    {KeyCode::PERIOD, "PERIOD"},
    {KeyCode::SLASH, "SLASH"},
    {KeyCode::SEMICOLON, "SEMICOLON"},
    {KeyCode::EQUAL, "EQUAL"},
    {KeyCode::LEFT_BRACKET, "LEFT_BRACKET"},
    {KeyCode::BACK_SLASH, "BACK_SLASH"},
    {KeyCode::RIGHT_BRACKET, "RIGHT_BRACKET"},
    {KeyCode::GRAVE, "GRAVE"},
    {KeyCode::ENTER, "ENTER"},
};

std::string upper(const std::string& s)
{
    std::string out = s;
    // The cast to unsigned char is needed because toupper() is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

KeyCode keyCodeForDigit(int digit)
{
    if (digit < 0 || digit > 9) return KeyCode::NONE;
    return static_cast<KeyCode>(static_cast<int>(KeyCode::KEY_0) + digit);
}

KeyCode keyCodeForFunctionKey(int number)
{
    if (number < 1 || number > 12) return KeyCode::NONE;
    // Function keys count from 1, hence the minus one: 12 gives F1 + 11.
    return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + number - 1);
}

// The ranges are tried before the table. A code found in neither gives "NONE", the same text as
// the real NONE key.
std::string keyCodeName(KeyCode code)
{
    int v = static_cast<int>(code);
    if (v >= static_cast<int>(KeyCode::KEY_0) && v <= static_cast<int>(KeyCode::KEY_9))
        return std::string(1, static_cast<char>('0' + v - static_cast<int>(KeyCode::KEY_0)));
    if (v >= static_cast<int>(KeyCode::A) && v <= static_cast<int>(KeyCode::Z))
        return std::string(1, static_cast<char>('A' + v - static_cast<int>(KeyCode::A)));
    if (v >= static_cast<int>(KeyCode::F1) && v <= static_cast<int>(KeyCode::F12))
        return "F" + std::to_string(v - static_cast<int>(KeyCode::F1) + 1);
    for (const auto& [key, name] : kNames)
        if (key == code) return name;
    return "NONE";
}

// Case does not matter, but spaces are not trimmed.
KeyCode keyCodeFromName(const std::string& name)
{
    std::string n = upper(name);
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return keyCodeForDigit(n[0] - '0');
    if (n.size() == 1 && n[0] >= 'A' && n[0] <= 'Z')
        return static_cast<KeyCode>(static_cast<int>(KeyCode::A) + (n[0] - 'A'));
    // A lone "F" was already taken as the letter above. Both characters after the F are known to
    // be digits, so stoi() cannot throw; "f12" gives 12, while "F0" and "F13" fall out of range
    // and give NONE.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'F' && std::isdigit(static_cast<unsigned char>(n[1])) &&
        (n.size() == 2 || std::isdigit(static_cast<unsigned char>(n[2]))))
        return keyCodeForFunctionKey(std::stoi(n.substr(1)));
    // These aliases work one way only: keyCodeName() answers "BACK" for the same key.
    if (n == "ESCAPE" || n == "ESC") return KeyCode::BACK;
    for (const auto& [key, keyName] : kNames)
        if (n == keyName) return key;
    return KeyCode::NONE;
}

} // namespace eng
