/*
 * Gives an item its numbers: base stats copied from the item table, random bonuses, level bonuses,
 * and the prices that follow from them. paramData holds the base with the random draws added,
 * while addParamData holds only what the level gives. The order is therefore to load the row, draw
 * the bonuses once, and upgrade afterwards, since upgrades are computed from the base. The sell
 * price counts both parts together.
 */
#include "data/inven_data.h"

#include <algorithm>
#include <cmath>

#include "data/template_manager.h"
#include "engine/random.h"

namespace {

// Single-precision results truncated towards zero, clamped so that values read from outside
// cannot push the conversion out of range.
int TruncToInt(float v) {
  // NaN compares false with both limits below, so it has to be caught before the cast, which would
  // be undefined for it.
  if (std::isnan(v)) return 0;
  // The limit is 2^31 because INT32_MAX itself has no exact float value.
  if (v >= 2147483648.f) return INT32_MAX;
  if (v <= -2147483648.f) return INT32_MIN;
  return static_cast<int>(v);
}

// One random bonus: a draw below `bound`, kept (added) when it is below `keepBelow`.
void AddRandomBonus(int32_t& field, int bound, int keepBelow) {
  int r = engine::Random::Range(0, bound);
  // With bound 5000 and keepBelow 200, a draw of 150 adds 150 and a draw of 3000 adds nothing. The
  // largest possible bonus is keepBelow - 1.
  if (r < keepBelow) field += r;
}

}  // namespace

InvenData::InvenData(int id) : itemID(id), level(1) { LoadItemParamTemplate(); }

void InvenData::LoadItemParamTemplate() {
  const TemplateItemParam* row = TemplateManager::instance().FindItemParamTemplate(itemID);
  // The id and level set by the constructor remain even when there is no row.
  if (!row) return;
  name = row->name;
  partsType = static_cast<PartsType>(row->partsType);
  iconFileName = row->iconFileName;
  const std::string& render = row->renderFileName;
  // The field may hold two names separated by a comma. "a,b,c" gives "a" and "b"; anything after a
  // second comma is dropped.
  if (auto comma = render.find(','); comma != std::string::npos) {
    renderFileName[0] = render.substr(0, comma);
    auto next = render.find(',', comma + 1);
    renderFileName[1] = render.substr(comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1);
  } else {
    renderFileName[0] = render;
    // Clears a second name left from an earlier load.
    renderFileName[1].clear();
  }
  isDualShotAble = row->isDualShotAble == 1;
  paramData.durability = row->durability;
  paramData.weight = row->weight;
  paramData.moveSpeed = row->moveSpeed;
  paramData.magazineCapacity = row->magazineCapacity;
  paramData.bulletAtt = row->bulletAtt;
  paramData.explosionAtt = row->explosionAtt;
  paramData.plasmaAtt = row->plasmaAtt;
  paramData.meleeDmg = row->meleeDmg;
  paramData.bulletDef = row->bulletDef;
  paramData.explosionDef = row->explosionDef;
  paramData.plasmaDef = row->plasmaDef;
}

void InvenData::GeneratorRandomParam() {
  // The order of the draws is part of the game: a seeded run must give the same items.
  ParamData& p = paramData;
  // A stat that is not positive gets no bonus and uses up no draw, so the row's values also decide
  // how far the random sequence advances.
  if (p.durability > 0) AddRandomBonus(p.durability, 5000, 200);
  if (p.magazineCapacity > 0) AddRandomBonus(p.magazineCapacity, 5000, 100);
  if (p.bulletAtt > 0) AddRandomBonus(p.bulletAtt, 1000, 20);
  if (p.explosionAtt > 0) AddRandomBonus(p.explosionAtt, 1000, 20);
  if (p.plasmaAtt > 0) AddRandomBonus(p.plasmaAtt, 1000, 20);
  if (p.meleeDmg > 0) AddRandomBonus(p.meleeDmg, 5000, 200);
  if (IsArmourPart(partsType)) {
    // At most one defence is set, and a draw of 0 replaces the row's value with 0.
    if (int r = engine::Random::Range(0, 100); r <= 2) {
      p.bulletDef = r;
    } else if (r = engine::Random::Range(0, 100); r <= 2) {
      p.plasmaDef = r;
    } else if (r = engine::Random::Range(0, 100); r <= 2) {
      p.explosionDef = r;
    }
  }
  // Runs after the armour draw, so a defence set there can grow again: a drawn 2 plus a bonus of 4
  // gives 6. A defence of 0 is skipped.
  if (p.bulletDef > 0) AddRandomBonus(p.bulletDef, 1000, 5);
  if (p.explosionDef > 0) AddRandomBonus(p.explosionDef, 1000, 5);
  if (p.plasmaDef > 0) AddRandomBonus(p.plasmaDef, 1000, 5);
}

