#pragma once
// Reference-counted base of every engine object and of every game object shared through IntrusivePtr.
//
// Ownership rule of creation functions: `T::create(...)` of engine classes returns a raw pointer whose
// single count is held by the autorelease pool; the pool is drained at the end of every main-loop step
// (Director::mainLoopStep) or by PoolManager::drain() in tests. Whoever keeps the object retains it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace eng
{

class Ref
{
public:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain();
    void release();
    // Hands one count to the current autorelease pool; returns this for chaining.
    Ref* autorelease();

    unsigned int getReferenceCount() const { return _referenceCount; }
    // Unique for the whole run, never reused, always in positive int range (observer keys are ints).
    int getObjectId() const { return _objectId; }

private:
    unsigned int _referenceCount = 1;
    int _objectId;
};

// Releases its objects when drained. One pool is the default; tests may nest their own.
class AutoreleasePool
{
public:
    void add(Ref* object) { _objects.push_back(object); }
    void drain();
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

class PoolManager
{
public:
    static AutoreleasePool& current();
    // Releases everything autoreleased so far (objects autoreleased while draining wait for the next drain).
    static void drain() { current().drain(); }
};

// Casts an autoreleased creation result to its type; convenience for `create` implementations.
template <class T> T* autoreleased(T* object)
{
    object->autorelease();
    return object;
}

} // namespace eng
