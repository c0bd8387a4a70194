#pragma once
// Base of every process-wide service: one lazily built instance per type and a one-time post-construction
// hook where services read their files. The hook must not call `shared()` of its own type.
//
// A service declares `friend class Singlton<Service>;` when its constructor is not public.

template <class T> class Singlton
{
public:
    static T* shared()
    {
        // Thread-safe construction; destroyed at process exit.
        static T instance;
        static bool firstRun = true;
        if (firstRun)
        {
            instance.onCreate();
            firstRun = false;
        }
        return &instance;
    }

    virtual void onCreate() {}

protected:
    Singlton() = default;
    ~Singlton() = default;
};
