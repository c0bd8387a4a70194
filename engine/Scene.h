#pragma once
// A scene is the root of a node tree run by the director. It fills the window and ignores its anchor.

#include "engine/Node.h"

namespace eng
{

class Scene : public Node
{
public:
    static Scene* create();
    bool init() override;

protected:
    Scene();
};

} // namespace eng
