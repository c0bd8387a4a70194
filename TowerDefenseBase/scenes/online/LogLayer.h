#pragma once
// The arena's request log: every request and answer of the connector as it was logged ("s:" / "r:" + body,
// already masked and cut). It keeps the last lines for a developer overlay; it shows nothing by itself.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <deque>
#include <string>

class LogLayer : public LayerExt
{
public:
    static constexpr size_t kMaxLines = 64;

    // The one log of the process (made on first use).
    static LogLayer* shared();
    LogLayer() = default;

    void show() { setVisible(true); }
    void hide() { setVisible(false); }
    void log(const std::string& text, const eng::Color3B& colour);
    const std::deque<std::string>& lines() const { return _lines; }

private:
    std::deque<std::string> _lines;
};
