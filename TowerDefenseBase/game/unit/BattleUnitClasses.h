#pragma once
// Installs the battle's unit classes: the home base with the object factory ("homebase"), the skill kinds
// that unit definitions name, the builders of bullets and line traps that shots spawn, and the classes the
// board builds by unit type (creeps with fading tints, landing troops, unstoppable units, air strikes).

class Factory;

// Safe to call more than once: a key already booked is left as it is.
void bookBattleUnitClasses(Factory& factory);
