#include "device/ptz.h"

namespace movra {

const char* GetPTZOpcodeName(PTZOpcode opcode) {
  switch (opcode) {
#define MOVRA_CASE(name, value) \
  case name:                    \
    return #name;
    MOVRA_PTZ_OPCODES(MOVRA_CASE)
#undef MOVRA_CASE
  }
  return "";
}

void PTZTour::Next() {
  for (int ahead = 1; ahead < kPositions; ++ahead) {
    if (const int candidate = (index + ahead) % kPositions; positions[candidate] != 0) {
      index = candidate;
      return;
    }
  }
}

}  // namespace movra
