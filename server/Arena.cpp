/*
 * Answers the game client's form posts: login, matchmaking, snapshot exchange, statistics, loading
 * progress, results and bot scripts. handle() checks path, address rate, method, size and content
 * type, parses the form and passes a per-request Ctx to one method per path. Methods acting for a
 * player first call player(), which turns the key in "id" into a player id, then gameId() where a
 * game is named. Game changes run in callbacks given to the store, mostly through rules::, and the
 * answer is built from what the callback copied out. The key cache is guarded by _cacheMutex;
 * sweep() applies the time-outs to live games.
 */
#include "server/Arena.h"

#include "server/Form.h"
#include "server/Json.h"
#include "server/Rules.h"
#include "server/Sha256.h"

#include <algorithm>
#include <optional>

namespace arena
{

// Lives for one request and refers to it, so it must not outlast the Request. key is the number
// the client received at login; playerId is the one shown to other players. playerId stays 0 until
// player() has recognised the key.
struct Arena::Ctx
{
    const Request& req;
    int64_t now;
    Form form;
    int64_t key = 0;
    int64_t playerId = 0;
};

namespace
{

std::string fail(const std::string& error)
{
    return json::Out().str("result", "fail").str("error", error).done();
}

// A value other than ready or wait comes out as "break".
const char* searchText(int s)
{
    return s == kSearchReady ? "ready" : s == kSearchWait ? "wait" : "break";
}

// A value other than restart or break, kActionNone included, comes out as "wait".
const char* actionText(int a)
{
    return a == kActionRestart ? "restart" : a == kActionBreak ? "break" : "wait";
}

// With open set, the record becomes an object of its own, as an array element needs. Without it
// the fields go straight into the object the caller already has open. Numbers are written as JSON
// strings.
void writeRecord(rapidjson::Writer<rapidjson::StringBuffer>& w, const Player& p, bool open)
{
    if (open) w.StartObject();
    auto field = [&](const char* k, const std::string& v)
    {
        w.Key(k);
        w.String(v.c_str(), static_cast<rapidjson::SizeType>(v.size()));
    };
    field("id", std::to_string(p.id));
    field("nickname", p.nickname);
    field("score", std::to_string(p.score));
    field("win_count", std::to_string(p.wins));
    field("game_count", std::to_string(p.games));
    field("rank", std::to_string(p.rank));
    if (open) w.EndObject();
}

// A missing type is accepted. Otherwise parameters, trailing spaces and letter case are ignored:
// "Application/X-WWW-Form-Urlencoded ; charset=utf-8" is cut at the semicolon, trimmed,
// lower-cased and then matches.
bool formContentType(const std::string& type)
{
    if (type.empty()) return true;
    std::string t = type.substr(0, type.find(';'));
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char above 0x7F can give.
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t == "application/x-www-form-urlencoded";
}

} // namespace

// _bots and the two limiters read _options, not the moved-from parameter, so _options has to be
// declared before them in the class: members are initialised in declaration order.
Arena::Arena(std::unique_ptr<Store> store, ArenaOptions options, Log& log)
    : _store(std::move(store)), _options(std::move(options)), _log(log), _bots(_options.botsDir, log),
      _byAddress(_options.ratePerAddress, _options.burstPerAddress),
      _byKey(_options.ratePerKey, _options.burstPerKey)
{
}

// Counts and logs the refusal and builds its JSON body. The log names the player id once known,
// not the key. Unknown ids and games are refused with status 200, so a client has to read "result"
// and not just the status.
Answer Arena::refuse(Ctx& c, int status, const std::string& error)
{
    ++_refused;
    std::string who = c.req.peer;
    if (c.playerId) who += " player " + std::to_string(c.playerId);
    _log.line("refused " + c.req.path + " from " + who + ": " + error);
    return Answer{status, fail(error)};
}

Answer Arena::handle(const Request& request, int64_t nowMs)
{
    ++_requests;
    Ctx c{request, nowMs, Form(), 0, 0};
    static const char* const paths[] = {"/login.php",     "/findopponent.php",  "/synchronize.php",
                                        "/statistic.php", "/loadingreport.php", "/gamefinish.php",
                                        "/file.php"};
    // The index into paths is also the case number in the switch below, with 6 taken by default. A
    // new path needs an array entry, a larger loop bound and a matching case.
    int which = -1;
    for (int i = 0; i < 7; ++i)
        if (request.path == paths[i]) which = i;
    if (which < 0)
    {
        if (request.path == "/" && request.method == "GET")
            return Answer{200, json::Out().str("result", "ok").str("server", "tdarena").done()};
        return refuse(c, 404, "no such path");
    }
    // Charged before method, size and form are looked at, so malformed requests to a known path
    // use up the address's allowance too.
    if (!_byAddress.take(request.peer, nowMs)) return refuse(c, 429, "too many requests from this address");
    if (request.method != "POST") return refuse(c, 405, "only POST is answered");
    if (request.bodyTooLarge || request.body.size() > _options.maxBody)
        return refuse(c, 413, "body larger than " + std::to_string(_options.maxBody) + " bytes");
    if (!formContentType(request.contentType)) return refuse(c, 415, "body is not form-encoded");
    std::string error;
    auto form = Form::parse(request.body, &error);
    if (!form) return refuse(c, 400, "bad form: " + error);
    c.form = std::move(*form);
    // A StoreError from whichever method runs becomes a 503 with a neutral text, while its detail
    // goes to the log. Other exception types pass on to the caller.
    try
    {
        switch (which)
        {
        case 0:
            return login(c);
        case 1:
            return findOpponent(c);
        case 2:
            return synchronize(c);
        case 3:
            return statistic(c);
        case 4:
            return loadingReport(c);
        case 5:
            return gameFinish(c);
        default:
            return file(c);
        }
    }
    catch (const StoreError& e)
    {
        _log.line(std::string("store failed: ") + e.what());
        return Answer{503, fail("storage unavailable")};
    }
}

// On true, c.key and c.playerId are set; on false, answer holds the finished refusal and the
// caller returns it unchanged. The key is looked up in the cache first and in the store after a
// miss.
bool Arena::player(Ctx& c, Answer& answer)
{
    auto id = parseInteger(c.form.get("id"), INT64_MIN, INT64_MAX);
    if (!id)
    {
        answer = refuse(c, 400, "\"id\" missing or not a number");
        return false;
    }
    // A number that cannot be a key is turned away without asking the store, with the same text as
    // a well-formed key nobody has.
    if (!isKey(*id))
    {
        // Guessing costs more than asking.
        _byAddress.take(c.req.peer, c.now, 10);
        answer = refuse(c, 200, "unknown id");
        return false;
    }
    c.key = *id;
    {
        // The lock covers just the map access and is released before the store is asked, so a slow
        // lookup does not hold up other requests.
        std::lock_guard<std::mutex> lock(_cacheMutex);
        auto it = _keys.find(c.key);
        if (it != _keys.end()) c.playerId = it->second.id;
    }
    if (!c.playerId)
    {
        auto p = _store->playerByKey(c.key);
        if (!p)
        {
            _byAddress.take(c.req.peer, c.now, 10);
            answer = refuse(c, 200, "unknown id");
            return false;
        }
        c.playerId = p->id;
        std::lock_guard<std::mutex> lock(_cacheMutex);
        // Bounds the cache: past 200000 entries it is emptied as a whole and refills from the
        // store as players come back.
        if (_keys.size() > 200000) _keys.clear();
        // A mark of 0 makes the seen() call below write the player's presence at once.
        _keys[c.key] = {p->id, 0};
    }
    // Charged after the key is recognised, so made-up ids do not reach this limiter.
    if (!_byKey.take(std::to_string(c.key), c.now))
    {
        answer = refuse(c, 429, "too many requests for this player");
        return false;
    }
    seen(c.key, c.playerId, c.now);
    return true;
}

// Spares the store a write per request: after a mark at 10000, a call at 14999 returns early and
// one at 15000 writes again. The new mark is set under the lock before the write, so a parallel
// request already sees it. A key no longer in the cache is skipped.
void Arena::seen(int64_t key, int64_t playerId, int64_t nowMs)
{
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        auto it = _keys.find(key);
        if (it == _keys.end() || nowMs - it->second.markedMs < 5000) return;
        it->second.markedMs = nowMs;
    }
    _store->markSeen(playerId, nowMs);
}

