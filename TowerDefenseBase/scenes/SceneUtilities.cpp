/*
 * Offers hit tests for boxes and circles, a sprite maker that falls back to an empty sprite, and
 * the application's shutdown call. The shorter sprite tests forward to the one with a margin and a
 * reference node, and the circle test uses the box test as a quick rejection. Nothing here keeps
 * state between calls.
 */
#include "TowerDefenseBase/scenes/SceneUtilities.h"

#include "ml/ImageManager.h"

#include "engine/Application.h"
#include "engine/Diagnostics.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

#include <cmath>

namespace SceneUtilities
{

// A null node is never hit. Scale and rotation are not taken into account. A 40 by 20 node at
// (100, 50) with anchor 0.5 and margin 5 covers x from 75 to 125 and y from 35 to 65, borders
// excluded.
bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node, float margin,
                                 const eng::Node* reference)
{
    if (!node) return false;
    // Without a reference the point must already be in the space of the node's parent, where its
    // position is measured.
    const eng::Vec2 p = reference ? reference->convertToNodeSpace(point) : point;
    const eng::Vec2& position = node->getPosition();
    const eng::Vec2& anchor = node->getAnchorPoint();
    const eng::Size& size = node->getContentSize();
    const float left = position.x - size.width * anchor.x - margin;
    const float right = position.x + size.width * (1.f - anchor.x) + margin;
    const float bottom = position.y - size.height * anchor.y - margin;
    const float top = position.y + size.height * (1.f - anchor.y) + margin;
    return p.x > left && p.x < right && p.y > bottom && p.y < top;
}

bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node, float margin)
{
    return isSpriteIntersectsWithPoint(point, node, margin, nullptr);
}

bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node)
{
    return isSpriteIntersectsWithPoint(point, node, 0.f, nullptr);
}

bool isPointIntersectsWithPoint(const eng::Vec2& centreA, const eng::Vec2& centreB, const eng::Size& sizeA,
                                const eng::Size& sizeB)
{
    // Boxes that only touch do not overlap: widths 12 and 8 with centres 10 apart give 10 < 10,
    // which is false.
    return std::fabs(centreA.x - centreB.x) < (sizeA.width + sizeB.width) / 2 &&
           std::fabs(centreA.y - centreB.y) < (sizeA.height + sizeB.height) / 2;
}

bool isPointIntersectsWithCircle(const eng::Vec2& boxCentre, const eng::Vec2& circleCentre,
                                 const eng::Size& boxSize, float radius)
{
    // The corner test squares the radius, which would lose a negative sign.
    if (radius < 0.f) return false;
    if (!isPointIntersectsWithPoint(boxCentre, circleCentre, boxSize, eng::Size(radius * 2, radius * 2)))
        return false;
    const float halfW = boxSize.width / 2;
    const float halfH = boxSize.height / 2;
    const float dx = std::fabs(circleCentre.x - boxCentre.x);
    const float dy = std::fabs(circleCentre.y - boxCentre.y);
    // Facing an edge: the bounding boxes already overlap along the other axis.
    if (dx <= halfW || dy <= halfH) return true;
    // Distances past the corner. For a 20 by 20 box, radius 5 and centre offsets 13 and 14 they
    // are 3 and 4, and 9 + 16 <= 25 counts as a hit.
    const float cx = dx - halfW;
    const float cy = dy - halfH;
    return cx * cx + cy * cy <= radius * radius;
}

IntrusivePtr<eng::Sprite> spriteOrPlaceholder(const std::string& image, const std::string& owner)
{
    if (!image.empty() &&
        (ImageManager::shared()->spriteFrame(image) || eng::FileUtils::getInstance()->isFileExist(image)))
        if (IntrusivePtr<eng::Sprite> sprite = ImageManager::sprite(image)) return sprite;
    eng::log("%s: image [%s] is missing", owner.c_str(), image.c_str());
    return IntrusivePtr<eng::Sprite>(eng::Sprite::create());
}

void endApplication()
{
    eng::Application::getInstance()->end();
    eng::Director::getInstance()->end();
}

} // namespace SceneUtilities
