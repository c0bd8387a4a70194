/*
 * Builds the menu windows in two steps: create makes the object, then init loads its layout, and a
 * failed init turns into a null pointer for the caller. Button descriptions become callbacks in
 * get_callback_by_description, which handles the window's own words first and passes the rest to
 * LayerExt. Rewards follow one pattern: a flag in UserData is checked, gold goes to ScoreCounter,
 * then the flag is written and saved, so a second success pays nothing. Share results come back
 * through a callback that holds a reference to its window.
 */
#include "TowerDefenseBase/scenes/InfoLayers.h"

#include "TowerDefenseBase/scenes/GameServices.h"
#include "TowerDefenseBase/scenes/SceneUtilities.h"
#include "TowerDefenseBase/support/ScoreCounter.h"
#include "TowerDefenseBase/support/UserData.h"
#include "ml/Audio/AudioEngine.h"
#include "ml/Config.h"
#include "ml/common.h"
#include "ml/macroses.h"

#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/FileUtils.h"

namespace
{

bool layoutExists(const char* owner, const std::string& layout)
{
    // Checked before load so that a missing file makes init fail and create return null, instead
    // of opening an empty window.
    if (eng::FileUtils::getInstance()->isFileExist(layout)) return true;
    eng::log("%s: layout [%s] is missing; the window is skipped", owner, layout.c_str());
    return false;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // A text shorter than the prefix is simply unequal: "mail" against "mailto:" compares four
    // characters with seven and gives false, without an out-of-range error.
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Fits windows whose init takes no arguments. A failed init drops the reference, so callers get
// either a fully initialised layer or null.
template <class T> IntrusivePtr<T> build()
{
    auto layer = make_intrusive<T>();
    if (!layer->init()) layer.reset(nullptr);
    return layer;
}

// Asks the platform to share; without a share service nothing is paid.
void shareOn(const std::string& network, eng::Node* owner, std::function<void(bool)> done)
{
    // The answer may come after the window has closed; it keeps the window alive until then.
    IntrusivePtr<eng::Node> keep(owner);
    // Both callers pass a done that captures a raw this; the copy of keep stored in the callback
    // is what keeps that pointer valid.
    servicesOf(owner).share(network, [keep, done](bool success) { done(success); });
}

void payGoldOnce(const std::string& flag, int amount)
{
    UserData* data = UserData::shared();
    if (data->get<bool>(flag, false)) return;
    // An amount of zero or less adds no gold, but the flag below is still written, so raising the
    // amount later does not pay a player who has already been through here.
    if (amount > 0) ScoreCounter::shared()->addMoney(ScoreId::gold, amount, true);
    data->write(flag, true);
    data->save();
}

} // namespace

// EulaLayer

IntrusivePtr<EulaLayer> EulaLayer::create()
{
    // Null is an ordinary result here: it means there is nothing to ask, and the caller cannot
    // tell it from a failed init.
    if (!Config::shared()->get<bool>("useEula") ||
        UserData::shared()->get<bool>(UserDataKey::eulaAccept, false))
        return nullptr;
    return build<EulaLayer>();
}

bool EulaLayer::init()
{
    // The base init runs first and the layout is looked up only if it succeeds. Unlike the other
    // four windows, this one does not call setDisapparanceOnBackButton; its own answers are "yes"
    // and "no".
    if (!LayerExt::init() || !layoutExists("EulaLayer", kLayout)) return false;
    load(kLayout);
    return true;
}

MenuCallback EulaLayer::get_callback_by_description(const std::string& description)
{
    if (description == "yes")
        return [this](eng::Ref*)
        {
            // Stored and saved before the window closes, so the next create finds the acceptance
            // and returns null.
            UserData::shared()->write(UserDataKey::eulaAccept, true);
            UserData::shared()->save();
            disappearance();
        };
    // Refusing stores nothing, so the agreement is asked for again at the next create.
    if (description == "no") return [](eng::Ref*) { SceneUtilities::endApplication(); };
    return LayerExt::get_callback_by_description(description);
}

// AboutLayer

IntrusivePtr<AboutLayer> AboutLayer::create()
{
    return build<AboutLayer>();
}

bool AboutLayer::init()
{
    if (!LayerExt::init() || !layoutExists("AboutLayer", kLayout)) return false;
    load(kLayout);
    setDisapparanceOnBackButton();
    runEvent("show");
    return true;
}

MenuCallback AboutLayer::get_callback_by_description(const std::string& description)
{
    // The mark may stand anywhere in the text. The description is captured by value because the
    // callback runs after this reference parameter is gone.
    if (description.find("://") != std::string::npos)
        return [description](eng::Ref*) { eng::Application::getInstance()->openURL(description); };
    return LayerExt::get_callback_by_description(description);
}

// RateMeLayer

IntrusivePtr<RateMeLayer> RateMeLayer::create()
{
    return build<RateMeLayer>();
}

bool RateMeLayer::init()
{
    if (!LayerExt::init() || !layoutExists("RateMeLayer", kLayout)) return false;
    load(kLayout);
    runEvent("onenter");
    setDisapparanceOnBackButton();
    return true;
}

MenuCallback RateMeLayer::get_callback_by_description(const std::string& description)
{
    if (description == "rateme") return [this](eng::Ref*) { rateme(); };
    return LayerExt::get_callback_by_description(description);
}

void RateMeLayer::rateme()
{
    // The address is read from the layout at each press, so the store can be opened again after
    // the award has been paid.
    const std::string url = getParamCollection().get("url");
    if (url.empty())
        eng::log("RateMeLayer: [%s] gives no store address (parameter \"url\")", kLayout);
    else
        eng::Application::getInstance()->openURL(url);
    // Later presses end here once the flag is stored; the award part below runs a single time per
    // saved user data.
    if (UserData::shared()->get<bool>(UserDataKey::awardForRate, false)) return;
    // The award is text in the layout; without the parameter, "0" becomes 0 and no gold is added,
    // though the flag is still written.
    const int award = strToInt(getParamCollection().get("award", "0"));
    if (award > 0) ScoreCounter::shared()->addMoney(ScoreId::gold, award, true);
    runEvent("showaward");
    UserData::shared()->write(UserDataKey::awardForRate, true);
    UserData::shared()->save();
}

// ShareLayer

IntrusivePtr<ShareLayer> ShareLayer::create(const std::string& network)
{
    // Does not use build: that would call init without arguments, which resolves to the base
    // version and leaves the network and the layout unset.
    auto layer = make_intrusive<ShareLayer>();
    if (!layer->init(network)) layer.reset(nullptr);
    return layer;
}

bool ShareLayer::init(const std::string& network)
{
    if (!LayerExt::init() || !layoutExists("ShareLayer", kLayout)) return false;
    _network = network;
    // The macro has to exist while load reads the layout. It takes the same "shareAward" setting
    // that onShared pays, so the amount shown and the amount paid agree.
    macros::Temporal award({{"share_award", Config::shared()->get("shareAward")}});
    load(kLayout);
    setDisapparanceOnBackButton();
    return true;
}

MenuCallback ShareLayer::get_callback_by_description(const std::string& description)
{
    if (description == "share") return [this](eng::Ref*) { share(); };
    return LayerExt::get_callback_by_description(description);
}

void ShareLayer::share()
{
    shareOn(_network, this, [this](bool success) { onShared(success); });
}

void ShareLayer::onShared(bool success)
{
    // The flag is derived from the network name, so networks are rewarded separately. A failed
    // share leaves the flag unset and a later success can still pay.
    if (success) payGoldOnce(UserDataKey::shared(_network), Config::shared()->get<int>("shareAward"));
}

// SettingsLayer

IntrusivePtr<SettingsLayer> SettingsLayer::create()
{
    return build<SettingsLayer>();
}

bool SettingsLayer::init()
{
    if (!LayerExt::init() || !layoutExists("SettingsLayer", kLayout)) return false;
    AudioEngine* audio = AudioEngine::shared();
    // One switch stands for two channels, so it shows "on" if either is enabled. With sound on and
    // music off, sound_enabled is "yes" and sound_disabled is "no".
    const bool on = audio->isSoundEnabled() || audio->isMusicEnabled();
    {
        // The two macros are always opposites, letting the layout show one button and hide the
        // other; the inner block ends them as soon as the layout is loaded.
        macros::Temporal values(
            {{"sound_enabled", on ? "yes" : "no"}, {"sound_disabled", on ? "no" : "yes"}});
        load(kLayout);
    }
    setDisapparanceOnBackButton();
    runEvent("show");
    return true;
}

MenuCallback SettingsLayer::get_callback_by_description(const std::string& description)
{
    if (description == "sound_on") return [this](eng::Ref*) { setSoundEnabled(true); };
    if (description == "sound_off") return [this](eng::Ref*) { setSoundEnabled(false); };
    if (startsWith(description, "mailto:"))
        return [description](eng::Ref*) { eng::Application::getInstance()->openURL(description); };
    if (description == "share")
        return [this](eng::Ref*) { shareOn("settings", this, [this](bool success) { onShared(success); }); };
    return LayerExt::get_callback_by_description(description);
}

// Sets both channels to the same value, so a mixed state disappears at the first press.
void SettingsLayer::setSoundEnabled(bool enabled)
{
    AudioEngine::shared()->soundEnabled(enabled);
    AudioEngine::shared()->musicEnabled(enabled);
    UserData::shared()->save();
    runEvent(enabled ? "sound_on" : "sound_off");
}

void SettingsLayer::onShared(bool success)
{
    // Uses one fixed flag, not one built from a network name as in ShareLayer.
    if (success) payGoldOnce(UserDataKey::fbShareStore, Config::shared()->get<int>("shareAward"));
}
