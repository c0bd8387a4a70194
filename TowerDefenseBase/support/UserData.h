#pragma once
// The player's persistent progress and settings: one XML file in the writable directory,
// "<root><KEY value="..."/>...</root>", read and written through typed get/write by key.
//
// Nothing is cached: every get walks the document, every write edits it, and nothing reaches
// the disk before save(). Saving replaces the file atomically and keeps the previous content as
// "<file>.bak"; a file that cannot be parsed at start is moved aside, never overwritten.
// A key that cannot be an element name (a tower called "fire tower") is stored with each offending
// character written as "_xHH_"; keys that are valid names are stored as they stand.

#include "ml/ObServer.h"
#include "ml/Singlton.h"

#include <pugixml.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace UD
{
// The one document of the store, held for the whole run.
extern pugi::xml_document Doc;
} // namespace UD

class UserData : public Singlton<UserData>
{
public:
    using HeroesObserver = ObServer<UserData, void()>;
    using TowerObserver = ObServer<UserData, void(const std::string&)>;
    using BonusItemObserver = ObServer<UserData, void(int)>;

    static constexpr const char* kFileName = "xmlfile_pugi.xml";

    void onCreate() override;

    // Raw access.
    std::string get_string(const std::string& key, const std::string& defaultValue = std::string()) const;
    void write_string(const std::string& key, const std::string& value);
    pugi::xml_node getXmlRoot() const;

    // Typed access for bool, int, float, std::string and uint64_t. A missing key or an empty stored
    // text yields the default.
    template <class T> T get(const std::string& key, const T& defaultValue = T()) const;
    template <class T> void write(const std::string& key, const T& value);
    std::string get(const std::string& key, const char* defaultValue) const;
    void write(const std::string& key, const char* value);

    // Persistence. Both answer true only when the file was replaced.
    bool save();
    bool clear();
    // Forms the path again from the engine's current writable directory and reads the file anew,
    // as a fresh start would (the active hero slot is reset; subscribers stay). Used by tools and
    // tests that point the writable directory somewhere else after the first access.
    void reload();
    const std::string& getFilePath() const { return _path; }

    // Level progress.
    int level_getCountPassed() const;
    void level_setCountPassed(int count);
    int level_incrementPassed();
    void level_complite(int level);
    int level_getScoresByIndex(int level) const;
    void level_setScoresByIndex(int level, int score);

    // Towers.
    int tower_upgradeLevel(const std::string& name) const;
    void tower_upgradeLevel(const std::string& name, int level);

    // Bonus items by slot number.
    int bonusitem_count(int index) const;
    int bonusitem_add(int index, int count);
    int bonusitem_sub(int index, int count);

    // Hero squad.
    std::vector<unsigned> hero_getSelected() const;
    void hero_setActiveSlot(int slot);
    int hero_getActiveSlot() const { return _currentHeroSlot; }
    void hero_select(unsigned index);
    void hero_unselect(unsigned index);
    void hero_writeArray(std::vector<unsigned> list);

    // Hero selection changed.
    HeroesObserver& observerHeroesChanged() { return _heroesChanged; }
    // A tower's upgrade level changed; the argument is the tower name.
    TowerObserver& observerTowerUpgraded() { return _towerUpgraded; }
    // The file was replaced by save(): what was written before it is on disk.
    HeroesObserver& observerSaved() { return _saved; }
    // A bonus item's stock changed; the argument is its slot. (A shop over the battle refreshes the box.)
    BonusItemObserver& observerBonusItemChanged() { return _bonusItemChanged; }

private:
    friend class Singlton<UserData>;
    UserData() = default;

    void load();
    bool moveAside(const std::string& path);
    bool writeFile(const std::string& bytes);
    std::string serialize() const;

    HeroesObserver _heroesChanged;
    TowerObserver _towerUpgraded;
    HeroesObserver _saved;
    BonusItemObserver _bonusItemChanged;
    int _currentHeroSlot = -1;

    std::string _path;
    // Set while an unparsable file could not be moved aside; saving would overwrite it.
    bool _movePending = false;
};

template <> bool UserData::get<bool>(const std::string& key, const bool& defaultValue) const;
template <> int UserData::get<int>(const std::string& key, const int& defaultValue) const;
template <> float UserData::get<float>(const std::string& key, const float& defaultValue) const;
template <>
std::string UserData::get<std::string>(const std::string& key, const std::string& defaultValue) const;
template <> uint64_t UserData::get<uint64_t>(const std::string& key, const uint64_t& defaultValue) const;
template <> void UserData::write<bool>(const std::string& key, const bool& value);
template <> void UserData::write<int>(const std::string& key, const int& value);
template <> void UserData::write<float>(const std::string& key, const float& value);
template <> void UserData::write<std::string>(const std::string& key, const std::string& value);
template <> void UserData::write<uint64_t>(const std::string& key, const uint64_t& value);

