#include "kit/host_records.h"

#include <cstddef>
#include <cstring>

namespace vorn::kit {

ButtonEventRecord::ButtonEventRecord(std::string panel, std::string id, const std::string& command)
    : panel_(std::move(panel)), id_(std::move(id)), parsed_(command.c_str()), record_() {
    record_.panel = panel_.c_str();
    record_.id = id_.c_str();
    record_.parsedCommand = &parsed_;
}

RevertiveEventRecord::RevertiveEventRecord(std::int32_t device, std::int32_t index,
                                           std::string_view text)
    : bytes_(kRevertiveTextOffset + text.size() + 1, 0) {
    std::memcpy(bytes_.data() + offsetof(RevertiveRecord, device), &device, sizeof device);
    std::memcpy(bytes_.data() + offsetof(RevertiveRecord, index), &index, sizeof index);
    std::memcpy(bytes_.data() + kRevertiveTextOffset, text.data(), text.size());
}

void* timerData(std::int32_t id) noexcept {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

}  // namespace vorn::kit
