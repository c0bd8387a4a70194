/*
 * Posts form-encoded requests to the match server and turns its JSON answers into observer events.
 * Each call builds a PostString and hands it to request, which logs it, tracks the connection and
 * limits the answer's size; the callback then checks the fields with readAnswer and pushes the
 * result. Player id, opponent and game id are shared state: login and searchOpponent fill them and
 * later bodies carry them, so login comes before a search, and a search before the calls that name
 * a game. Two reporters send game states and finish actions through the same send methods.
 */
#include "TowerDefenseBase/online/OnlineConnector.h"

#include "engine/Diagnostics.h"
#include "engine/Http.h"
#include "ml/Config.h"
#include "ml/macroses.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

namespace
{

// Codes for the field tables given to readAnswer. hasKind and kindName treat whatever isn't one of
// the first three as an array, so a new kind must be added to both.
enum Kind
{
    kString,
    kInt,
    kObject,
    kArray,
};

bool hasKind(const RapidJsonNode& value, int kind)
{
    switch (kind)
    {
    case kString:
        return value.isString();
    case kInt:
        return value.isInt();
    case kObject:
        return value.isObject();
    default:
        return value.isArray();
    }
}

const char* kindName(int kind)
{
    return kind == kString   ? "a string"
           : kind == kInt    ? "an integer"
           : kind == kObject ? "an object"
                             : "an array";
}

// Masks the value after `key` in a form body ("key=value") or a JSON text ("key":value).
std::string maskAfter(const std::string& text, const std::string& marker)
{
    // Keeps the first two characters of each value and replaces the rest with dots: with the
    // marker "id=", the body "id=12345&bet=5" becomes "id=12...&bet=5".
    std::string out;
    size_t pos = 0;
    for (;;)
    {
        size_t at = text.find(marker, pos);
        if (at == std::string::npos)
        {
            out.append(text, pos, std::string::npos);
            return out;
        }
        // A form key must start the body or follow '&'; a JSON key is quoted, so the marker carries the
        // quote.
        const bool form = marker.back() == '=';
        // Without this test the marker "id=" would also match inside "game_id=" and hide the game
        // number, which stays readable in the log.
        if (form && at != 0 && text[at - 1] != '&')
        {
            out.append(text, pos, at + marker.size() - pos);
            pos = at + marker.size();
            continue;
        }
        size_t start = at + marker.size();
        // Steps over the opening quote of a JSON string, so that the two characters kept belong to
        // the value itself.
        if (!form && start < text.size() && text[start] == '"') ++start;
        size_t end = start;
        // Stops at the delimiters of both forms, so one loop serves form bodies and JSON alike.
        while (end < text.size() && text[end] != '&' && text[end] != '"' && text[end] != ',' &&
               text[end] != '}')
            ++end;
        out.append(text, pos, start - pos);
        out.append(text, start, std::min<size_t>(2, end - start));
        if (end - start > 2) out += "...";
        // Goes on from the delimiter, which is then copied along with the text that follows it.
        pos = end;
    }
}

} // namespace

// ---- PostString

