#pragma once
// Owning pointer over objects that carry their own reference count (eng::Ref and everything derived).
//
// While the held pointer is not null it owns exactly one count. `reset` retains the new object before it
// releases the old one, so assigning a pointer that is only kept alive by the old one is safe.

#include "engine/Diagnostics.h"
#include "engine/Ref.h"

#include <cstddef>
#include <type_traits>
#include <utility>

template <class TRef> class IntrusivePtr
{
public:
    using element_type = TRef;

    IntrusivePtr() = default;
    IntrusivePtr(std::nullptr_t) {}
    IntrusivePtr(TRef* ptr) { reset(ptr); }
    IntrusivePtr(const IntrusivePtr& other) { reset(other._ptr); }
    IntrusivePtr(IntrusivePtr&& other) noexcept : _ptr(other._ptr) { other._ptr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, TRef*>>>
    IntrusivePtr(const IntrusivePtr<U>& other)
    {
        reset(other.ptr());
    }

    virtual ~IntrusivePtr() { reset(nullptr); }

    IntrusivePtr& operator=(const IntrusivePtr& other)
    {
        reset(other._ptr);
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, TRef*>>>
    IntrusivePtr& operator=(const IntrusivePtr<U>& other)
    {
        reset(other.ptr());
        return *this;
    }
    IntrusivePtr& operator=(TRef* ptr)
    {
        reset(ptr);
        return *this;
    }

    void reset(TRef* ptr)
    {
        if (ptr == _ptr) return;
        if (ptr) ptr->retain();
        TRef* old = _ptr;
        // Store before releasing: the old object's destructor may look at this pointer again.
        _ptr = ptr;
        if (old) old->release();
    }

    TRef* operator->()
    {
        checkNotNull();
        return _ptr;
    }
    // Constness is the pointer's own, not the object's (a const IntrusivePtr& still reaches a mutable
    // object).
    TRef* operator->() const
    {
        checkNotNull();
        return _ptr;
    }
    TRef& operator*()
    {
        checkNotNull();
        return *_ptr;
    }
    TRef& operator*() const
    {
        checkNotNull();
        return *_ptr;
    }

    TRef* ptr() const { return _ptr; }
    operator TRef*() const { return _ptr; }

private:
    void checkNotNull() const
    {
        if (!_ptr) ::eng::fatalAssert("_ptr", "TRef* IntrusivePtr<TRef>::operator->()", __FILE__, __LINE__);
    }

    TRef* _ptr = nullptr;
};

// Comparisons are of the raw pointers. `!=` and the mirrored forms (raw == smart) follow from these.
template <class T, class U> bool operator==(const IntrusivePtr<T>& a, const IntrusivePtr<U>& b)
{
    return a.ptr() == b.ptr();
}
template <class T, class U> bool operator==(const IntrusivePtr<T>& a, U* b)
{
    return a.ptr() == b;
}
template <class T> bool operator==(const IntrusivePtr<T>& a, std::nullptr_t)
{
    return a.ptr() == nullptr;
}

// Builds a T that is owned by the returned pointer alone (count 1).
template <class T, class... Args> IntrusivePtr<T> make_intrusive(Args&&... args)
{
    T* object = new T(std::forward<Args>(args)...);
    IntrusivePtr<T> result(object);
    object->release();
    return result;
}
