#pragma once
// A sprite with the node extension ("spriteext").

#include "ml/IntrusivePtr.h"
#include "ml/NodeExt.h"

#include "engine/Sprite.h"

class SpriteExt : public eng::Sprite, public NodeExt
{
public:
    static IntrusivePtr<SpriteExt> create();
    SpriteExt() = default;
    bool init() override;
    eng::Node* as_node_pointer() override { return this; }
};
