#include "ml/MenuExt.h"

IntrusivePtr<MenuExt> MenuExt::create()
{
    auto menu = make_intrusive<MenuExt>();
    if (!menu->init()) menu.reset(nullptr);
    return menu;
}

bool MenuExt::init()
{
    return eng::Menu::init() && NodeExt::init();
}
