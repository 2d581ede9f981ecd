#pragma once

#include <array>
#include <cstdint>

#include "platform/datetime.h"

namespace movra {

// The host's opcodes. Their names appear in the log.
// clang-format off
#define MOVRA_PTZ_OPCODES(X) \
  X(PTZ_UNLOAD_CMD, 0) \
  X(PTZ_DELETE_CMD, 1) \
  X(PTZ_ON_CMD, 2) \
  X(PTZ_OFF_CMD, 3) \
  X(PTZ_STOP_CMD, 4) \
  X(PTZ_SET_ZERO_CMD, 5) \
  X(PTZ_RESET_ALL_CMD, 6) \
  X(PTZ_SET_ADDRESS_CMD, 7) \
  X(PTZ_GET_LAST_ERROR_CMD, 8) \
  X(PTZ_IRIS_AUTO_CMD, 9) \
  X(PTZ_IRIS_OPEN_CMD, 10) \
  X(PTZ_IRIS_CLOSE_CMD, 11) \
  X(PTZ_FOCUS_NEAR_CMD, 12) \
  X(PTZ_FOCUS_FAR_CMD, 13) \
  X(PTZ_FOCUS_AUTO_ON_CMD, 14) \
  X(PTZ_FOCUS_AUTO_OFF_CMD, 15) \
  X(PTZ_FOCUS_SET_SPEED_CMD, 16) \
  X(PTZ_ZOOM_IN_CMD, 17) \
  X(PTZ_ZOOM_OUT_CMD, 18) \
  X(PTZ_ZOOM_ALL_IN_CMD, 19) \
  X(PTZ_ZOOM_ALL_OUT_CMD, 20) \
  X(PTZ_ZOOM_SET_POSITION_CMD, 21) \
  X(PTZ_ZOOM_SET_STEP_CMD, 22) \
  X(PTZ_ZOOM_INC_CMD, 23) \
  X(PTZ_ZOOM_DEC_CMD, 24) \
  X(PTZ_ZOOM_INC_SPEED_CMD, 25) \
  X(PTZ_ZOOM_DEC_SPEED_CMD, 26) \
  X(PTZ_ZOOM_INC_STEP_SIZE_CMD, 27) \
  X(PTZ_ZOOM_DEC_STEP_SIZE_CMD, 28) \
  X(PTZ_ZOOM_GET_SPEED_CMD, 29) \
  X(PTZ_ZOOM_SET_SPEED_CMD, 30) \
  X(PTZ_ZOOM_STOP_CMD, 31) \
  X(PTZ_PAN_STOP_CMD, 32) \
  X(PTZ_PAN_LEFT_CMD, 33) \
  X(PTZ_PAN_RIGHT_CMD, 34) \
  X(PTZ_PAN_LEFT_SPEED_CMD, 35) \
  X(PTZ_PAN_RIGHT_SPEED_CMD, 36) \
  X(PTZ_PAN_CHANGE_DELTA_CMD, 37) \
  X(PTZ_PAN_GET_SPEED_CMD, 38) \
  X(PTZ_PAN_SET_SPEED_CMD, 39) \
  X(PTZ_PAN_SET_SPEED_PERCENT_CMD, 40) \
  X(PTZ_PAN_GET_MAX_SPEED_CMD, 41) \
  X(PTZ_PAN_GET_SPEED_PERCENT_CMD, 42) \
  X(PTZ_PAN_INC_SPEED_CMD, 43) \
  X(PTZ_PAN_DEC_SPEED_CMD, 44) \
  X(PTZ_TILT_GET_SPEED_CMD, 45) \
  X(PTZ_TILT_SET_SPEED_CMD, 46) \
  X(PTZ_TILT_GET_MAX_SPEED_CMD, 47) \
  X(PTZ_TILT_SET_SPEED_PERCENT_CMD, 48) \
  X(PTZ_TILT_GET_SPEED_PERCENT_CMD, 49) \
  X(PTZ_TILT_INC_SPEED_CMD, 50) \
  X(PTZ_TILT_DEC_SPEED_CMD, 51) \
  X(PTZ_TILT_DOWN_CMD, 52) \
  X(PTZ_TILT_UP_CMD, 53) \
  X(PTZ_TILT_STOP_CMD, 54) \
  X(PTZ_TILT_DOWN_SPEED_CMD, 55) \
  X(PTZ_TILT_UP_SPEED_CMD, 56) \
  X(PTZ_TILT_CHANGE_DELTA_CMD, 57) \
  X(PTZ_PRESET_SET_CMD, 58) \
  X(PTZ_PRESET_CLEAR_CMD, 59) \
  X(PTZ_PRESET_GOTO_CMD, 60) \
  X(PTZ_PRESET_SET_NUM_CMD, 61) \
  X(PTZ_IRIS_STOP_CMD, 62) \
  X(PTZ_FOCUS_STOP_CMD, 63) \
  X(PTZ_ARB_CMD, 64) \
  X(PTZ_MENU_OPEN_CMD, 65) \
  X(PTZ_MENU_CLOSE_CMD, 66) \
  X(PTZ_FLIP_CMD, 67) \
  X(PTZ_APPLE_PEEL, 68) \
  X(PTZ_PATTERN_RUN, 69) \
  X(PTZ_PATTERN_RECORD_START, 70) \
  X(PTZ_PATTERN_RECORD_STOP, 71) \
  X(PTZ_PATTERN_RECORD_SAVE, 72) \
  X(PTZ_OPCODE_LAST, 74)
// clang-format on

enum PTZOpcode : uint32_t {
#define MOVRA_ENUMERATOR(name, value) name = (value),
  MOVRA_PTZ_OPCODES(MOVRA_ENUMERATOR)
#undef MOVRA_ENUMERATOR
};

// Empty for an opcode without a name.
const char* GetPTZOpcodeName(PTZOpcode opcode);

// A round of presets that the camera visits by itself.
struct PTZTour {
  static constexpr int kPositions = 16;

  void ClearPositions() { positions = {}; }

  // Moves `index` to the next filled position, going round. It stays if there is no other.
  void Next();

  bool enabled = false;
  uint32_t dwell = 0;  // seconds between two steps
  uint32_t idle = 0;   // seconds for which a PTZ command of the host holds the tour back
  std::array<int, kPositions> positions{};  // preset numbers; 0 is empty
  int index = 0;
  pt::datetime lastStep = pt::invdatetime;
};

}  // namespace movra
