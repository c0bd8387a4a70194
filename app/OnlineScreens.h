#pragma once
// The online arena in this build: the connector's desktop account (a random client id kept in the user data,
// the nickname from the "arenaNickname" setting or the system's user name) and its request log, installed
// once at start-up, and the arena's entry screen that the campaign map opens. The battle's online services
// are AppServices' (AppServices.h).

#include "ml/IntrusivePtr.h"

#include <memory>

namespace eng
{
class Layer;
}
class GameServices;

void installOnlineScreens();
// The arena's login screen, to push over the map; null (logged) when it cannot be made.
IntrusivePtr<eng::Layer> createArenaWindow(std::shared_ptr<GameServices> services);
