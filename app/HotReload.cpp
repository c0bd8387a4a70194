/*
 * Watches the XML files under the resource root and brings edits into the running game. Each
 * reload compares a new scan with _known, which holds the last accepted text and stamp of each
 * file. Well-formed edits are accepted and restart the screen; a broken or removed file is covered
 * by its previous text, kept in a temporary folder searched first. The constructor takes the
 * baseline, so edits made before it are not noticed.
 */
#include "app/HotReload.h"

#include "TowerDefenseBase/game/HeroExp.h"
#include "TowerDefenseBase/game/tower.h"
#include "TowerDefenseBase/game/unit/mlUnitInfo.h"
#include "TowerDefenseBase/scenes/gamegs/GameScene.h"
#include "engine/Actions.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/XmlFile.h"
#include "ml/Language.h"
#include "ml/loadxml/xmlLoader.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace
{

constexpr float kErrorSeconds = 8.f;
// Close to the largest int, so the message draws above the scene's other children.
constexpr int kErrorZOrder = 0x7ffffff0;

// Binary mode keeps the bytes as they are, so texts compare exactly. A file that cannot be opened
// gives an empty text, which xmlError then rejects.
std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Empty when the text is well-formed XML with a root element; else what is wrong and where ("line L, column
// C: ...", as the game's own reader reports it).
std::string xmlError(const std::string& text, const std::string& file)
{
    pugi::xml_document doc;
    eng::XmlError error;
    // Quiet because reload logs the returned message itself.
    eng::XmlOptions quiet;
    quiet.quiet = true;
    if (eng::parseXml(doc, text, file, &error, quiet) == eng::XmlRead::ok) return std::string();
    return "line " + std::to_string(error.line) + ", column " + std::to_string(error.column) + ": " +
           error.message;
}

} // namespace

HotReload::HotReload()
    : _root(eng::FileUtils::getInstance()->getResourceRoot()), _restart(&HotReload::restartCurrentScreen),
      _showError(&HotReload::showOnScreen)
{
    // Texts are read along with the stamps: once a file is broken on disk, its good version can
    // come only from here.
    _known = scan(true);
}

HotReload::~HotReload()
{
    if (_shadow.empty()) return;
    auto* files = eng::FileUtils::getInstance();
    std::vector<std::string> paths = files->getSearchPaths();
    // The folder leaves the search paths before it is deleted, so no lookup is sent to a missing
    // folder.
    std::erase(paths, _shadow);
    files->setSearchPaths(paths);
    std::error_code ec;
    fs::remove_all(_shadow, ec);
}

std::map<std::string, HotReload::Entry> HotReload::scan(bool withText) const
{
    std::map<std::string, Entry> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(_root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    {
        if (!it->is_regular_file(ec) || it->path().extension() != ".xml") continue;
        // Relative with forward slashes, so the name serves as the map key, in messages and as the
        // path inside the shadow folder.
        const std::string name = fs::relative(it->path(), _root, ec).generic_string();
        if (ec || name.empty()) continue;
        Entry entry;
        const auto time = fs::last_write_time(it->path(), ec).time_since_epoch().count();
        // Mixes time and size so that a change in either shows. Time 1000 with size 5 gives 1000 ^
        // 10 = 994, and with size 6 it gives 996. Stamps are only compared for equality.
        entry.stamp = static_cast<long long>(time) ^ (static_cast<long long>(it->file_size(ec)) << 1);
        if (withText) entry.text = readText(it->path());
        out[name] = std::move(entry);
    }
    return out;
}

void HotReload::keepPrevious(const std::string& name, const std::string& text)
{
    auto* files = eng::FileUtils::getInstance();
    if (_shadow.empty())
    {
        std::error_code ec;
        // mkdtemp overwrites the X's in place, so afterwards pattern holds the real folder name.
        // The folder is made on first need and then reused.
        std::string pattern = (fs::temp_directory_path(ec) / "td-previous-content-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
        {
            eng::log("hot reload: no folder for the previous content; [%s] is read as it is now",
                     name.c_str());
            return;
        }
        _shadow = pattern + "/";
        // Searched before every other path, so the previous text hides the broken file.
        files->addSearchPath(_shadow, true);
    }
    const fs::path target = fs::path(_shadow) / name;
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) eng::log("hot reload: the previous text of [%s] cannot be kept", name.c_str());
}

// Called when a new version is accepted; a copy left behind would go on hiding the file. Removing
// a copy that does not exist is not an error.
void HotReload::dropShadow(const std::string& name)
{
    if (_shadow.empty()) return;
    std::error_code ec;
    fs::remove(fs::path(_shadow) / name, ec);
}

HotReload::Report HotReload::reload()
{
    Report report;
    // A direct call also restarts the wait, so poll does not look again right after it.
    _sinceLook = 0.f;
    // Stamps alone pick the candidates, and only those files have their text read.
    std::map<std::string, Entry> now = scan(false);
    std::vector<std::string> names;
    for (const auto& [name, entry] : now)
    {
        auto it = _known.find(name);
        if (it == _known.end() || it->second.stamp != entry.stamp) names.push_back(name);
    }
    for (const auto& [name, entry] : _known)
        if (!now.count(name)) names.push_back(name);

    for (const std::string& name : names)
    {
        auto known = _known.find(name);
        if (!now.count(name))
        {
            if (known == _known.end()) continue;
            report.errors.push_back(name + " was removed; its previous content stays");
            keepPrevious(name, known->second.text);
            // Forgotten so that the removal is reported once. If the file comes back it counts as
            // new.
            _known.erase(known);
            continue;
        }
        const std::string text = readText(fs::path(_root) / name);
        // Saved without a change, or put back to its last good text: only the stamp moves on. A
        // shadow copy from an earlier error holds this same text, so it may stay.
        if (known != _known.end() && known->second.text == text)
        {
            known->second.stamp = now[name].stamp;
            continue;
        }
        const std::string error = xmlError(text, name);
        if (!error.empty())
        {
            report.errors.push_back(name + ": " + error + "; its previous content stays");
            if (known != _known.end())
            {
                keepPrevious(name, known->second.text);
                // The stamp moves on so the same broken file is not reported at every look, while
                // the text stays at the last good version for later use.
                known->second.stamp = now[name].stamp;
            }
            continue;
        }
        dropShadow(name);
        Entry& entry = _known[name];
        entry.text = text;
        entry.stamp = now[name].stamp;
        report.reloaded.push_back(name);
    }

    // Files were written under the shadow folder or changed by an editor: nothing cached may answer for them.
    if (!names.empty()) invalidateContentCaches();
    for (const std::string& line : report.errors)
    {
        eng::log("content error: %s", line.c_str());
        if (_showError) _showError("content error: " + line);
    }
    // Errors alone leave the current screen running. The caches were dropped above, so the restart
    // reads the new content.
    if (!report.reloaded.empty())
    {
        for (const std::string& name : report.reloaded)
            eng::log("hot reload: [%s] changed", name.c_str());
        if (_restart) _restart();
        report.restarted = static_cast<bool>(_restart);
    }
    return report;
}

// With interval 1 and dt 0.25 the fourth call looks, and reload sets the sum back to zero. True
// means something was accepted or reported, not that the screen restarted.
bool HotReload::poll(float dt, float interval)
{
    _sinceLook += dt;
    if (_sinceLook < interval) return false;
    const Report report = reload();
    return !report.reloaded.empty() || !report.errors.empty();
}

void HotReload::invalidateContentCaches()
{
    // The lookups and parsed documents first: the tables below read the files again through them.
    eng::FileUtils::getInstance()->purgeCachedEntries();
    xmlLoader::purgeDocumentCache();
    mlUnitInfo::shared()->clear();
    mlTowersInfo::shared()->load("ini/towers.xml");
    HeroExp::shared()->load();
    xmlLoader::clearAnimationCache();
    Language::shared()->load();
}

void HotReload::restartCurrentScreen()
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    // Only a running battle can be restarted in place. With another screen, or none, the cast
    // gives null and the message is logged instead.
    if (auto* battle = dynamic_cast<GameScene*>(running))
    {
        battle->restartLevel();
        return;
    }
    eng::log("hot reload: the current screen shows the new content when it is opened again");
}

void HotReload::showOnScreen(const std::string& text)
{
    eng::Scene* running = eng::Director::getInstance()->getRunningScene();
    if (!running) return;
    // One message at a time: a new one replaces the old, while the log has them all.
    if (eng::Node* old = running->getChildByName(kErrorLabel)) old->removeFromParent();
    auto* director = eng::Director::getInstance();
    const eng::Size visible = director->getVisibleSize();
    // Centred under the battle's top bar, wrapped to the screen, outlined so it reads over any map.
    eng::Label* label = eng::Label::createWithSystemFont(text, "", 22.f, eng::Size(visible.width - 60.f, 0.f),
                                                         eng::TextHAlignment::CENTER);
    if (!label) return;
    label->setName(kErrorLabel);
    label->setColor(eng::Color3B(255, 80, 80));
    label->enableOutline(eng::Color4B(0, 0, 0, 255), 2);
    // Anchored at its top centre, so a long message grows downwards from 110 below the top edge. A
    // visible width of 1136 wraps the text at 1076, leaving 30 on each side.
    label->setAnchorPoint(eng::Vec2(0.5f, 1.f));
    label->setPosition(director->getVisibleOrigin() + eng::Vec2(visible.width / 2.f, visible.height - 110.f));
    running->addChild(label, kErrorZOrder);
    label->runAction(eng::Sequence::create(eng::DelayTime::create(kErrorSeconds), eng::RemoveSelf::create()));
}
