#pragma once
// What a battle reads and writes outside itself: the player's data, the score counters, the tower, unit and
// hero tables, the achievements and the sound. The services themselves stay the process's singletons; they
// are reached in one place (fromSingletons) and handed to the board when it is made.

class Achievements;
class AudioEngine;
class HeroExp;
class mlTowersInfo;
class mlUnitInfo;
class ScoreCounter;
class UserData;

struct BattleContext
{
    UserData& userData;
    ScoreCounter& counters;
    mlTowersInfo& towers;
    Achievements& achievements;
    AudioEngine& audio;
    mlUnitInfo& unitInfo;
    HeroExp& heroes;

    // The process's own.
    static BattleContext fromSingletons();
};
