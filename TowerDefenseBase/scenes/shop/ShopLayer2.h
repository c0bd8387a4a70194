#pragma once
// The tabbed shop window: bonus items for gold, the pending gift of the tutorial, and rewarded videos for
// free fuel. Layout "ini/shop2/layer" + index + ".xml" (macros "<item>_cost", "<gift>_actived",
// "internet_enabled"): nodes "tab1", "tab2", ... whose menu items named after bonus items show their stock at
// their parameter "pathto_count"; events "showtab" + n, "bonusitem_purchased_" + item; callbacks
// "item:" + item, "gift:" + gift, "video:" + name; property "usedialog".
//
// The offers ("gift_gold", "gift_fuel", "gift_gear", "gift_ticket", "free_fuel") and their amounts come from
// "ini/shop/default_params.xml": each child of the root's first child is an offer, "name" and "value".

#include "TowerDefenseBase/scenes/shop/ShopSupport.h"
#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"
#include "ml/Singlton.h"

#include <map>
#include <string>
#include <vector>

class ScoreLayer;

class ShopLayer2 : public LayerExt, public LayerBlur
{
public:
    static constexpr const char* kLayoutPrefix = "ini/shop2/layer";
    static constexpr const char* kGoldDialog = "ini/dialogs/shop_gold.xml";
    static constexpr const char* kBlockImage = "images/loading.png";
    static constexpr float kVideoWait = 10.f;
    // A "free_fuel" offer of 0 gives this much.
    static constexpr int kDefaultFreeFuel = 10;

    class Dispatcher : public Singlton<Dispatcher>
    {
    public:
        static constexpr const char* kFile = "ini/shop/default_params.xml";
        void onCreate() override;
        // Reads the offers again (tests, content changes).
        void load(const std::string& file = kFile);
        // The amount of an offer; 0 for one the file does not list.
        int value(const std::string& name) const;
        bool has(const std::string& name) const { return _values.count(name) != 0; }

    private:
        friend class Singlton<Dispatcher>;
        Dispatcher() = default;
        std::map<std::string, int> _values;
    };

    // The press callback of a "shop:" query ("shop:2,index:1,tab:2", with or without the "shop:" in front):
    // shop 2 opens tab `tab` of the scene's shop, the battle's second shop, or a new window (index, tab).
    // Empty for a query that names another shop (logged).
    static MenuCallback dispatch_query(const std::string& query);

    static IntrusivePtr<ShopLayer2> create(int index, int tab);
    // The shop window on the screen now, or null.
    static ShopLayer2* current();

    ShopLayer2();
    ~ShopLayer2() override;
    bool init(int index, int tab);
    using LayerExt::init;
    void onEnter() override;
    void onExit() override;
    bool setProperty(const std::string& name, const std::string& value) override;
    using NodeExt::setProperty;
    MenuCallback get_callback_by_description(const std::string& description) override;

    void openTab(int tab);
    // True when bought.
    bool purchaseItem(const std::string& name);
    // Hands out a gift offer and closes the window; an unknown name credits nothing.
    void gift(const std::string& name);
    // A rewarded video for free fuel, with `layer` blocked while it plays.
    void video(const std::string& name, LayerExt* layer);
    // Fuel for a watched video: the "free_fuel" offer cut to the fuel cap; what was credited.
    static int creditFreeFuel();
    void setBonusesCount();
    int getBonusCount(const std::string& name) const;
    void checkGifts();

    int getIndex() const { return _index; }
    int getTab() const { return _tab; }
    bool getUseDialog() const { return _useDialog; }
    const std::vector<shop::BonusItem>& getTable() const { return _items; }

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    std::vector<shop::BonusItem> _items;
    IntrusivePtr<ScoreLayer> _scoreLayer;
    bool _useDialog = false;
    int _index = 1;
    int _tab = 1;
};