// Seconds from the "%d-%d-%d-%d" stamp (second, minute, hour, day of the year) stored under `key`
// to the current local time; 0 when there is no stamp. The year is not stored, so the answer is
// negative across a new year.
int64_t getElapsedTimeFromPreviosLaunch(const std::string& key);

// Grants the starter bonus items of "ini/bonusitems.xml" once per install.
void checkDefaultBonusesItems();

// Keys that several parts of the game share, with the defaults they are read with.
namespace UserDataKey
{
inline constexpr const char* soundEnabled = "sound_enabled";
inline constexpr const char* musicEnabled = "music_enabled";
inline constexpr const char* soundVolume = "sound_volume";
inline constexpr const char* musicVolume = "music_volume";
inline constexpr const char* fullscreen = "fullscreen";
inline constexpr const char* levelPassed = "level_passed";
inline constexpr const char* heroCurrent = "hero_current";
inline constexpr const char* maxFuelValue = "max_fuel_value";
inline constexpr const char* scoreTimer = "score_timer";
inline constexpr const char* gameTime = "gametime";
inline constexpr const char* locationsCount = "locations_count";
inline constexpr const char* lastGameResult = "lastgameresult";
inline constexpr const char* gameWinCounter = "gamewincounter";
inline constexpr const char* loseCounter = "lose_counter";
inline constexpr const char* heroPointsGift = "heropoints_gift";
inline constexpr const char* heroRoomVisited = "heroroom_visited";
inline constexpr const char* bonusItemDefaultGetted = "bonusitemdefaultgetted";
inline constexpr const char* lootPickerBought = "lootPickerBought";
inline constexpr const char* useTutorial = "usetutorial";
inline constexpr const char* tutorialLootDrop = "tutoriallootdrop";
inline constexpr const char* giftCounter = "gift_counter";
inline constexpr const char* gameOpenComboCount = "GameOpenComboCount";
inline constexpr const char* gameOpenLastTime = "GameOpenLastTime";
inline constexpr const char* shopGift = "shopgift";
inline constexpr const char* unshowAd = "unshowad";
inline constexpr const char* awardForRate = "award_for_rate";
inline constexpr const char* fbShareStore = "fb_share_store";
inline constexpr const char* eulaAccept = "eula_accept";
inline constexpr const char* finalMovieShown = "final_movie_shown";
inline constexpr const char* awardRealDefault = "award_was_obtained_for_real_default";

std::string levelComplete(int level);                       // "level_" + N + "complite_"
std::string levelScores(int level);                         // "level_" + N + "scores_"
std::string towerUpgradeLevel(const std::string& tower);    // "tower_upgrade_level" + tower
std::string bonusItem(int index);                           // "bonusitem" + index
std::string scores(int counter);                            // "scores_" + i
std::string levelStars(int level);                          // "levelstars_" + N
std::string levelUnlocked(int level);                       // "level_unlocked" + N
std::string mapLevelPathShowed(int level);                  // "map_level_" + N + "_pathshowed"
std::string mapLevelAppearance(int level, int stars);       // "map_level_appearance" + N + "_" + stars
std::string levelSuccessfull(int level);                    // "level_successfull" + N
std::string levelSuccessfullHard(int level);                // "level_successfull_hard" + N
std::string levelStar3Normal(int level);                    // "level_star3normal" + N
std::string levelStar3Hard(int level);                      // "level_star3hard" + N
std::string level3Star(int level);                          // "level_3star" + N
std::string boughtScores(int counter);                      // "bought_scores" + i
std::string towerPlayable(const std::string& tower);        // "tower_playable_" + tower
std::string towerPurchased(const std::string& tower);       // "tower_purchased_" + tower
std::string heroBought(const std::string& hero);            // "hero_bought" + hero
std::string heroExp(const std::string& hero);               // "hero_exp" + hero
std::string heroPoints(const std::string& hero, int skill); // "hero_points" + hero + i
std::string heroLevel(int level, const std::string& hero);  // "herolevel_" + level + hero
std::string heroTestDrive(const std::string& hero);         // "HeroTestDriveCountLaunched" + hero
std::string newLabelHero(int hero);                         // "newlabelhs" + i
std::string tutorial(const std::string& name);              // "tutorial" + name
std::string showUnitInfo(const std::string& unit);          // "showunitinfo_" + unit
std::string shared(const std::string& name);                // "shared_" + name
std::string leaderboardRecord(const std::string& id);       // "PlayServises_Leaderboard_record" + id
} // namespace UserDataKey

namespace UserDataDefault
{
inline constexpr bool soundEnabled = true;
inline constexpr bool musicEnabled = true;
inline constexpr float soundVolume = 1.0f;
inline constexpr float musicVolume = 0.3f;
// Windowed on the first launch of a desktop build: a game should not take the whole screen unasked.
inline constexpr bool fullscreen = false;
inline constexpr bool useTutorial = true;
inline constexpr bool bonusItemDefaultGetted = true;
} // namespace UserDataDefault
