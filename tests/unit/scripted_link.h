#pragma once
// An in-memory line for transaction tests: every write is recorded and
// answered with the next scripted reply (bytes appear at once). An empty
// line reads as quiet.
#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <vector>

#include "core/comm/serial_link.h"

namespace mt::test {

class ScriptedLink : public SerialLink {
 public:
  std::vector<std::vector<uint8_t>> writes;
  std::deque<std::vector<uint8_t>> replies;  // one per write; an empty one is no answer
  std::vector<uint8_t> pending;

  bool Write(const uint8_t* bytes, size_t n) override {
    writes.emplace_back(bytes, bytes + n);
    if (!replies.empty()) {
      pending.insert(pending.end(), replies.front().begin(), replies.front().end());
      replies.pop_front();
    }
    return true;
  }
  size_t ReadFor(uint8_t* buffer, size_t max, int maxWaitMs) override {
    if (pending.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(maxWaitMs, 5)));
      return 0;
    }
    const size_t n = std::min(max, pending.size());
    std::copy_n(pending.begin(), n, buffer);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
  std::vector<uint8_t> v;
  for (int b : list) v.push_back(static_cast<uint8_t>(b));
  return v;
}

}  // namespace mt::test
