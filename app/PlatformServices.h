#pragma once
// Wires the platform's game services into the game: the achievements reported to them as the player's own
// file keeps them, and their account as the arena's identity. Start-up calls installPlatformServices once
// and signs in once the Java side is in place. (Adverts and leaderboard scores go through AppServices.)

void installPlatformServices();
// Signs in to the game services; the answer comes on a later frame.
void signInToGameServices();

// Sends the achievement progress gathered since the last send; every save of the user data does.
void flushAchievementProgress();
