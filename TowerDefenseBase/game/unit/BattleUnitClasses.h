#pragma once
// Books the battle's unit classes that content names with the object factory: the home base ("homebase") and
// the skill kinds of unit definitions.

class Factory;

// Safe to call more than once: a key already booked is left as it is.
void bookBattleUnitClasses(Factory& factory);
