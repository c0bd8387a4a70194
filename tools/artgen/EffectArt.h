#pragma once
// Pictures of the battle's shot effects, one drawing per kind (option effect=KIND of an image or frame line):
// they replace the shape of the line and animate over the frames of a run by themselves.
//
//   splash   a burst of dust and sparks that widens and fades (FILL: the burst colour)
//   explosion a fireball that swells and turns to smoke, with debris falling back (FILL: the fire's colour)
//   dust     a low puff of dust where a unit falls, rising and fading (FILL: the dust's colour)
//   bolt     a jagged lightning bolt from the left edge to the right edge, a new path every frame
//   crackle  small electric arcs around the middle, see-through so the unit stays visible
//   flames   tongues of fire rising from the bottom, flickering from frame to frame
//   heal     a medical cross that swells, with sparkles rising around it (FILL: its colour)
//   iceblock a block of clear ice with light edges and cracks
//   icepatch a flat patch of frost on the ground (flattened for the isometric map), a different one per
//   picture frost    a tile of frost crystals

#include "Canvas.h"

#include <string>

namespace artgen
{

// Whether KIND is one of the kinds above.
bool isEffectKind(const std::string& kind);
// The kinds, comma separated (for error messages).
const char* effectKinds();
// Draws picture `index` of the `count` of its line's run of the kind over the whole canvas, in `colour`
// (frames of an animation, or variants such as the ice patches).
void drawEffect(Canvas& canvas, const std::string& kind, const Rgba& colour, int index, int count);

} // namespace artgen
