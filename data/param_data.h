#pragma once
// A block of item or mech stats. Items fill the attack, defence and body values; the pilot-level
// block fills the missile, mine and air-beam damage.
#include <cstdint>

struct ParamData {
  int32_t durability = 0;
  int32_t weight = 0;
  int32_t moveSpeed = 0;
  int32_t magazineCapacity = 0;
  int32_t missileDmg = 0;
  int32_t mineDmg = 0;
  int32_t airBeamDmg = 0;
  int32_t meleeDmg = 0;
  int32_t empPow = 0;
  int32_t hackingPow = 0;
  int32_t repairPow = 0;
  int32_t bulletAtt = 0;
  int32_t explosionAtt = 0;
  int32_t plasmaAtt = 0;
  int32_t bulletDef = 0;
  int32_t explosionDef = 0;
  int32_t plasmaDef = 0;

  // The index-th item stat in the order the item panels list them; 0 outside 0..10.
  int GetTemplateParamType(int index) const;
  void Clear();
  // The block a mech has from its pilot level alone.
  void ResetLevelParam(int level);
  void AddParam(const ParamData& addP);

  bool operator==(const ParamData&) const = default;
};
