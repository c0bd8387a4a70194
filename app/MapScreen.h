#pragma once
// The campaign map in the application: what the map is handed (tutorials through the game's services, the
// meta screens its buttons open, the "shop:" and "video:" offers of its layouts, the day of the daily gift)
// and the classes its layouts build.

#include "ml/IntrusivePtr.h"

#include <memory>
#include <string>

namespace eng
{
class Layer;
}
struct MapServices;
class GameServices;

// Books the classes of the map's screens (start-up calls it; safe to call again).
void bookMapClasses();
// What the map is handed, with the game's services it passes on.
MapServices mapServices(std::shared_ptr<GameServices> game);
// A meta screen of the map by name ("itemshop", "heroes", "heroes2", "roulete", "daily_reward",
// "dailyrewardinstant", "slotmachine", "shop" with index and tab); null for a name it does not know.
IntrusivePtr<eng::Layer> createMapWindow(const std::string& screen, int index, int tab);
