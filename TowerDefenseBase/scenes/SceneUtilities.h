#pragma once
// Geometry helpers of the screens (hit tests of sprites, boxes and circles) and a sprite maker for optional
// art.

#include "ml/IntrusivePtr.h"

#include "engine/Types.h"

#include <string>

namespace eng
{
class Node;
class Sprite;
} // namespace eng

namespace SceneUtilities
{

// Whether the point (converted into `reference`'s space when one is given) lies strictly inside the node's
// box around its position: the anchor point gives the left and bottom extents, the rest of the content size
// the right and top ones, and the margin widens every side.
bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node, float margin,
                                 const eng::Node* reference);
bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node, float margin);
bool isSpriteIntersectsWithPoint(const eng::Vec2& point, const eng::Node* node);

// Two boxes given by their centres and sizes overlap.
bool isPointIntersectsWithPoint(const eng::Vec2& centreA, const eng::Vec2& centreB, const eng::Size& sizeA,
                                const eng::Size& sizeB);
// A box (centre, size) and a circle (centre, radius) overlap: the bounding boxes first, then the edges and
// the distance to the nearest corner.
bool isPointIntersectsWithCircle(const eng::Vec2& boxCentre, const eng::Vec2& circleCentre,
                                 const eng::Size& boxSize, float radius);

// The image manager's sprite for a frame or file that exists; otherwise a line naming `owner` and the missing
// image, and an empty sprite, so that screens with placeholder art missing still work.
IntrusivePtr<eng::Sprite> spriteOrPlaceholder(const std::string& image, const std::string& owner);

// Asks the host to end the application (its main loop stops at the end of the frame).
void endApplication();

} // namespace SceneUtilities