std::string PostString::encode(const std::string& text)
{
    // Form encoding, where a space becomes '+' and other special bytes become "%XX": "a b&c" gives
    // "a+b%26c". The loop reads unsigned chars because a negative char would index outside the
    // digit table for UTF-8 bytes.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    // The worst case is three characters for each byte.
    out.reserve(text.size() * 3);
    for (unsigned char c : text)
    {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
            c == '.' || c == '_' || c == '*')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
        {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

PostString& PostString::set(const std::string& key, const std::string& value)
{
    // The separator goes only between pairs. Key and value are both encoded, so an '&' or '='
    // inside a nickname can't begin a new field. Returning the object allows chained calls.
    if (!_text.empty()) _text += '&';
    _text += encode(key);
    _text += '=';
    _text += encode(value);
    return *this;
}

// ---- OnlineConnector

OnlineConnector::OnlineConnector()
    : _gameFinishReporter([this](const FinishAction& a) { sendGameFinish(a, true); },
                          [this](const std::string& body) { onGameFinishAnswer(body); }),
      _gameStateReporter([this](const std::string& data) { sendGameState(data, true); },
                         [this](const std::string& body) { onGameStateAnswer(body); }),
      _alive(std::make_shared<OnlineConnector*>(this))
{
    _requestStart = std::chrono::steady_clock::now();
    _gameStateReporter.setMinInterval(kGameStateInterval);
    _gameFinishReporter.setMinInterval(kGameFinishInterval);
}

// Destroying _alive is what makes late answers harmless: the callbacks in request hold only a weak
// pointer to it, fail to lock it and return.
OnlineConnector::~OnlineConnector() = default;

std::string OnlineConnector::redactForLog(const std::string& text)
{
    // Masking runs on the whole text before it is cut, so a value at the cut is already shortened.
    // The byte count added at the end is that of the original text.
    std::string masked = maskAfter(maskAfter(maskAfter(text, "client_id="), "id="), "\"id\":");
    std::string out;
    for (unsigned char c : masked)
    {
        if (out.size() >= kMaxLoggedBytes) break;
        // Control characters are written as escapes, a line feed as "\x0A", so that a body stays
        // on one log line.
        if (c < 0x20 || c == 0x7F)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
        else
            out += static_cast<char>(c);
    }
    if (out.size() >= kMaxLoggedBytes) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

int OnlineConnector::textToInt(const std::string& text)
{
    long long v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be a number: "12" gives 12, while "12a" and an empty text give 0. For a
    // number beyond long long, from_chars still moves to the end of the digits, so it passes this
    // test and is then set to the int limit of its sign.
    if (ptr != text.data() + text.size() || text.empty()) return 0;
    if (ec == std::errc::result_out_of_range) return text[0] == '-' ? INT_MIN : INT_MAX;
    if (ec != std::errc()) return 0;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void OnlineConnector::setOpponentName(const std::string& name)
{
    _opponent.nickname = macros::outsideText(name);
}

void OnlineConnector::setPlayerNickname(const std::string& name)
{
    // The nickname is kept twice: login sends the raw one to the server, while _player holds the
    // one that went through macros::outsideText.
    _rawNickname = name;
    _player.nickname = macros::outsideText(name);
}

bool OnlineConnector::checkUserInfo()
{
    // The account source is asked only while no client id is known. An account without an id
    // changes nothing, so the next call asks again.
    if (_clientId.empty() && _accountSource)
    {
        Account account = _accountSource();
        if (!account.clientId.empty())
        {
            _clientId = account.clientId;
            setPlayerNickname(account.displayName);
        }
    }
    return !_clientId.empty();
}

void OnlineConnector::logLine(const std::string& prefix, const std::string& body)
{
    // Both the engine log and the optional request log get the redacted copy, never the raw body.
    const std::string copy = redactForLog(body);
    eng::log("%s: %s", prefix.c_str(), copy.c_str());
    if (_requestLog) _requestLog(prefix + ":" + copy);
}

void OnlineConnector::checkConnection(bool ok)
{
    // State 1 means the last request succeeded, 2 that it failed. Only a switch between them is
    // announced: success, failure, failure, success gives the events false and then true. From any
    // other state the first result is just stored.
    if ((_connectionState == 1 && !ok) || (_connectionState == 2 && ok))
        observerConnectionChanged.pushevent(ok);
    _connectionState = ok ? 1 : 2;
}

void OnlineConnector::request(const std::string& path, const std::string& body, Callback callback)
{
    const std::string url = Config::shared()->get("multiplayerServerURL") + path;
    logLine("s", body);
    _requestStart = std::chrono::steady_clock::now();
    eng::HttpRequest req;
    req.setUrl(url);
    req.setRequestType(eng::HttpRequest::Type::POST);
    req.setRequestData(body);
    req.setTag(path);
    // The answer arrives later, when the connector may be gone, so the callback must not capture a
    // plain pointer to it.
    std::weak_ptr<OnlineConnector*> alive = _alive;
    req.setResponseCallback(
        [alive, path, callback = std::move(callback)](eng::HttpClient*, eng::HttpResponse* response)
        {
            auto self = alive.lock();
            if (!self) return;
            OnlineConnector* c = *self;
            // A missing response counts as a failed one. The callback still runs, with empty text,
            // so a caller waiting for an event hears of the failure too.
            const bool ok = response && response->isSucceed();
            c->checkConnection(ok);
            std::string text;
            if (ok)
            {
                const std::vector<char>& data = response->getResponseData();
                // An oversized answer leaves the text empty and so reads as a failed request to
                // the caller, though the connection was already counted as good above.
                if (data.size() > kMaxAnswerBytes)
                    eng::log("Online: answer from %s refused: %zu bytes, more than %zu", path.c_str(),
                             data.size(), kMaxAnswerBytes);
                else
                    text.assign(data.begin(), data.end());
            }
            c->logLine("r", text);
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - c->_requestStart).count();
            callback(text, static_cast<float>(elapsed));
        });
    eng::HttpClient::getInstance()->send(req);
}

// Returns the parsed answer, or a null node when any part is refused, so callers get all of an
// answer or nothing. They need no separate error path, because a null node has no "result" equal
// to "ok".
RapidJsonNode OnlineConnector::readAnswer(const std::string& path, const std::string& body,
                                          std::initializer_list<std::pair<const char*, int>> fields)
{
    // An empty body stands for a request that failed earlier, so it is not reported as a malformed
    // answer.
    if (body.empty()) return RapidJsonNode();
    RapidJsonNode answer;
    std::string why;
    if (!answer.parse(body))
        why = "not JSON, or nested deeper than " + std::to_string(RapidJsonNode::kMaxDepth);
    else if (!answer.isObject())
        why = "not a JSON object";
    else
        for (const auto& [key, kind] : fields)
        {
            RapidJsonNode value = answer.node(std::string(key));
            // Only a field that is present, not null and of the wrong kind refuses the answer;
            // absent and null ones pass, and the caller must cope with them. For login, an "id" of
            // "7" in quotes is refused because an integer is expected.
            if (answer.contain(key) && value && !hasKind(value, kind))
            {
                why = std::string("\"") + key + "\" is not " + kindName(kind);
                break;
            }
        }
    if (why.empty()) return answer;
    eng::log("Online: answer from %s refused: %s", path.c_str(), why.c_str());
    return RapidJsonNode();
}

void OnlineConnector::login()
{
    PostString body;
    body.set("client_id", _clientId).set("nickname", _rawNickname);
    request("/login.php", body,
            [this](const std::string& text, float)
            {
                RapidJsonNode a = readAnswer("/login.php", text, {{"result", kString}, {"id", kInt}});
                bool ok = a.get<std::string>("result") == "ok";
                const int id = a.get<int>("id");
                // An "ok" alone isn't enough, because later requests identify the player by this
                // id.
                if (ok && id <= 0)
                {
                    eng::log("Online: answer from /login.php refused: \"id\" is not a positive integer");
                    ok = false;
                }
                if (ok) _player.id = id;
                // After a failure the event carries the id held before, which stays unchanged.
                observerLogin.pushevent(ok, ok ? id : _player.id);
            });
}

void OnlineConnector::searchOpponent(SearchOpponentState state)
{
    // Indexed by the enum's value, so the order must match SearchOpponentState.
    static const char* names[] = {"wait", "ready", "break"};
    PostString body;
    body.set("id", _player.id).set("bet", _gameBet).set("state", names[static_cast<int>(state)]);
    // Each search gets its own number, and the callback keeps a copy to tell whether a newer
    // search has begun since.
    const unsigned search = ++_searchCount;
    request(
        "/findopponent.php", body,
        [this, search](const std::string& text, float elapsed)
        {
            RapidJsonNode a = readAnswer(
                "/findopponent.php", text,
                {{"result", kString}, {"game_id", kInt}, {"opponent", kObject}, {"opponent_state", kString}});
            bool ok = a.get<std::string>("result") == "ok";
            int gameId = a.get<int>("game_id");
            if (gameId < 0)
            {
                eng::log("Online: answer from /findopponent.php refused: negative \"game_id\"");
                gameId = 0;
                ok = false;
            }
            // An answer overtaken by a later search (a poll still on its way when the bot match was asked
            // for) must not take back the game that the later one gave.
            const bool latest = search == _searchCount;
            // Written even when the answer is not ok, so a refused negative id leaves 0 as the
            // game id.
            if (latest) _gameId = gameId;
            if (ok && latest && a.contain("opponent"))
            {
                RapidJsonNode o = a.node("opponent");
                // Inside the opponent object id and score come as text, unlike the integer
                // game_id, hence textToInt.
                _opponent.id = textToInt(o.get<std::string>("id"));
                setOpponentName(o.get<std::string>("nickname"));
                _opponent.score = textToInt(o.get<std::string>("score"));
            }
            const std::string s = a.get<std::string>("opponent_state");
            const SearchOpponentState state = s == "wait"    ? SearchOpponentState::wait
                                              : s == "ready" ? SearchOpponentState::ready
                                                             : SearchOpponentState::quit;
            // The event goes out for an overtaken answer as well; only the stored game and
            // opponent are guarded. An empty opponent_state makes the event not ok, and a word
            // that is neither "wait" nor "ready" counts as quit.
            observerSearchOpponent.pushevent(ok && !s.empty(), elapsed, state);
        });
}

void OnlineConnector::gameState(const std::string& data)
{
    sendGameState(data, false);
}

void OnlineConnector::sendGameState(const std::string& data, bool fromReporter)
{
    PostString body;
    body.set("id", _player.id).set("game_id", _gameId).set("game_data", data);
    request("/synchronize.php", body,
            [this, fromReporter](const std::string& text, float)
            {
                // An answer to the reporter's own request goes back to the reporter, which was
                // given onGameStateAnswer in the constructor. A direct call has no reporter
                // waiting and handles its answer at once.
                if (fromReporter)
                    _gameStateReporter.onAnswer(text);
                else
                    onGameStateAnswer(text);
            });
}

void OnlineConnector::onGameStateAnswer(const std::string& body)
{
    RapidJsonNode a = readAnswer("/synchronize.php", body,
                                 {{"result", kString}, {"game_data", kString}, {"outcome", kString}});
    // The whole answer is passed on, so observers read game_data and outcome from it themselves.
    observerGameState.pushevent(a.get<std::string>("result") == "ok", a);
}

void OnlineConnector::statistic(int count, int skip, int id)
{
    PostString body;
    body.set("scores_count", count).set("scores_skip", skip);
    // An id of -1 asks for the score table and is not sent. Any other id asks about one player.
    if (id != -1) body.set("id", id);
    request("/statistic.php", body,
            [this, id](const std::string& text, float)
            {
                RapidJsonNode a = readAnswer("/statistic.php", text,
                                             {{"result", kString},
                                              {"scores", kArray},
                                              {"online_count", kInt},
                                              {"player_count", kInt},
                                              {"id", kString},
                                              {"score", kString},
                                              {"nickname", kString}});
                const bool ok = a.get<std::string>("result") == "ok";
                // The id that was asked for decides what is updated: the table refreshes the
                // player's score from his own row, his own id does so directly, and any other id
                // replaces the stored opponent.
                if (ok && id == -1)
                {
                    RapidJsonNode scores = a.node("scores");
                    const std::string me = std::to_string(_player.id);
                    // The array test sits in the loop condition, so an answer without a score list
                    // simply has no rows to search.
                    for (size_t i = 0; scores.isArray() && i < scores.size(); ++i)
                    {
                        RapidJsonNode r = scores.node(i);
                        if (r.get<std::string>("id") == me)
                        {
                            _player.score = textToInt(r.get<std::string>("score"));
                            break;
                        }
                    }
                }
                else if (ok && id == _player.id)
                {
                    _player.score = textToInt(a.get<std::string>("score"));
                    observerPlayerInfo.pushevent(true, _player);
                }
                else if (ok)
                {
                    _opponent.id = id;
                    _opponent.score = textToInt(a.get<std::string>("score"));
                    setOpponentName(a.get<std::string>("nickname"));
                    observerOpponentInfo.pushevent(true, _opponent);
                }
                // Comes last and in every case, failures included, after the stored scores have
                // been updated.
                observerStatistic.pushevent(ok, a);
            });
}

// One exchange serves both ways: it reports this player's percentage and the answer brings the
// opponent's.
void OnlineConnector::loadingReport(int percent)
{
    PostString body;
    body.set("id", _player.id).set("game_id", _gameId).set("loading_percent", percent);
    request("/loadingreport.php", body,
            [this](const std::string& text, float)
            {
                RapidJsonNode a = readAnswer("/loadingreport.php", text,
                                             {{"result", kString}, {"opponent_loading_percent", kInt}});
                observerLoading.pushevent(a.get<std::string>("result") == "ok",
                                          a.get<int>("opponent_loading_percent"));
            });
}

// Shares its address with gameFinish; the fields sent, "state" here and "action" there, tell the
// two apart.
void OnlineConnector::winReport(bool win, bool bot)
{
    PostString body;
    body.set("id", _player.id).set("game_id", _gameId).set("state", win ? "win" : "lose");
    if (bot) body.set("bot", "yes");
    request("/gamefinish.php", body,
            [this](const std::string& text, float)
            {
                // A failed or refused verdict still reaches the window waiting for it, as not ok.
                if (!onGameFinishAnswer(text).contain("state")) observerWinReport.pushevent(false, false);
            });
}

void OnlineConnector::gameFinish(FinishAction action)
{
    sendGameFinish(action, false);
}

void OnlineConnector::sendGameFinish(FinishAction action, bool fromReporter)
{
    // Indexed by the enum's value, so the order must match FinishAction; "break" is the word sent
    // for quit.
    static const char* names[] = {"restart", "break", "wait"};
    PostString body;
    body.set("id", _player.id).set("game_id", _gameId).set("action", names[static_cast<int>(action)]);
    request("/gamefinish.php", body,
            [this, fromReporter](const std::string& text, float)
            {
                // Only a direct call gets the substitute event when the answer names no opponent
                // action. The reporter receives the text as it came.
                if (fromReporter)
                    _gameFinishReporter.onAnswer(text);
                else if (!onGameFinishAnswer(text).contain("opponent_action"))
                    observerOpponentAction.pushevent(false, FinishAction::wait);
            });
}

// Handles answers to both uses of the address. Returning the node lets the callers see which field
// was missing and push a failure event for it.
RapidJsonNode OnlineConnector::onGameFinishAnswer(const std::string& body)
{
    RapidJsonNode a = readAnswer("/gamefinish.php", body,
                                 {{"result", kString}, {"opponent_action", kString}, {"state", kString}});
    const bool ok = a.get<std::string>("result") == "ok";
    // The two fields are tested separately, so an answer that carries both raises both events. An
    // action word other than "wait" or "restart" is taken as quit.
    if (a.contain("opponent_action"))
    {
        const std::string s = a.get<std::string>("opponent_action");
        const FinishAction action = s == "wait"      ? FinishAction::wait
                                    : s == "restart" ? FinishAction::restart
                                                     : FinishAction::quit;
        observerOpponentAction.pushevent(ok, action);
    }
    if (a.contain("state")) observerWinReport.pushevent(ok, a.get<std::string>("state") == "win");
    return a;
}

void OnlineConnector::requestFile(const std::string& dir, const std::string& name)
{
    PostString body;
    body.set("dir", dir);
    if (!name.empty()) body.set("name", name);
    // The file's text goes to observers without readAnswer, so they check its content themselves.
    // A failed or oversized answer reaches them as an empty text.
    request("/file.php", body, [this](const std::string& text, float) { observerFile.pushevent(text); });
}
