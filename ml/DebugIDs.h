#pragma once
// The developer test mode: which devices may show developer menus, and whether test mode is on.

#include "ml/Singlton.h"

#include <set>
#include <string>

class DebugIDs : public Singlton<DebugIDs>
{
public:
    const std::string& getDeviceID() const { return _deviceId; }
    void setDeviceID(const std::string& id) { _deviceId = id; }
    void addTestDevice(const std::string& id) { _testDevices.insert(id); }
    // Also switches the engine's frame statistics overlay.
    void setTestModeActive(bool active);
    bool isTestModeActive() const { return _testMode; }
    // True when "allowAllDevicesToTest" is set, or the device id is known as a test device.
    bool isTestDevice() const;
    // Developer menus and shortcuts show only when both hold.
    bool isDeveloperMode() const { return isTestDevice() && isTestModeActive(); }

private:
    std::string _deviceId;
    std::set<std::string> _testDevices;
    bool _testMode = false;
};
