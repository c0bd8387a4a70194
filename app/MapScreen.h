#pragma once
// The campaign map in the application: what the map is handed (tutorials through the game's services, the
// windows of screens outside the map's library, which log that they are not built yet) and the classes its
// layouts build.

#include <memory>

struct MapServices;
class GameServices;

// Books the classes of the map's screens (start-up calls it; safe to call again).
void bookMapClasses();
// What the map is handed, with the game's services it passes on.
MapServices mapServices(std::shared_ptr<GameServices> game);
