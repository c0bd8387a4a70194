#pragma once
// Wires the campaign map into the application: the main menu's play button opens the map, whose windows of
// screens outside the map's library come from here (or log that they are not built yet). Start-up calls it
// once.

struct MapServices;

void installMapScreen();
// What the map is handed: tutorials, the windows of other screens, the shop's callbacks.
MapServices mapServices();