// Checks the form of the number alone; whether the game exists shows when updateGame() is called.
// 0 passes here, being the game_id that findOpponent() answers while nobody is paired.
bool Arena::gameId(Ctx& c, int64_t& id, Answer& answer)
{
    auto g = parseInteger(c.form.get("game_id"), 0, INT64_MAX);
    if (!g)
    {
        answer = refuse(c, 400, "\"game_id\" missing or not a number");
        return false;
    }
    id = *g;
    return true;
}

// The store receives the SHA-256 of client_id instead of the id itself, and the log a redacted
// form. The "id" in the answer is the player's key, which later requests send back for player() to
// recognise.
Answer Arena::login(Ctx& c)
{
    const std::string& clientId = c.form.get("client_id");
    if (clientId.empty() || clientId.size() > _options.maxClientIdBytes)
        return refuse(c, 400,
                      "\"client_id\" empty or longer than " + std::to_string(_options.maxClientIdBytes));
    // Bytes above 0x7F pass, so UTF-8 text is accepted.
    for (unsigned char ch : clientId)
        if (ch < 0x20 || ch == 0x7F) return refuse(c, 400, "\"client_id\" has control characters");
    const std::string& raw = c.form.get("nickname");
    std::string nickname = cleanNickname(raw, _options.maxNicknameBytes);
    // Also covers a name with nothing left after cleaning. An empty nickname is thus logged as 0
    // bytes stored as 6.
    if (nickname.empty()) nickname = "Player";
    if (nickname != raw)
        _log.line("login from " + c.req.peer + " (account " + redact(clientId) + "): nickname of " +
                  std::to_string(raw.size()) + " bytes stored as " + std::to_string(nickname.size()) +
                  " bytes");
    Player p = _store->login(sha256Hex(clientId), nickname, c.now);
    {
        std::lock_guard<std::mutex> lock(_cacheMutex);
        // Marked with the current time because markSeen() follows directly; requests in the next
        // five seconds then need no further write.
        _keys[p.key] = {p.id, c.now};
    }
    _store->markSeen(p.id, c.now);
    return Answer{200, json::Out().str("result", "ok").num("id", p.key).done()};
}

