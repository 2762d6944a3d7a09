/*
 * Builds and sums stat blocks in place. A block can be reset to what a pilot level alone gives,
 * then have further blocks added to it field by field, and single item stats are looked up by
 * number. Level formulas and sums are worked out in 64 bits and clamped before narrowing, so
 * extreme values stop at a bound instead of wrapping.
 */
#include "data/param_data.h"

#include <algorithm>

namespace {

// Adds in 64 bits and saturates, so summing many blocks read from outside cannot overflow.
int32_t SatAdd(int32_t a, int32_t b) {
  int64_t s = static_cast<int64_t>(a) + b;
  return static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
}

}  // namespace

int ParamData::GetTemplateParamType(int index) const {
  switch (index) {
    case 0:
      return durability;
    case 1:
      return weight;
    case 2:
      return moveSpeed;
    case 3:
      return magazineCapacity;
    case 4:
      return bulletAtt;
    case 5:
      return explosionAtt;
    case 6:
      return plasmaAtt;
    case 7:
      return meleeDmg;
    case 8:
      return bulletDef;
    case 9:
      return explosionDef;
    case 10:
      return plasmaDef;
    default:
      return 0;
  }
}

void ParamData::Clear() { *this = ParamData{}; }

void ParamData::ResetLevelParam(int level) {
  Clear();
  const int64_t lv = level;
  // Level 1 gives 80 + 120 = 200, and the cap of 1000000 holds from level 12499 on.
  durability = static_cast<int32_t>(std::clamp<int64_t>(lv * 80 + 120, INT32_MIN, 1000000));
  moveSpeed = 6;
  // Level 1 gives 100; the cap of 1000 is met at level 451.
  magazineCapacity = static_cast<int32_t>(std::clamp<int64_t>(lv * 2 + 98, INT32_MIN, 1000));
  airBeamDmg = 20;
  const auto att = static_cast<int32_t>(std::clamp<int64_t>(lv * 2 + 8, INT32_MIN, INT32_MAX));
  bulletAtt = att;
  explosionAtt = att;
  plasmaAtt = att;
  missileDmg = 50;
  mineDmg = 200;
}

// The fields are listed by hand, so a stat added to ParamData needs a line here too or it drops
// out of the totals.
void ParamData::AddParam(const ParamData& p) {
  durability = SatAdd(durability, p.durability);
  weight = SatAdd(weight, p.weight);
  moveSpeed = SatAdd(moveSpeed, p.moveSpeed);
  magazineCapacity = SatAdd(magazineCapacity, p.magazineCapacity);
  missileDmg = SatAdd(missileDmg, p.missileDmg);
  mineDmg = SatAdd(mineDmg, p.mineDmg);
  airBeamDmg = SatAdd(airBeamDmg, p.airBeamDmg);
  meleeDmg = SatAdd(meleeDmg, p.meleeDmg);
  empPow = SatAdd(empPow, p.empPow);
  hackingPow = SatAdd(hackingPow, p.hackingPow);
  repairPow = SatAdd(repairPow, p.repairPow);
  bulletAtt = SatAdd(bulletAtt, p.bulletAtt);
  explosionAtt = SatAdd(explosionAtt, p.explosionAtt);
  plasmaAtt = SatAdd(plasmaAtt, p.plasmaAtt);
  bulletDef = SatAdd(bulletDef, p.bulletDef);
  explosionDef = SatAdd(explosionDef, p.explosionDef);
  plasmaDef = SatAdd(plasmaDef, p.plasmaDef);
}
