#pragma once
// The game's leaderboards: which platform board each level's score goes to, read from
// "ini/leaderboards.xml", and the player's best score per board kept in the user data (under
// "PlayServises_Leaderboard_record" + the board id). Scores reach the platform through PlayServises.
//
// File: the document root's first child holds "ids", with "levels" (children with "index" and "id") and
// "global" ("id"). A later entry with the same index replaces the earlier one. Index 0 is the board of
// every level without one of its own and does not count towards the global score.

#include "ml/Singlton.h"

#include <map>
#include <string>

class Leaderboard : public Singlton<Leaderboard>
{
public:
    static constexpr const char* kFile = "ini/leaderboards.xml";
    static constexpr const char* kRecordKey = "PlayServises_Leaderboard_record";

    void onCreate() override;
    // Reads the file again.
    void load();

    // The board of the index; without an entry: the board of index 0, or "unknown" when there are none.
    std::string getLevelID(int index) const;
    const std::string& getGlobalID() const { return _globalId; }
    const std::map<int, std::string>& getLevelIDs() const { return _levelIds; }
    // The best score kept for the level's board; 0 when none is kept.
    int getScoreLevel(int index) const;
    // The sum of the best scores of every board but index 0's.
    int getScoreGlobal() const;

    // Keeps the score when it beats the best, then records the best on the level's board and the global
    // score on the global board.
    void fix(int index, int score);
    void openLevel(int index) const;
    void openGLobal() const;

private:
    friend class Singlton<Leaderboard>;
    Leaderboard() = default;

    std::string _globalId;
    std::map<int, std::string> _levelIds;
};
