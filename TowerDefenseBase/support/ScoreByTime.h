#pragma once
// The fuel system: fuel (counter 3) refills by one unit every "delay" seconds up to a cap, also while the
// game is closed. Counter 4 holds the seconds left until the next unit; a once-per-second scheduler entry
// counts it down and an observer of counter 4 turns a run-out timer into fuel.
//
// "ini/fuel.xml": the document's first element with the children "max" (the cap) and "delay" (seconds per
// unit), each read from its attribute "value". The user data int "max_fuel_value", when present, raises or
// lowers the cap. The time of the last save is kept in "score_timer", the total play time in "gametime".

#include "engine/Ref.h"
#include "ml/Singlton.h"

class ScoreByTime : public eng::Ref, public Singlton<ScoreByTime>
{
public:
    static constexpr const char* kFile = "ini/fuel.xml";
    static constexpr const char* kScheduleKey = "scorebytime";
    // Longest delay the timer accepts; a longer one in the file is cut to this.
    static constexpr int kMaxDelay = 10000;

    void onCreate() override;

    int max_fuel() const { return _maxFuel; }
    int getDelay() const { return _delay; }
    // Whole seconds the game has run, over all launches.
    int getTotalGameTime() const { return _totalGameTime; }

    // Writes the current local time to "score_timer" and the total game time to "gametime" (the shell calls
    // it when the game goes to the background).
    void savetime();
    // Counts the seconds since the last "score_timer" against the timer, refilling for the whole period at
    // once; a first run starts with a full tank (the shell calls it when the game returns to the foreground).
    void checktime();

    // Starts over as a fresh launch would: the counters and the file are read again, the entry is scheduled
    // anew. stop() takes the timer off the scheduler and the counter. Both serve tests and tools; the game
    // never stops the timer.
    void reload();
    void stop();

private:
    friend class Singlton<ScoreByTime>;
    ScoreByTime() = default;

    void start();
    void loadFile();
    void update(float dt);
    void changeTime(int value);

    float _accumulator = 0.f;
    int _delay = 60;
    int _maxFuel = 10;
    int _totalGameTime = 0;
};
