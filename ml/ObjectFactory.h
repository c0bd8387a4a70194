#pragma once
// Creation of registered classes by a short text key: layout, level and event files name what they want
// built this way. Keys are booked once and never unbooked.

#include "ml/IntrusivePtr.h"
#include "ml/Singlton.h"

#include <functional>
#include <map>
#include <string>

class Factory;

// Books the framework's own classes; called by the factory's constructor. It must use the factory it is
// given: `Factory::shared()` is not usable while the factory is being constructed.
void ml_bookFrameworkClasses(Factory& factory);

class Factory : public Singlton<Factory>
{
public:
    class IObject : public eng::Ref
    {
    public:
        ~IObject() override = default;
        virtual IntrusivePtr<eng::Ref> build() = 0;
    };

    // Builds by T's own creation function: `T::create()` (game classes return an IntrusivePtr, plain engine
    // classes an autoreleased raw pointer; both end up owned by the result).
    template <class T> class Object : public IObject
    {
    public:
        IntrusivePtr<eng::Ref> build() override { return IntrusivePtr<eng::Ref>(T::create()); }
    };

    // For engine classes whose creation function takes a pointer argument; built with a null one.
    template <class T> class ObjectPointer : public IObject
    {
    public:
        IntrusivePtr<eng::Ref> build() override { return IntrusivePtr<eng::Ref>(T::create(nullptr)); }
    };

    // Builds through a function given at booking (a class that needs wiring its key cannot carry).
    class Maker : public IObject
    {
    public:
        explicit Maker(std::function<IntrusivePtr<eng::Ref>()> make) : _make(std::move(make)) {}
        IntrusivePtr<eng::Ref> build() override { return _make(); }

    private:
        std::function<IntrusivePtr<eng::Ref>()> _make;
    };

    Factory();

    template <class T> void book(const std::string& key)
    {
        ENG_ASSERT(m_objects.find(key) == m_objects.end());
        m_objects[key] = make_intrusive<Object<T>>();
    }

    template <class T> void book_pointer(const std::string& key)
    {
        ENG_ASSERT(m_objects.find(key) == m_objects.end());
        m_objects[key] = make_intrusive<ObjectPointer<T>>();
    }

    void book_maker(const std::string& key, std::function<IntrusivePtr<eng::Ref>()> make)
    {
        ENG_ASSERT(m_objects.find(key) == m_objects.end());
        m_objects[key] = make_intrusive<Maker>(std::move(make));
    }

    bool isBooked(const std::string& key) const { return m_objects.find(key) != m_objects.end(); }

    // Null for an unknown key; an unknown non-empty key is logged.
    IntrusivePtr<eng::Ref> build(const std::string& key);

    // Null as well when the built object is not a T.
    template <class T> IntrusivePtr<T> build(const std::string& key)
    {
        IntrusivePtr<eng::Ref> object = build(key);
        return IntrusivePtr<T>(dynamic_cast<T*>(object.ptr()));
    }

private:
    std::map<std::string, IntrusivePtr<IObject>> m_objects;
};
