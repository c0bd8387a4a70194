#pragma once
// The daily gifts. The instant gift shows on the campaign map once a calendar day: its prize is the gift of
// the streak of consecutive days with a gift (beyond the list a random one). The daily roulette turns once
// every 24 hours and gives a random gift. Both read "ini/daily_reward/gifts.xml" (element "gifts", one child
// per gift: the element name is its kind, "count" the amount) and are laid out by
// "ini/daily_reward/popup.xml" (macro "daily_kind" = "instant" or "roulette" tells the two apart).
//
// The day is the local calendar day of the engine's clock (rewards::dayNumber). The streak lives in
// "GameOpenComboCount", the time of the last gift in "GameOpenLastTime".

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>
#include <vector>

namespace eng
{
class Label;
class MenuItem;
} // namespace eng

class DailyReward : public LayerExt
{
public:
    static constexpr const char* kGiftsFile = "ini/daily_reward/gifts.xml";
    static constexpr const char* kPopupFile = "ini/daily_reward/popup.xml";

    enum GiftType
    {
        gold = 0,
        fuel = 1,
        ticket = 6,
        item1 = 7,
        item5 = 11,
        other = 12,
    };

    struct Gift
    {
        int type = gold;
        int count = 0;
        // The element name (the layouts build picture names from it).
        std::string name;
    };

    // The gift kind of an element name.
    static int typeOf(const std::string& name);
    // The gifts of the file, in order; empty (logged) when the file is missing or lists none.
    static std::vector<Gift> readGifts(const std::string& file = kGiftsFile);

    bool init() override;
    virtual Gift generateGift() = 0;
    // Stores now as the time of the last gift and pays the current gift (saved).
    void giveGift();
    static int getComboCount();
    // The streak the gift of today continues: one more than the stored one after a gift yesterday, else 0.
    static int comboForToday();
    static void setComboCount(int count);

    const std::vector<Gift>& getGifts() const { return _gifts; }
    const Gift& getCurrentGift() const { return _gift; }
    bool isGiven() const { return _given; }

protected:
    // Pays a gift into its counter or bonus item slot.
    static void pay(const Gift& gift);

    std::vector<Gift> _gifts;
    Gift _gift;
    bool _given = false;
};

class DailyRewardInstant : public DailyReward
{
public:
    static IntrusivePtr<DailyRewardInstant> create();
    bool init() override;
    Gift generateGift() override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void playIntro();
    void playOutro();
    void cb_close(eng::Ref* sender);
    int getGiftIndex() const { return _index; }
    int getCombo() const { return _combo; }

private:
    int _index = 0;
    int _combo = 0;
};

class DailyRewardRoulette : public DailyReward
{
public:
    static constexpr float kDefaultSpinTime = 5.f;
    static constexpr float kTimerPeriod = 0.5f;

    static IntrusivePtr<DailyRewardRoulette> create();
    bool init() override;
    Gift generateGift() override;
    void update(float dt) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    void disappearance() override;
    // Turns the wheel (only when a day has passed since the last gift); the gift is paid when it stops.
    bool spin();

    int getGiftIndex() const { return _index; }
    float getGiftAngle() const { return _angle; }
    eng::Label* getTimer() const { return _timer; }
    eng::MenuItem* getSpinButton() const { return _spinButton; }
    bool isSpinning() const { return _spinning; }

private:
    void refresh();

    eng::Label* _timer = nullptr;
    eng::MenuItem* _spinButton = nullptr;
    float _angle = 0.f;
    int _index = 0;
    bool _spinning = false;
};