// The client repeats this call while it searches. "wait" looks for or keeps a pairing, "ready"
// confirms one, and "break" gives up on a human and gets a bot game. The callback leaves its
// result in game, opponent and opponentState, from which the answer is written.
Answer Arena::findOpponent(Ctx& c)
{
    Answer refused;
    if (!player(c, refused)) return refused;
    auto bet = parseInteger(c.form.get("bet"), 1, 1000000000);
    if (!bet) return refuse(c, 400, "\"bet\" missing or out of range");
    const std::string& st = c.form.get("state");
    const int state = st == "wait"    ? kSearchWait
                      : st == "ready" ? kSearchReady
                      : st == "break" ? kSearchBreak
                                      : -2;
    if (state == -2) return refuse(c, 400, "\"state\" is not wait, ready or break");

    const Rules& r = _options.rules;
    const int64_t me = c.playerId;
    const int64_t now = c.now;
    int64_t game = 0;
    int64_t opponent = 0;
    const char* opponentState = "";
    _store->matchmaking(
        [&](MatchTx& tx)
        {
            int64_t current = tx.currentGame(me);
            if (state == kSearchBreak)
            {
                // The player may be queued, paired or neither, so both traces are removed before
                // the bot game is created.
                tx.dequeue(me);
                if (current)
                    tx.updateGame(current,
                                  [&](GameLive& g)
                                  {
                                      // A game past matching is not changed by a break.
                                      if (g.phase != kPhaseMatching) return;
                                      g.side[g.sideOf(me)].search = kSearchBreak;
                                      g.phase = kPhaseGone;
                                  });
                GameLive g;
                // A bot game fills side 0 alone and starts in the playing phase, as there is
                // nobody to wait for. opponent stays 0, so the answer carries no opponent object.
                g.bot = true;
                g.bet = static_cast<int>(*bet);
                g.phase = kPhasePlaying;
                g.createdMs = now;
                g.side[0].player = me;
                g.side[0].seenMs = now;
                g.side[0].search = kSearchBreak;
                game = tx.createGame(g);
                opponentState = "break";
                return;
            }
            // True sends the player on to the queue below: from the start without a current game,
            // or later when the callback gives that game up.
            bool requeue = !current;
            if (current)
            {
                tx.updateGame(current,
                              [&](GameLive& g)
                              {
                                  const int s = g.sideOf(me);
                                  const int o = rules::other(s);
                                  SideLive& os = g.side[o];
                                  if (g.phase == kPhaseMatching)
                                  {
                                      rules::touch(g, s, now);
                                      g.side[s].search = state;
                                      // The partner broke off or has been silent too long. With a
                                      // pairingTimeoutMs of 10000, a partner last seen at 5000 is
                                      // given up at 15000. The caller then searches again within
                                      // this same request.
                                      if (os.search == kSearchBreak || now - os.seenMs >= r.pairingTimeoutMs)
                                      {
                                          g.phase = kPhaseGone;
                                          requeue = true;
                                          return;
                                      }
                                      // The game starts on the second "ready". The side that
                                      // confirmed first learns of it on its next poll, where
                                      // opponentState reads "ready".
                                      if (g.side[s].search == kSearchReady && os.search == kSearchReady)
                                          g.phase = kPhasePlaying;
                                  }
                                  else if (state == kSearchWait)
                                  {
                                      // A new search while this game runs: the game is left.
                                      rules::decide(g, o, "left for a new search", now);
                                      g.phase = kPhaseClosed;
                                      requeue = true;
                                      return;
                                  }
                                  // Reached by a pair still matching and by a "ready" repeated
                                  // after the game has started; the repeat gets the same game id
                                  // again, so a lost answer can be asked for once more.
                                  game = g.id;
                                  opponent = os.player;
                                  opponentState = searchText(os.search);
                              });
            }
            if (!requeue) return;
            game = 0;
            int64_t other = tx.takeWaiting(static_cast<int>(*bet), me, now - r.queueAliveMs);
            if (!other)
            {
                // The answer now has game_id 0, no opponent and an empty opponent_state. Each
                // further poll without a partner queues the player again with a newer time, to be
                // held against the queueAliveMs cut-off.
                tx.enqueue(me, static_cast<int>(*bet), now);
                return;
            }
            // The caller may still be queued from an earlier poll; left there, a third player
            // could be paired with someone who already has a game.
            tx.dequeue(me);
            GameLive g;
            g.bet = static_cast<int>(*bet);
            g.phase = kPhaseMatching;
            g.createdMs = now;
            // The player who waited takes side 0 and the caller side 1. Both count as seen now, so
            // the pairing time-out starts with the game and not with the last poll in the queue.
            g.side[0].player = other;
            g.side[0].seenMs = now;
            g.side[0].search = kSearchWait;
            g.side[1].player = me;
            g.side[1].seenMs = now;
            g.side[1].search = kSearchWait;
            game = tx.createGame(g);
            opponent = other;
            opponentState = "wait";
        });

    json::Out out;
    out.str("result", "ok").num("game_id", game);
    if (opponent)
    {
        // If the record cannot be read, the opponent object is left out while game_id and
        // opponent_state are still sent. id and score go out as strings.
        if (auto p = _store->playerById(opponent))
        {
            auto& w = out.writer();
            w.Key("opponent");
            w.StartObject();
            w.Key("id");
            w.String(std::to_string(p->id).c_str());
            w.Key("nickname");
            w.String(p->nickname.c_str(), static_cast<rapidjson::SizeType>(p->nickname.size()));
            w.Key("score");
            w.String(std::to_string(p->score).c_str());
            w.EndObject();
        }
    }
    out.str("opponent_state", opponentState);
    return Answer{200, out.done()};
}

