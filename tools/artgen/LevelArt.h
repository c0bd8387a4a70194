#pragma once
// Pictures painted from the game's own geometry: a battle background from a level file (ground, every route's
// lanes, the tower places, the hero base point, the ground under the decorations) and the campaign map
// picture from the map layout (the paths between the locations and a clearing at each). Level coordinates
// have y up and the picture's bottom-left corner at (0, 0), as the battle draws them.

#include "Canvas.h"

#include <string>

namespace artgen
{

// The level file's text; false with `error` when it is not a level.
bool paintLevel(const std::string& xml, Canvas& out, std::string& error);

// The map layout's text; `picture` becomes the image of its node named "map". False with `error` when the
// layout has no such node.
bool paintCampaign(const std::string& xml, Canvas& out, std::string& picture, std::string& error);

} // namespace artgen
