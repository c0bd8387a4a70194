/*
 * Clamps a scrolled node's position, measuring in view units and answering in the units of the
 * node's parent.
 */
#include "TowerDefenseBase/support/support.h"

#include "engine/Diagnostics.h"

#include <algorithm>
#include <cmath>

eng::Vec2 ScrollTouchInfo::fitPosition(const eng::Vec2& position, const eng::Size& view) const
{
    ENG_ASSERT_MSG(node, "node");
    float s = 1.f;
    for (const eng::Node* n = node.ptr(); n; n = n->getParent())
        s *= std::fabs(n->getScaleX());
    const eng::Size& content = node->getContentSize();
    const float width = content.width * s;
    const float height = content.height * s;
    // A node scaled to nothing cannot be fitted: it stays where it is asked to be.
    if (s <= 0.f) return position;
    // Leaves only the inverse of the ancestors' scale: view 800, content 1000, node scale 1 and
    // parent scale 2 give own 0.5 and minX -600.
    const float own = std::fabs(node->getScaleX()) / s;
    const float minX = (std::fabs(view.width) - std::fabs(width)) * own;
    const float minY = (std::fabs(view.height) - std::fabs(height)) * own;
    float x = std::max(std::min(position.x, 0.f), minX);
    float y = std::max(std::min(position.y, 0.f), minY);
    // minY is positive here, so half of it leaves equal margins.
    if (view.height > height) y = minY / 2.f;
    if (view.width > width) x = minX / 2.f;
    return eng::Vec2(x, y);
}