// Takes the caller's snapshot and returns the opponent's through relayFor(), with the outcome if
// there is one. Empty game_data is a plain poll: it refreshes the caller's presence and still
// fetches the relay. Size and content are checked before the game is touched.
Answer Arena::synchronize(Ctx& c)
{
    Answer refused;
    int64_t game = 0;
    // The order matters: gameId() runs only after player() succeeded, and whichever fails has
    // already filled refused.
    if (!player(c, refused) || !gameId(c, game, refused)) return refused;
    const std::string& data = c.form.get("game_data");
    rules::SnapshotSummary summary;
    if (!data.empty())
    {
        std::string error;
        if (data.size() > _options.maxSnapshot)
            return refuse(c, 413, "game_data larger than " + std::to_string(_options.maxSnapshot) + " bytes");
        if (!json::checkSnapshot(data, &summary, &error)) return refuse(c, 400, "game_data: " + error);
    }
    bool mine = true;
    bool bot = false;
    std::string relay;
    std::string outcome;
    bool live = _store->updateGame(game,
                                   [&](GameLive& g)
                                   {
                                       const int s = g.sideOf(c.playerId);
                                       // An outsider's request or one for a bot game changes
                                       // nothing. The flags carry the finding out of the callback,
                                       // where it becomes a refusal.
                                       if (s < 0 || g.bot)
                                       {
                                           mine = s >= 0;
                                           bot = g.bot;
                                           return;
                                       }
                                       SideLive& me = g.side[s];
                                       if (data.empty())
                                           rules::touch(g, s, c.now);
                                       else if (me.hasSnap && me.round == g.round && me.snap == data)
                                       {
                                           // The same snapshot again (the client resends until it has a newer
                                           // one).
                                           rules::touch(g, s, c.now);
                                           // The resend counts as a fresh snapshot in time, but
                                           // acceptSnapshot() is not run on it a second time.
                                           me.snapMs = c.now;
                                       }
                                       else
                                       {
                                           std::string text = data;
                                           // The stored snapshot is about to be replaced before
                                           // the opponent got it, so its one-shot entries are
                                           // merged into the new text. One already delivered, or
                                           // from an earlier round, is simply replaced.
                                           if (me.hasSnap && me.round == g.round && !me.delivered)
                                               text = json::mergeOneShots(me.snap, data);
                                           rules::acceptSnapshot(g, s, summary, std::move(text), c.now,
                                                                 _options.rules);
                                       }
                                       // Taken after the caller's own data is stored, so relay and
                                       // outcome reflect the game including this request.
                                       relay = rules::relayFor(g, s, c.now, _options.rules);
                                       outcome = rules::outcomeFor(g, s);
                                   });
    if (!live) return refuse(c, 200, "no such game");
    if (!mine) return refuse(c, 403, "not this player's game");
    if (bot) return refuse(c, 200, "a bot game has no opponent snapshots");
    return Answer{200,
                  json::Out().str("result", "ok").str("game_data", relay).str("outcome", outcome).done()};
}

