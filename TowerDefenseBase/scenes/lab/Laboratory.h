#pragma once
// The laboratory's classic form: one row per tower with its laboratory level, price and values, an upgrade
// button that asks for confirmation and previews the next level, the purchase of towers sold for gold, and
// the choice of the towers taken into battle.
//
// "ini/laboratory/lab.xml" (parameters "laboratory_images_path" and "position"; children "bg", "container"
// (a scroll menu), "menu_select/playable_count_text"; events "appearance", "disappearance") and one row per
// tower from "ini/laboratory/item.xml" (macro "tower_name"). Button callbacks carry the tower name:
// "upgrade:<tower>", "confirm:<tower>", "cancel:<tower>", "info:<tower>", "purchase:<tower>",
// "select:<tower>", "playable:<tower>:yes|no", and "mode:select", "mode:normal", "close".

#include "ml/IntrusivePtr.h"
#include "ml/LayerExt.h"

#include <string>

class ScrollMenu;

class Laboratory : public LayerExt, public LayerBlur
{
public:
    static constexpr const char* kDirectory = "ini/laboratory";
    static constexpr const char* kLayout = "lab.xml";
    static constexpr const char* kItem = "ini/laboratory/item.xml";
    static constexpr const char* kDescription = "ini/laboratory/itemDescription.xml";
    static constexpr float kFadeDuration = 0.5f;

    static IntrusivePtr<Laboratory> create();
    bool init() override;
    void onEnter() override;
    MenuCallback get_callback_by_description(const std::string& description) override;

    // Buys the tower's next level; false with too little gold or at the top.
    bool upgradeTower(const std::string& name);
    void selectTower(const std::string& name);
    void showConfirmMenu(const std::string& name, bool show);
    void switchInfoBox(const std::string& name, bool show);
    // With `next` the values of the next laboratory level are shown (the preview of an upgrade).
    void setIndicator(const std::string& name, bool next);
    void setCost(const std::string& name);
    void setParam(const std::string& name, bool next);
    void setIcon(const std::string& name, bool next);
    void setPlayable(const std::string& name);
    void normalStateForAllItemExcept(const std::string& name);

    void cb_mode(const std::string& mode);
    void cb_playable(const std::string& name, bool value);
    void cb_purchase(const std::string& name);
    void cb_select(const std::string& name);
    void cb_info(const std::string& name);
    void cb_upgrade(const std::string& name);
    void cb_confirm(const std::string& name);
    bool cb_confirmAndCloseDescription(const std::string& name);
    void cb_cancel(const std::string& name);
    void cb_close();
    void fadeenter();
    void fadeexit();

    // The row of a tower; fatal assertion "item" for a tower without one.
    eng::Node* item(const std::string& name);
    const std::string& getMode() const { return _mode; }
    ScrollMenu* getMenu() const { return _menu; }

    bool isBlurActive() override { return !isRunning(); }
    void visitContent(eng::Renderer* renderer, const eng::AffineTransform& transform,
                      uint32_t flags) override;
    void visit(eng::Renderer* renderer, const eng::AffineTransform& parentTransform,
               uint32_t parentFlags) override;

private:
    void buildItem(const std::string& name);
    void refresh(const std::string& name);
    void updatePlayableCount();
    eng::Node* part(const std::string& name, const std::string& path);

    ScrollMenu* _menu = nullptr;
    eng::Node* _holder = nullptr;
    std::string _imagesPath;
    float _bgScale = 1.f;
    std::string _mode = "normal";
    bool _closing = false;
};
