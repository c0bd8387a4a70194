#pragma once
// The tower table ("ini/towers.xml"): battle prices per level, laboratory prices, sell rates, unlock rules
// and the display values (damage, range, speed on a 1..top scale) derived from each tower's level files.

#include "ml/Singlton.h"

#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

class mlTowersInfo : public Singlton<mlTowersInfo>
{
    friend class Singlton<mlTowersInfo>;

public:
    struct towerInfo
    {
        bool playable = false;
        float sell = 0.f;
        int minlevel = 0;
        int goldPrice = -1;
        std::vector<unsigned> cost;
        std::vector<unsigned> costLab;
        std::vector<float> dmg;
        std::vector<float> rng;
        std::vector<float> spd;
        std::string desc;
        int index = 0;
        float labDmg = 0.f;
        float labRng = 0.f;
        float labSpd = 0.f;
        // The raw attack radius of each level, kept so the range in pixels needs no scale round trip.
        std::vector<float> radius;
    };

    // Loads "ini/towers.xml", then makes the towers unlocked by the campaign available.
    void onCreate() override;

    // Empties the table and reads `path` instead (the table is otherwise read once per run). Tests use it.
    void load(const std::string& path);

    bool isExist(const std::string& name) const;
    // The laboratory raises a tower at most this far, and never past the tower's own top level.
    static constexpr int kLaboratoryMaxLevel = 5;
    // The highest laboratory level that does something for the tower in battle (where the laboratory level
    // is the level a tower may be upgraded to): the number of its levels, at most kLaboratoryMaxLevel; 0 for
    // an unknown tower.
    int getLaboratoryTopLevel(const std::string& name) const;
    // Levels count from 1. 0 for an unknown tower, 999 past the defined levels.
    unsigned getCost(const std::string& name, unsigned level) const;
    unsigned getCostLab(const std::string& name, unsigned level) const;
    // Price of that level x sell rate, truncated; 0 for an unknown tower or a level past the list.
    unsigned getSellCost(const std::string& name, unsigned level) const;
    // Display values, truncated; 0 for level 0, an unknown tower or a level past the list.
    int get_dmg(const std::string& name, unsigned level) const;
    int get_rng(const std::string& name, unsigned level) const;
    int get_spd(const std::string& name, unsigned level) const;
    int get_dmg_forlab(const std::string& name) const;
    int get_rng_forlab(const std::string& name) const;
    int get_spd_forlab(const std::string& name) const;
    std::string get_desc(const std::string& name, unsigned level) const;
    // The raw attack radius of the level; 0 for an unknown tower or a level past the list.
    float radiusInPixels(const std::string& name, unsigned level) const;

    // With `fromUserData` false the cached flag; with true the stored value, defaulting to membership of the
    // default playable set.
    bool get_playable(const std::string& name, bool fromUserData = false) const;
    // Refuses an unknown tower, a locked one (upgrade level 0) and one more than the maximum.
    bool set_playable(const std::string& name, bool value);
    unsigned get_playable_count() const;
    unsigned get_playable_count_max() const;
    // The i-th playable tower in name order; empty when there is none.
    std::string get_playable_tower_name(unsigned index) const;
    // All tower names in file order.
    void fetch(std::list<std::string>& names) const;
    // The playable ones in name order.
    void fetch_playable_tower_names(std::vector<std::string>& names) const;
    // -1 for an unknown tower or one not sold for coins.
    int get_coin_price(const std::string& name) const;
    // Stored flag; when never written, true exactly for towers without a coin price.
    bool get_purchased(const std::string& name) const;
    void set_purchased(const std::string& name);
    // Towers whose minimum level the campaign has passed get an upgrade level of at least 1.
    void checkAvailabledTowers();
    int getCostFotDig() const { return _digcost; }

    float getMaxDamage() const { return _maxDamage; }
    float getMaxRange() const { return _maxRange; }
    float getMaxSpeed() const { return _maxSpeed; }
    const std::vector<float>& getLaboratoryUpgrade() const { return _laboratoryUpgrade; }
    const std::map<std::string, towerInfo>& getTowers() const { return _towers; }

private:
    mlTowersInfo() = default;

    const towerInfo* find(const std::string& name) const;
    // Reads one tower's level files and appends the raw values; false when the tower cannot be shown.
    bool loadLevels(const std::string& name, towerInfo& info);

    int _digcost = 0;
    std::map<std::string, towerInfo> _towers;
    std::set<std::string> _defaultPlayable;
    std::vector<float> _laboratoryUpgrade;
    float _maxDamage = 0.f;
    float _maxRange = 0.f;
    float _maxSpeed = 0.f;
    // The top of the display scale in force when the table was read.
    float _top = 10.f;
};
