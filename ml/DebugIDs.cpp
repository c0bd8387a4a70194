/*
 * Keeps the test mode flag and decides, from the configuration or a list of ids, whether this is a
 * test device.
 */
#include "ml/DebugIDs.h"

#include "engine/Director.h"
#include "ml/Config.h"

void DebugIDs::setTestModeActive(bool active)
{
    _testMode = active;
    eng::Director::getInstance()->setDisplayStats(active);
}

bool DebugIDs::isTestDevice() const
{
    if (Config::shared()->get<bool>("allowAllDevicesToTest")) return true;
    // An unset device id never matches.
    return !_deviceId.empty() && _testDevices.count(_deviceId) > 0;
}
