#include "platform/MainThreadFunc.h"

#include "engine/Director.h"
#include "engine/Scheduler.h"

#include <utility>

void MainThreadFunc::onCreate()
{
    _mainThread = std::this_thread::get_id();
    schedule();
}

void MainThreadFunc::schedule()
{
    eng::Scheduler* scheduler = eng::Director::getInstance()->getScheduler();
    if (scheduler->isScheduled(kScheduleKey, this)) return;
    scheduler->schedule([this](float dt) { update(dt); }, this, 0.f, false, kScheduleKey);
}

void MainThreadFunc::push_back(std::function<void()> callback)
{
    if (!callback) return;
    std::lock_guard<std::mutex> lock(_lock);
    _queue.push_back(std::move(callback));
}

void MainThreadFunc::update(float /*dt*/)
{
    // One callback at a time leaves the queue under the lock and runs without it: pushes from any thread
    // meanwhile join the queue and run in this update, after the ones before them.
    for (;;)
    {
        std::function<void()> callback;
        {
            std::lock_guard<std::mutex> lock(_lock);
            if (_queue.empty()) return;
            callback = std::move(_queue.front());
            _queue.pop_front();
        }
        callback();
    }
}

size_t MainThreadFunc::pendingCount() const
{
    std::lock_guard<std::mutex> lock(_lock);
    return _queue.size();
}
