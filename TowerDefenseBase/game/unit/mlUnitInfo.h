#pragma once
// A summary of each unit definition ("ini/units/<name>.xml"): layer, type, radius, damage, health, armour and
// speed, read once per run and kept, for code that needs them without building the unit.

#include "ml/Singlton.h"

#include <map>
#include <string>

class mlUnitInfo : public Singlton<mlUnitInfo>
{
    friend class Singlton<mlUnitInfo>;

public:
    struct Info
    {
        int layer = 0;
        int type = 0;
        float radius = 0.f;
        float damage = 0.f;
        float health = 0.f;
        float armor = 0.f;
        float velocity = 0.f;
    };

    // Reads the file when the name is not known yet; whether a record exists now.
    bool isUnitExist(const std::string& name);
    // The record, read on first use; the shared all-zero record when the file cannot supply one.
    const Info& info(const std::string& name);
    // Reads the name's file, following its "template" chain, and stores the record.
    void fetch(const std::string& name);

    // Forgets every record (tests, or after the content changed).
    void clear() { _infos.clear(); }

private:
    mlUnitInfo() = default;

    std::map<std::string, Info> _infos;
};