// Works without a login. No "id", or -1, asks for the leaderboard page; a key or a positive player
// id asks for one record, written flat into the answer. scores_count and scores_skip must be valid
// in both cases.
Answer Arena::statistic(Ctx& c)
{
    auto count = parseInteger(c.form.get("scores_count"), 0, INT64_MAX);
    auto skip = parseInteger(c.form.get("scores_skip"), 0, INT64_MAX);
    if (!count || !skip) return refuse(c, 400, "\"scores_count\" or \"scores_skip\" missing or negative");
    std::optional<Player> one;
    bool single = false;
    if (c.form.has("id"))
    {
        auto id = parseInteger(c.form.get("id"), INT64_MIN, INT64_MAX);
        if (!id) return refuse(c, 400, "\"id\" not a number");
        if (*id != -1)
        {
            single = true;
            if (isKey(*id))
            {
                // Both kinds of id end in playerById(), so they give the same record.
                if (auto p = _store->playerByKey(*id)) one = _store->playerById(p->id);
            }
            else if (*id > 0)
                one = _store->playerById(*id);
            // Also catches 0 and negative numbers that are not keys, for which no lookup was made.
            // The extra charge makes trying out ids expensive.
            if (!one)
            {
                _byAddress.take(c.req.peer, c.now, 10);
                return refuse(c, 200, "unknown player");
            }
        }
    }
    json::Out out;
    out.str("result", "ok");
    out.num("online_count", _store->onlineCount(c.now - _options.rules.onlineWindowMs));
    out.num("player_count", _store->playerCount());
    auto& w = out.writer();
    if (single)
        writeRecord(w, *one, false);
    else
    {
        // Limited while still 64 bits wide, so the narrowing to int cannot change the value. With
        // maxScores at 100, a scores_count of 5000 yields 100 rows.
        const int n = static_cast<int>(std::min<int64_t>(*count, _options.maxScores));
        const int s = static_cast<int>(std::min<int64_t>(*skip, 1000000000));
        w.Key("scores");
        w.StartArray();
        for (const Player& p : _store->leaderboard(n, s))
            writeRecord(w, p, true);
        w.EndArray();
    }
    return Answer{200, out.done()};
}

// Stores the caller's loading progress and returns the opponent's in one step. Bot games are
// accepted here, unlike in synchronize().
Answer Arena::loadingReport(Ctx& c)
{
    Answer refused;
    int64_t game = 0;
    if (!player(c, refused) || !gameId(c, game, refused)) return refused;
    // The bounds fit an int, so the cast in the callback keeps the value.
    auto percent = parseInteger(c.form.get("loading_percent"), -1000000000, 1000000000);
    if (!percent) return refuse(c, 400, "\"loading_percent\" missing or not a number");
    int opponent = 0;
    bool mine = true;
    bool live = _store->updateGame(game,
                                   [&](GameLive& g)
                                   {
                                       const int s = g.sideOf(c.playerId);
                                       if (s < 0)
                                       {
                                           mine = false;
                                           return;
                                       }
                                       opponent = rules::loading(g, s, static_cast<int>(*percent), c.now);
                                   });
    if (!live) return refuse(c, 200, "no such game");
    if (!mine) return refuse(c, 403, "not this player's game");
    return Answer{200, json::Out().str("result", "ok").num("opponent_loading_percent", opponent).done()};
}

