#pragma once
// Carries work that arrives on other threads (the app's Java side calls exports on its own threads) over to
// the engine's main thread, where all game state lives.
//
// push_back() may be called from any thread, the main thread included; every push takes the one lock, so the
// queue is never changed by two threads at once. update() runs once per frame from a scheduler entry made
// when the service is created: it runs every queued callback in push order. A callback pushed while the
// queue is being drained (by a callback, or by another thread meanwhile) runs in the same update. Callbacks
// run outside the lock, so a callback may itself call into the Java side, which may push again at once.

#include "engine/Ref.h"
#include "ml/Singlton.h"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class MainThreadFunc : public eng::Ref, public Singlton<MainThreadFunc>
{
public:
    static constexpr const char* kScheduleKey = "MainThreadFunc";

    void onCreate() override;

    void push_back(std::function<void()> callback);
    void update(float dt);

    // Makes the per-frame entry again when something took it off the scheduler (tools and tests that clear
    // the scheduler); does nothing while it is in place.
    void schedule();
    size_t pendingCount() const;
    // The thread that created the service.
    std::thread::id getMainThreadId() const { return _mainThread; }

private:
    friend class Singlton<MainThreadFunc>;
    MainThreadFunc() = default;

    mutable std::mutex _lock;
    std::deque<std::function<void()>> _queue;
    std::thread::id _mainThread;
};
