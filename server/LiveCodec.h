#pragma once
// The stored form of a live game (everything but the snapshot texts) as compact JSON, for stores that keep
// live games in a database.

#include "server/Model.h"

#include <string>

namespace arena
{

std::string encodeLive(const GameLive& g);
// False when the text is not a stored live game.
bool decodeLive(const std::string& text, GameLive& g);

} // namespace arena
