#include "camera/family.h"

namespace movra {
namespace {

constexpr struct {
  std::string_view name;
  MovraFamily family;
} kModels[] = {
    {"KTB-RQ1150", Family1}, {"KTD-RQ1350", Family1}, {"KTB-RQ1350", Family1},
    {"KTB-RQ1130", Family2}, {"KTB-RQ1110", Family2}, {"KTD-RQ1330", Family2},
    {"KTB-RQ1330", Family2}, {"KTD-RQ1310", Family2}, {"KTB-RQ1760", Family3},
    {"KTB-RQ1740", Family3}, {"KTB-RQ1560", Family4}, {"KTB-RQ1500", Family5},
};

// clang-format off
constexpr FamilyTraits kTraits[] = {
//   relays, alarm in,  alarm out,   enable, brightness,  motion, net,  stream, clock, delay
    {0,     "alarm_set", "alarm_set", false, "",           false, true,  false, false, 20},  // Unknown
    {2,     "alarm_set", "alarm_set", true,  "iris_level", true,  true,  true,  false, 20},  // Family1
    {2,     "alarm_set", "alarm_set", true,  "iris_level", true,  true,  true,  false, 10},  // Family2
    {2,     "alarm_set", "alarm_set", true,  "iris_level", false, true,  false, false, 30},  // Family3
    {2,     "alarm_set", "alarm_set", false, "iris_level", true,  true,  true,  false, 20},  // Family4
    {1,     "alarm_in",  "alarm_out", false, "manu_level", true,  false, false, true,  20},  // Family5
};
// clang-format on

}  // namespace

MovraFamily GetMovraFamily(std::string_view modelName) {
  if (modelName.ends_with('P')) modelName.remove_suffix(1);
  for (const auto& [name, family] : kModels) {
    if (name == modelName) return family;
  }
  return Unknown;
}

const FamilyTraits& TraitsOf(MovraFamily family) { return kTraits[family]; }

}  // namespace movra
