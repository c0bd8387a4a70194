/*
 * Animates a number in a label's text: the start value is parsed from the text once, when the
 * action starts, and every update writes a fresh string interpolated between it and the target.
 */
#include "ml/ActionText.h"

#include "engine/Diagnostics.h"
#include "engine/Label.h"
#include <cmath>
#include <cstdio>
#include <locale>
#include <sstream>

namespace
{

// The shown text is not layout content: read it as a plain number (no random ranges), 0 when it is none.
float readShownNumber(const std::string& text)
{
    // Only a leading number counts: "500$" and "+500$" both give 500, "$500" gives 0. The classic
    // locale fixes the point as decimal separator whatever the global locale is.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float value = 0.f;
    stream >> value;
    return stream.fail() || !std::isfinite(value) ? 0.f : value;
}

std::string integerText(float value)
{
    // Truncation toward zero, kept inside the range a long long can hold.
    constexpr double kLimit = 9.0e18;
    // 12.9 becomes "12" and -0.7 becomes "0".
    const double v = std::trunc(static_cast<double>(value));
    return std::to_string(static_cast<long long>(std::fmax(-kLimit, std::fmin(kLimit, v))));
}

} // namespace

ActionText* ActionText::create(float duration, float targetValue, bool integer, const std::string& prefix,
                               const std::string& suffix)
{
    auto* action = new ActionText();
    action->init(duration, targetValue, integer, prefix, suffix);
    return eng::autoreleased(action);
}

bool ActionText::init(float duration, float targetValue, bool integer, const std::string& prefix,
                      const std::string& suffix)
{
    initWithDuration(duration);
    _targetValue = targetValue;
    _integer = integer;
    _prefix = prefix;
    _suffix = suffix;
    return true;
}

// The label and start value are not passed on; the copy finds its own when it is started.
ActionText* ActionText::clone() const
{
    ActionText* copy = create(_duration, _targetValue, _integer, _prefix, _suffix);
    copyBaseTo(copy);
    return copy;
}

void ActionText::startWithTarget(eng::Node* target)
{
    _label = dynamic_cast<eng::Label*>(target);
    ENG_ASSERT_MSG(_label, "label");
    eng::ActionInterval::startWithTarget(target);
    _startValue = readShownNumber(_label->getString());
}

// From 100 to 500 at t = 0.25 the value is 200, written as "+200$" with prefix "+" and suffix "$".
void ActionText::update(float t)
{
    if (!_label) return;
    const float value = _startValue + (_targetValue - _startValue) * t;
    std::string number;
    if (_integer)
        number = integerText(value);
    else
    {
        char buffer[64];
        // The largest float needs 43 characters in this form, sign included, so the buffer is big
        // enough.
        std::snprintf(buffer, sizeof(buffer), "%.2f", value);
        number = buffer;
    }
    _label->setString(_prefix + number + _suffix);
}
