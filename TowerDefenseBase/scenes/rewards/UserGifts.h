#pragma once
// The gift window of a battle: the next bonus-item gift of "ini/usersgift.xml" (its element "awards"), shown
// at the level and wave the battle layer reads from the same file's element "levels". "get_gift" takes it.
// Nodes "gifts/" + bonus index (one is shown) and "gifts/count".

#include "TowerDefenseBase/support/Awards.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>
#include <vector>

class UserGifts : public LayerExt
{
public:
    static constexpr const char* kLayout = "ini/usersgift.xml";

    // Null when gifts are off, the file is missing, or the next gift is not a bonus item.
    static IntrusivePtr<UserGifts> create();
    bool init() override;
    bool loadXmlEntity(const std::string& name, const pugi::xml_node& element) override;
    MenuCallback get_callback_by_description(const std::string& description) override;
    // Grants the gift and moves the counter on; the window goes.
    void getGift();

    const std::vector<IntrusivePtr<Award>>& getAwards() const { return _awards; }

private:
    std::vector<IntrusivePtr<Award>> _awards;
    bool _taken = false;
};
