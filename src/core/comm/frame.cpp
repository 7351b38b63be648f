#include "core/comm/frame.h"

namespace mt {

uint16_t FrameChecksum(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

std::vector<uint8_t> BuildRequest(uint8_t address, uint8_t command, uint8_t reg,
                                  std::span<const uint8_t> data) {
  const size_t n = data.size() > kMaxWriteData ? kMaxWriteData : data.size();
  std::vector<uint8_t> frame;
  frame.reserve(n + 8);
  frame.push_back(kFrameStart);
  frame.push_back(address);
  frame.push_back(command);
  frame.push_back(reg);
  frame.push_back(static_cast<uint8_t>(n));
  frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  const uint16_t sum = FrameChecksum(std::span(frame).subspan(1));
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  frame.push_back(kFrameEnd);
  return frame;
}

std::vector<uint8_t> BuildWordWriteRequest(uint8_t address, uint8_t reg, uint16_t value) {
  const uint8_t data[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value & 0xFF)};
  return BuildRequest(address, kCommandWrite, reg, data);
}

std::vector<uint8_t> BuildReply(uint8_t address, uint8_t reg, uint8_t status,
                                std::span<const uint8_t> data) {
  std::vector<uint8_t> frame;
  frame.reserve(data.size() + 8);
  frame.push_back(kFrameStart);
  frame.push_back(address);
  frame.push_back(reg);
  frame.push_back(status);
  frame.push_back(static_cast<uint8_t>(data.size()));
  frame.insert(frame.end(), data.begin(), data.end());
  // The reply's checksum covers the two header bytes, status, length and data.
  const uint16_t sum = FrameChecksum(std::span(frame).subspan(1));
  frame.push_back(static_cast<uint8_t>(sum >> 8));
  frame.push_back(static_cast<uint8_t>(sum & 0xFF));
  frame.push_back(kFrameEnd);
  return frame;
}

bool ReplyChecksumMatches(std::span<const uint8_t> reply) {
  if (reply.size() < 8) return false;
  const size_t m = reply[4];
  if (reply.size() < m + 8) return false;
  const uint16_t sum = FrameChecksum(reply.subspan(1, m + 4));
  return reply[5 + m] == static_cast<uint8_t>(sum >> 8) &&
         reply[6 + m] == static_cast<uint8_t>(sum & 0xFF);
}

bool ReplyAccepted(std::span<const uint8_t> reply) {
  if (reply.size() < 8) return false;
  return (reply[3] & kStatusErrorBit) == 0 && ReplyChecksumMatches(reply);
}

}  // namespace mt
