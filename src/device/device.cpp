#include "device/device.h"

#include <algorithm>

namespace movra {
namespace {

template <typename T, typename Create>
void Resize(std::vector<std::unique_ptr<T>>& members, int count, Create create) {
  const size_t size = std::clamp(count, 0, BaseDevice::kMaxMembers);
  if (size < members.size()) members.resize(size);
  for (uint32_t index = 0; index < size; ++index) {
    // One at a time, so that a failed allocation leaves no gap.
    if (index == members.size()) {
      members.push_back(create(index));
    } else if (!members[index]) {
      members[index] = create(index);
    }
  }
}

}  // namespace

void BaseDevice::SetInputCount(int count) {
  Resize(inputs, count, [this](uint32_t index) { return CreateInput(index); });
}

void BaseDevice::SetAudioCount(int count) {
  Resize(audioChannels, count,
         [this](uint32_t index) { return std::make_unique<AudioBase>(Number, index); });
}

void BaseDevice::SetTriggerInputCount(int count) {
  Resize(triggerInputs, count,
         [this](uint32_t index) { return std::make_unique<TriggerInput>(Number, index); });
}

void BaseDevice::SetAlarmOutputCount(int count) {
  Resize(alarmOutputs, count,
         [this](uint32_t index) { return std::make_unique<AlarmOutput>(Number, index); });
}

int BaseDevice::FillFdSets(FdSets& sets) {
  int highest = FillConfigFdSets(sets);
  ForEachInput([&](BaseInput& input) {
    if (!IsEnabled() || !input.IsEnabled()) {
      input.Close();
    } else if (IsConfigIdle() && !input.IsConnected() && input.IsConnectDue()) {
      PrepareInput(input);
      input.Open();
    }
    if (input.IsConnected()) highest = std::max(highest, input.FillFdSets(sets));
  });
  return highest;
}

bool BaseDevice::ServiceFdSets(const FdSets& sets) {
  const bool batchDone = ServiceConfigFdSets(sets);
  ForEachInput([&](BaseInput& input) { input.ServiceFdSets(sets); });
  return batchDone;
}

}  // namespace movra
