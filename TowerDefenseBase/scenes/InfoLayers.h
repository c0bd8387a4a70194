#pragma once
// The small informational windows opened from the menus: the user agreement, about, rate-me, sharing and
// sound settings. Each is a layout-driven layer pushed modally; each is skipped (create gives null, with a
// log line) when its layout is missing.

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <functional>
#include <string>

// The user agreement: shown until the player accepts it, only when the configuration asks for it.
class EulaLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/eula.xml";
    // Null unless "useEula" is on, "eula_accept" is not stored yet and the layout exists.
    static IntrusivePtr<EulaLayer> create();
    bool init() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
};

class AboutLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/about.xml";
    static IntrusivePtr<AboutLayer> create();
    bool init() override;
    // A description containing "://" opens itself as an address.
    MenuCallback get_callback_by_description(const std::string& description) override;
};

// Asks for a rating. The layout's parameters give the store address ("url") and the one-time gold reward
// ("award", default 0).
class RateMeLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/ratemelayer.xml";
    static IntrusivePtr<RateMeLayer> create();
    bool init() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void rateme();
};

// Shares the game on one network through the platform's sharing (the game's services of the scene the window
// is in); a successful share pays "shareAward" gold once per network.
class ShareLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/sharelayer.xml";
    static IntrusivePtr<ShareLayer> create(const std::string& network);
    bool init(const std::string& network);
    using LayerExt::init;
    // "share" asks the platform to share; "openurl:" + key opens that configured address.
    MenuCallback get_callback_by_description(const std::string& description) override;
    void share();
    // Pays the reward the first time a share on this network succeeds.
    void onShared(bool success);
    const std::string& getNetwork() const { return _network; }

private:
    std::string _network;
};

// Sound settings: one switch for sound and music together, a mail link and a one-time sharing reward.
class SettingsLayer : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/settings_ui.xml";
    static IntrusivePtr<SettingsLayer> create();
    bool init() override;
    // "sound_on"/"sound_off" switch both channels and then run the layout's event of the same name (so it can
    // swap its buttons); "mailto:" + address opens the mail application; "share" shares and pays once.
    MenuCallback get_callback_by_description(const std::string& description) override;
    void setSoundEnabled(bool enabled);
    void onShared(bool success);
};
