/*
 * Keeps objects alive by count: a new one holds one count, release() deletes at zero, and
 * autorelease() parks a count in one static pool until drain().
 */
#include "engine/Ref.h"

#include "engine/Diagnostics.h"

#include <algorithm>
#include <limits>

namespace eng
{

namespace
{
int nextObjectId()
{
    static int next = 0;
    ENG_ASSERT(next < std::numeric_limits<int>::max());
    return ++next;
}
} // namespace

Ref::Ref() : _objectId(nextObjectId()) {}

Ref::~Ref() = default;

void Ref::retain()
{
    ENG_ASSERT(_referenceCount > 0);
    ++_referenceCount;
}

void Ref::release()
{
    ENG_ASSERT(_referenceCount > 0);
    if (--_referenceCount == 0) delete this;
}

Ref* Ref::autorelease()
{
    PoolManager::current().add(this);
    return this;
}

void AutoreleasePool::drain()
{
    // Swapped out first, so a destructor that autoreleases during the loop appends to the emptied
    // list and not to the one being walked.
    std::vector<Ref*> objects;
    objects.swap(_objects);
    for (Ref* o : objects)
        o->release();
}

bool AutoreleasePool::contains(const Ref* object) const
{
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

AutoreleasePool& PoolManager::current()
{
    static AutoreleasePool pool;
    return pool;
}

} // namespace eng
