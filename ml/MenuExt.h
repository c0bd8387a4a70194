#pragma once
// A menu with the node extension ("menuext").

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Menu.h"

class MenuExt : public eng::Menu, public NodeExt
{
public:
    static IntrusivePtr<MenuExt> create();
    MenuExt() = default;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
};