void InvenData::UpgradeProcess(int addLevel) {
  // The bonuses below are assigned from the new level, not added to the old ones, so one call with
  // 2 gives the same result as two calls with 1. The level is not capped here.
  level += addLevel;
  const int L = level;
  const float steps = static_cast<float>(L - 1);
  const ParamData& base = paramData;
  ParamData& bonus = addParamData;
  if (IsArmourPart(partsType)) {
    // At level 3, a base of 500 gives 500 * 0.08 * 2 = 80. The minimum of 10 applies even at level
    // 1 or with a base of 0.
    bonus.durability = std::max(10, TruncToInt(static_cast<float>(base.durability) * 0.08f * steps));
    // Integer division: nothing up to level 9, 1 from level 10, 2 from level 20.
    if (base.bulletDef > 0) bonus.bulletDef = L / 10;
    if (base.plasmaDef > 0) bonus.plasmaDef = L / 10;
    if (base.explosionDef > 0) bonus.explosionDef = L / 10;
  } else if (IsGun(partsType)) {
    if (base.bulletAtt > 0) bonus.bulletAtt = L - 1;
    if (base.plasmaAtt > 0) bonus.plasmaAtt = L - 1;
    if (base.explosionAtt > 0) bonus.explosionAtt = L - 1;
    if (base.durability > 0) {
      // A gun with base 200 at level 5 gets 200 * 0.125 * 4 = 100.
      bonus.durability = std::max(10, TruncToInt(static_cast<float>(base.durability) * 0.125f * steps));
    }
    if (base.bulletDef > 0) bonus.bulletDef = L / 8;
    if (base.plasmaDef > 0) bonus.plasmaDef = L / 8;
    if (base.explosionDef > 0) bonus.explosionDef = L / 8;
  } else if (partsType == PartsType::weapon_sword) {
    bonus.meleeDmg = L - 1;
  }
}

int InvenData::GetUpgradeCost() const {
  // Cost multiplier by parts type, none first; types outside the table cost nothing.
  static constexpr float kMultiplier[] = {0.f, 2.75f, 4.75f, 1.75f, 3.75f, 2.75f, 6.75f, 6.75f, 3.25f};
  const int t = static_cast<int>(partsType);
  const float m = t >= 0 && t <= kPartsTypeMax ? kMultiplier[t] : 0.f;
  const float d = static_cast<float>(level - 1) * 12.75f;
  // With multiplier 2.75 at level 3, d is 25.5 and the cost is 2.75 * 105.5 + 25.5 = 315.625, cut
  // to 315.
  return TruncToInt(m * (80.f + d) + d);
}

int InvenData::GetSellPrice() const {
  // Each term is truncated on its own before the sum; weight is worth nothing.
  auto term = [this](int32_t ParamData::*field, float factor) -> int64_t {
    // Added in 64 bits so that two large stats cannot overflow before the conversion to float.
    const int64_t sum = static_cast<int64_t>(paramData.*field) + addParamData.*field;
    return TruncToInt(static_cast<float>(sum) * factor);
  };
  // Durability 101 and magazine 7 give 50 + 5 = 55; truncating only the total of 50.5 + 5.6 would
  // give 56.
  int64_t price = term(&ParamData::durability, 0.5f) + term(&ParamData::moveSpeed, 5.f) +
                  term(&ParamData::magazineCapacity, 0.8f) + term(&ParamData::bulletAtt, 2.f) +
                  term(&ParamData::explosionAtt, 2.f) + term(&ParamData::plasmaAtt, 2.f) +
                  term(&ParamData::meleeDmg, 0.8f) + term(&ParamData::bulletDef, 8.f) +
                  term(&ParamData::explosionDef, 8.f) + term(&ParamData::plasmaDef, 8.f);
  return static_cast<int>(std::clamp<int64_t>(price, INT32_MIN, INT32_MAX));
}

void InvenData::SetEquipItemState(int index, int value) {
  if (index < 0 || index >= static_cast<int>(equipMechSlot.size())) return;
  equipMechSlot[static_cast<size_t>(index)] = value;
  // The flag follows the last call only: taking the item off one mech clears it even if another
  // slot still holds it.
  isEquipItem = value > 0;
}

bool InvenData::GetEquipState() const {
  // The slot sum covers items whose flag is false but which are still fitted somewhere, such as
  // the starting items.
  return isEquipItem || equipMechSlot[0] + equipMechSlot[1] + equipMechSlot[2] > 0;
}
