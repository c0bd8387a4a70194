#pragma once
// Drives the connector headless: a scripted or real HTTP transport, and the main-thread queue pumped until a
// condition holds.

#include "TowerDefenseBase/online/OnlineConnector.h"
#include "engine/Http.h"
#include "engine/MainQueue.h"
#include "ml/Config.h"

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace onlinetest
{

inline bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until)
    {
        eng::MainQueue::runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    eng::MainQueue::runPending();
    return done();
}

// Every request goes to the fake transport under http://arena.test; restored afterwards.
class FakeArena
{
public:
    static constexpr const char* kBase = "http://arena.test";
    FakeArena() : fake(std::make_shared<eng::FakeHttpTransport>())
    {
        eng::HttpClient::getInstance()->setTransport(fake);
        Config::shared()->set("multiplayerServerURL", kBase);
    }
    ~FakeArena()
    {
        eng::HttpClient::getInstance()->waitForIdle(0, 10);
        eng::MainQueue::runPending();
        eng::HttpClient::getInstance()->setTransport(nullptr);
    }
    void answer(const std::string& path, const std::string& body, long code = 200)
    {
        fake->setAnswer(std::string(kBase) + path, code, body);
    }
    void fail(const std::string& path) { fake->setFailure(std::string(kBase) + path, "refused"); }
    std::string lastBody() const
    {
        auto r = fake->requests();
        return r.empty() ? std::string() : r.back().getRequestDataString();
    }
    std::string lastUrl() const
    {
        auto r = fake->requests();
        return r.empty() ? std::string() : r.back().getUrl();
    }
    size_t count() const { return fake->requestCount(); }
    // Waits for every request sent so far to be answered and delivered.
    void settle()
    {
        eng::HttpClient::getInstance()->waitForIdle(0, 10);
        eng::MainQueue::runPending();
    }

    std::shared_ptr<eng::FakeHttpTransport> fake;
};

} // namespace onlinetest