// Serves two moments after a game: "state" reports the result, "action" tells what the player
// wants next and returns the opponent's wish. Words are checked before the store is called, so a
// bad request leaves the game unchanged.
Answer Arena::gameFinish(Ctx& c)
{
    Answer refused;
    int64_t game = 0;
    if (!player(c, refused) || !gameId(c, game, refused)) return refused;
    const bool hasState = c.form.has("state");
    const bool hasAction = c.form.has("action");
    // Equal flags mean both fields or neither were sent.
    if (hasState == hasAction) return refuse(c, 400, "exactly one of \"state\" and \"action\" is needed");
    const std::string& value = c.form.get(hasState ? "state" : "action");
    int act = kActionNone;
    if (hasState && value != "win" && value != "lose") return refuse(c, 400, "\"state\" is not win or lose");
    if (hasAction)
    {
        act = value == "restart" ? kActionRestart
              : value == "break" ? kActionBreak
              : value == "wait"  ? kActionWait
                                 : -2;
        if (act == -2) return refuse(c, 400, "\"action\" is not restart, break or wait");
    }
    const bool claimsBot = c.form.get("bot") == "yes";
    bool mine = true;
    bool win = false;
    bool botMismatch = false;
    int opponentAction = kActionWait;
    std::string note;
    bool live =
        _store->updateGame(game,
                           [&](GameLive& g)
                           {
                               const int s = g.sideOf(c.playerId);
                               if (s < 0)
                               {
                                   mine = false;
                                   return;
                               }
                               if (hasState)
                               {
                                   // The claim is compared for the log alone; it is not passed to
                                   // rules::report().
                                   botMismatch = claimsBot != g.bot;
                                   // The answer is what report() decides, which may differ from
                                   // the claim: a player sending "win" can be told "lose".
                                   win = rules::report(g, s, value == "win", c.now, _options.rules, &note);
                               }
                               else
                                   opponentAction = rules::action(g, s, act, c.now, _options.rules);
                           });
    if (!live) return refuse(c, 200, "no such game");
    if (!mine) return refuse(c, 403, "not this player's game");
    if (botMismatch)
        _log.line("game " + std::to_string(game) + ": player " + std::to_string(c.playerId) +
                  " reported a result with bot=" + (claimsBot ? "yes" : "no") + " for a " +
                  (claimsBot ? "human" : "bot") + " game; the game's own kind counts");
    if (!note.empty()) _log.line("game " + std::to_string(game) + ": " + note);
    json::Out out;
    out.str("result", "ok");
    if (hasState)
        out.str("state", win ? "win" : "lose");
    else
        out.str("opponent_action", actionText(opponentAction));
    return Answer{200, out.done()};
}

// Serves bot scripts without a login, from the one folder name "bots". Success returns the script
// text itself as the body, not a JSON object with "result"; refusals are still JSON.
Answer Arena::file(Ctx& c)
{
    if (c.form.get("dir") != "bots") return refuse(c, 404, "no such folder");
    const std::string& name = c.form.get("name");
    // A given name is validated before it reaches _bots; an empty one skips the check and is
    // passed on as it is.
    if (!name.empty() && !BotScripts::validName(name)) return refuse(c, 400, "bad file name");
    auto script = _bots.get(name, c.now);
    if (!script) return refuse(c, 404, "no such file");
    return Answer{200, *script};
}

void Arena::sweep(int64_t nowMs)
{
    // Bot games only time out after an hour: a look a minute is enough.
    const bool bots = nowMs - _botsSweptMs >= 60000;
    if (bots) _botsSweptMs = nowMs;
    for (int64_t id : _store->liveGameIds(bots))
    {
        std::string decided;
        // The result is ignored on purpose of the loop: a game that is gone by the time its turn
        // comes leaves decided empty and is passed over.
        _store->updateGame(id,
                           [&](GameLive& g)
                           {
                               const int before = g.decision;
                               rules::sweep(g, nowMs, _options.rules);
                               // Comparing with the value from before logs a decision once, in the
                               // sweep that made it; games decided earlier stay silent.
                               if (before == kUndecided && g.decision != kUndecided)
                                   decided = g.reason + ", decision " + std::to_string(g.decision);
                           });
        if (!decided.empty()) _log.line("game " + std::to_string(id) + " decided by time-out: " + decided);
    }
}

} // namespace arena
