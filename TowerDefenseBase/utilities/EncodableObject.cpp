/*
 * Maps type names to creators behind one mutex: registrations fill the map, and allocWithString()
 * looks a name up and builds the object.
 */
#include "TowerDefenseBase/utilities/EncodableObject.h"

#include "engine/Diagnostics.h"

#include <map>
#include <mutex>

namespace
{

struct Registry
{
    std::mutex mutex;
    std::map<std::string, EncodableObjectCreator> creators;
};

// Built on first use, so that bookings from static initialisers of any file find it.
Registry& commonFuncMap()
{
    // Never deleted, so code running during static destruction can still use it.
    static Registry* registry = new Registry();
    return *registry;
}

} // namespace

void registerEncodableObject(const std::string& name, EncodableObjectCreator creator)
{
    if (name.empty() || !creator) return;
    Registry& r = commonFuncMap();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.creators.emplace(name, std::move(creator));
}

bool isEncodableObjectRegistered(const std::string& name)
{
    Registry& r = commonFuncMap();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.creators.count(name) != 0;
}

std::unique_ptr<EncodableObject> allocWithString(const std::string& name)
{
    // Copied under the lock but called after its release: the mutex is not recursive, so a creator
    // that itself used the registry would otherwise lock it twice.
    EncodableObjectCreator creator;
    {
        Registry& r = commonFuncMap();
        std::lock_guard<std::mutex> lock(r.mutex);
        auto it = r.creators.find(name);
        if (it != r.creators.end()) creator = it->second;
    }
    if (!creator)
    {
        eng::log("StateCoder: unknown object type [%s]; nothing is created", name.c_str());
        return nullptr;
    }
    std::unique_ptr<EncodableObject> object = creator();
    // A null from the creator passes to the caller unlogged.
    if (object) object->setObjectNameId(name);
    return object;
}
