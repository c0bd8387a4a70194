#pragma once
// Keyed list of callbacks. The key (tag) is chosen by the subscriber, as a rule its engine object id, so
// that it can unsubscribe by the same number and holds at most one callback per list.
//
// Adding and removing while a delivery runs is deferred to the end of the outermost delivery: the map being
// walked is never touched during a walk. A callback removed during a delivery may still be called in it.

#include "engine/Diagnostics.h"

#include <functional>
#include <list>
#include <map>

template <class Handler, class Function> class ObServer
{
public:
    using Callback = std::function<Function>;

    void add(int tag, const Callback& function)
    {
        ENG_ASSERT_MSG(static_cast<bool>(function), "function");
        if (_depth < 1)
            _functions[tag] = function;
        else
            _pendingAdd[tag] = function;
    }

    void remove(int tag)
    {
        if (_depth < 1)
            _functions.erase(tag);
        else
            _pendingRemove.push_back(tag);
    }

    template <class... Args> void pushevent(Args&&... args)
    {
        if (_lockCounter == 0)
        {
            DepthGuard guard(_depth);
            for (auto& entry : _functions)
                entry.second(args...);
        }
        refreshFunctions();
    }

    void refreshFunctions()
    {
        if (_depth != 0) return;
        // An active tag keeps its callback: std::map::insert does not overwrite.
        _functions.insert(_pendingAdd.begin(), _pendingAdd.end());
        for (int tag : _pendingRemove)
            _functions.erase(tag);
        _pendingAdd.clear();
        _pendingRemove.clear();
    }

    void lock()
    {
        ++_lockCounter;
        ENG_ASSERT(_lockCounter >= 0);
    }

    void unlock()
    {
        --_lockCounter;
        ENG_ASSERT(_lockCounter >= 0);
    }

    bool isLocked() const { return _lockCounter > 0; }
    bool empty() const { return _functions.empty(); }
    size_t size() const { return _functions.size(); }
    bool contains(int tag) const { return _functions.count(tag) != 0; }

private:
    // Keeps the depth balanced when a callback leaves by an exception.
    struct DepthGuard
    {
        explicit DepthGuard(int& depth) : _depth(depth) { ++_depth; }
        ~DepthGuard() { --_depth; }
        int& _depth;
    };

    int _lockCounter = 0;
    int _depth = 0;
    std::map<int, Callback> _functions;
    std::map<int, Callback> _pendingAdd;
    std::list<int> _pendingRemove;
    [[maybe_unused]] int _reserved = 0;
};
