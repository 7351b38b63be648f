#pragma once
// The state messages waiting for the broker: bounded; when full, the
// oldest message gives way to the newest and is counted, so a broker that
// is away costs memory up to the bound and never a polling cycle.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "core/mqtt/mqtt_message.h"

namespace mt {

class PublishQueue {
 public:
  explicit PublishQueue(size_t limit) : limit_(limit == 0 ? 1 : limit) {}

  void Push(MqttMessage message) {
    if (messages_.size() >= limit_) {
      messages_.pop_front();
      ++dropped_;
    }
    messages_.push_back(std::move(message));
  }
  std::optional<MqttMessage> Pop() {
    if (messages_.empty()) return std::nullopt;
    MqttMessage m = std::move(messages_.front());
    messages_.pop_front();
    return m;
  }
  // Puts a message that could not be handed over back in front.
  void PushFront(MqttMessage message) {
    if (messages_.size() >= limit_) {
      ++dropped_;  // the queue filled meanwhile: this one is now the oldest
      return;
    }
    messages_.push_front(std::move(message));
  }
  size_t Size() const { return messages_.size(); }
  uint64_t Dropped() const { return dropped_; }

 private:
  size_t limit_;
  std::deque<MqttMessage> messages_;
  uint64_t dropped_ = 0;
};

}  // namespace mt
