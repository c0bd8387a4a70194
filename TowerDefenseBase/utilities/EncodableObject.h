#pragma once
// Base of every object the state coder can save, and the registry that creates such objects by their type
// name (the name the file records in "object_type_name").

#include <functional>
#include <memory>
#include <string>

class StateCoder;

class EncodableObject
{
public:
    virtual ~EncodableObject() = default;
    // Writes the object's values into the coder under their keys.
    virtual void encodeWithCoder(StateCoder& coder) { (void)coder; }
    // Takes the object's values from a coder that has read a file.
    virtual void initWithCoder(StateCoder& coder) { (void)coder; }
    virtual void initObject() {}

    void resetSavedState()
    {
        _saved = false;
        _indexReference = -1;
    }
    void setSaved() { _saved = true; }
    bool isSaved() const { return _saved; }
    void setIndexReference(int index) { _indexReference = index; }
    int getIndexReference() const { return _indexReference; }
    const std::string& getObjectNameId() const { return _objectNameId; }
    void setObjectNameId(const std::string& name) { _objectNameId = name; }

private:
    // The object's number among shared objects; -1 = none.
    int _indexReference = -1;
    // Set while the object is being written, so that an object reached twice is written once.
    bool _saved = false;
    std::string _objectNameId;
};

using EncodableObjectCreator = std::function<std::unique_ptr<EncodableObject>()>;

// Books a type name; a name booked again keeps its first creator.
void registerEncodableObject(const std::string& name, EncodableObjectCreator creator);
bool isEncodableObjectRegistered(const std::string& name);
// An object of that type with its name id set, or null (logged) for a name nobody booked: a name read from a
// file is outside data and must not stop the game.
std::unique_ptr<EncodableObject> allocWithString(const std::string& name);
