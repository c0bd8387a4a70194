#pragma once
// Counts a label's number from the value it shows when the action starts up to a target value, writing
// prefix + number + suffix at every step ("Text[1, 500, +, $]" in layouts).

#include "engine/Action.h"

#include <string>

namespace eng
{
class Label;
}

class ActionText : public eng::ActionInterval
{
public:
    // Autoreleased, like the engine's own actions. With `integer` the number is written truncated toward
    // zero, otherwise with two decimals.
    static ActionText* create(float duration, float targetValue, bool integer = true,
                              const std::string& prefix = std::string(),
                              const std::string& suffix = std::string());

    ActionText* clone() const override;
    // The target must be a label (fatal assertion "label"); its current text is the start value.
    void startWithTarget(eng::Node* target) override;
    void update(float t) override;

    float getStartValue() const { return _startValue; }
    float getTargetValue() const { return _targetValue; }

protected:
    ActionText() = default;
    bool init(float duration, float targetValue, bool integer, const std::string& prefix,
              const std::string& suffix);

    float _startValue = 0.f;
    float _targetValue = 0.f;
    bool _integer = true;
    std::string _prefix;
    std::string _suffix;
    eng::Label* _label = nullptr;
};
