/*
 * Finds the builder booked under a key in the map and lets it create the object.
 */
#include "ml/ObjectFactory.h"

#include "engine/Diagnostics.h"

Factory::Factory()
{
    // The map member is already constructed here, so booking through the reference works.
    ml_bookFrameworkClasses(*this);
}

IntrusivePtr<eng::Ref> Factory::build(const std::string& key)
{
    auto it = m_objects.find(key);
    if (it == m_objects.end())
    {
        if (!key.empty()) eng::log("Class with key [%s] not registred", key.c_str());
        return nullptr;
    }
    return it->second->build();
}
