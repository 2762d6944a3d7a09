/*
 * Each enumeration is backed by int32_t and spells out its values, so reordering the names leaves
 * their numbers unchanged, while editing a number changes what any stored value means.
 */
#pragma once
// Kinds and states of a mech in battle.
#include <cstdint>

enum class TeamID : int32_t { blueTeam = 0, redTeam = 1, soloTeam = 2 };
enum class AniType : int32_t { none = 0, forceIdle = 1, gunshot = 2, swing = 3, guard = 4 };
enum class MovingType : int32_t { idle = 0, move = 1, avoid = 2 };
enum class WeaponSetType : int32_t { shot = 0, swing = 1 };
enum class AI_state : int32_t { ready = 0, seachingTarget = 1, escape = 2, destroy = 3 };
enum class DamageType : int32_t { gunshot = 0, explosion = 1, plasma = 2 };
enum class BuffState : int32_t { protect = 0, hacking = 1, emp = 2, boost = 3, repair = 4, powerUp = 5, infiAmmo = 6 };
