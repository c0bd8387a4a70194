/*
 * Holds an online match back until both sides report that they have loaded, and implements the
 * request log. Entering the wait layer sends the first report; each answer either closes the
 * window or updates the percentage and schedules the next report, so there is one request per
 * answer rather than a fixed timer. Bot mode and the done flag both cut this loop.
 */
#include "TowerDefenseBase/scenes/online/WaitOpponentLayer.h"

#include "TowerDefenseBase/scenes/online/LogLayer.h"
#include "ml/Text.h"

#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scheduler.h"

#include <algorithm>
#include <cstdio>

IntrusivePtr<WaitOpponentLayer> WaitOpponentLayer::create()
{
    auto layer = make_intrusive<WaitOpponentLayer>();
    return layer->init() ? layer : nullptr;
}

// The callback holds a bare pointer, so the destructor has to unregister it and stop a pending
// repeat.
WaitOpponentLayer::WaitOpponentLayer() : _connector(*OnlineConnector::shared())
{
    _connector.observerLoading.add(getObjectId(),
                                   [this](bool ok, int percent) { responseLoading(ok, percent); });
}

WaitOpponentLayer::~WaitOpponentLayer()
{
    _connector.observerLoading.remove(getObjectId());
    eng::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
}

bool WaitOpponentLayer::init()
{
    if (!LayerExt::init()) return false;
    if (!eng::FileUtils::getInstance()->isFileExist(kLayout))
    {
        eng::log("Arena: layout [%s] is missing; the match starts without its wait window", kLayout);
        return false;
    }
    setName("waitopponent");
    NodeExt::load(kLayout);
    return true;
}

// Stores the label's path, not the label itself; it is looked up at each display.
bool WaitOpponentLayer::setProperty(const std::string& name, const std::string& value)
{
    if (name == "label_progress")
    {
        _labelProgress = value;
        return true;
    }
    return LayerExt::setProperty(name, value);
}

void WaitOpponentLayer::onEnter()
{
    LayerExt::onEnter();
    if (_entered) return;
    _entered = true;
    requestLoading();
}

// From here on requests and answers are ignored, so the window no longer closes by itself.
void WaitOpponentLayer::activateBot()
{
    _bot = true;
    displayLoadingProgress(100);
}

void WaitOpponentLayer::requestLoading()
{
    if (!_bot && !_done) _connector.loadingReport(kLoaded);
}

// Late answers are dropped, or they would restart the loop while the window is closing.
void WaitOpponentLayer::responseLoading(bool, int percent)
{
    if (_bot || _done) return;
    if (percent == kLoaded)
    {
        playGame();
        return;
    }
    // A failed answer reads 0 % and is asked again like any other.
    displayLoadingProgress(percent);
    eng::Director::getInstance()->getScheduler()->schedule([this](float) { requestLoading(); }, this, 0.f, 0,
                                                           kRepeatDelay, false, kRepeatKey);
}

// Clamped for display: 130 reads "100%" and -5 reads "0%".
void WaitOpponentLayer::displayLoadingProgress(int percent)
{
    if (_labelProgress.empty()) return;
    auto* label = dynamic_cast<Text*>(getChildByPath(_labelProgress));
    if (!label) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d%%", std::clamp(percent, 0, 100));
    label->setString(text);
}

// Sets the flag before disappearance, which may release the layer; keep holds it until the method
// returns.
void WaitOpponentLayer::playGame()
{
    if (_done) return;
    _done = true;
    IntrusivePtr<WaitOpponentLayer> keep(this);
    eng::Director::getInstance()->getScheduler()->unschedule(kRepeatKey, this);
    disappearance();
}

// ---- LogLayer
// -----------------------------------------------------------------------------------------------

LogLayer* LogLayer::shared()
{
    // Kept for the whole process: it outlives every scene and is never drawn by itself.
    static LogLayer* log = []
    {
        auto* layer = new LogLayer();
        layer->init();
        layer->setVisible(false);
        return layer;
    }();
    return log;
}

// The colour is not kept. The 65th line pushes out the first.
void LogLayer::log(const std::string& text, const eng::Color3B&)
{
    _lines.push_back(text);
    while (_lines.size() > kMaxLines)
        _lines.pop_front();
}
