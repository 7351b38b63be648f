/*
 * Builds register-protocol request and reply frames and checks received replies. Both builders lay
 * out the start byte, header bytes, a length byte and the data, append a checksum over everything
 * after the start byte, then close with the end byte. The reply checks find the checksum from the
 * length byte, or from a data count the caller gives. ReplyAccepted adds the status error bit to
 * the checksum test.
 */
#include "core/comm/frame.h"

#include "core/comm/byte_order.h"

namespace mt {

std::vector<uint8_t> BuildRequest(uint8_t address, uint8_t command, uint8_t reg,
                                  std::span<const uint8_t> data) {
  // Data past kMaxWriteData is dropped, not refused, so the length byte always matches what
  // follows; 200 data bytes send the first 127 with n = 127.
  const size_t n = data.size() > kMaxWriteData ? kMaxWriteData : data.size();
  std::vector<uint8_t> frame;
  // Eight bytes besides the data: start, address, command, register, length, two checksum bytes
  // and the end byte.
  frame.reserve(n + 8);
  frame.push_back(kFrameStart);
  frame.push_back(address);
  frame.push_back(command);
  frame.push_back(reg);
  frame.push_back(static_cast<uint8_t>(n));
  frame.insert(frame.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
  // Offset 1 leaves the start byte out of the checksum.
  AppendChecksum(frame, 1);
  frame.push_back(kFrameEnd);
  return frame;
}

std::vector<uint8_t> BuildWordWriteRequest(uint8_t address, uint8_t reg, uint16_t value) {
  // The word goes high byte first: 0x1234 sends 12 34.
  const uint8_t data[2] = {HighByte(value), LowByte(value)};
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
  AppendChecksum(frame, 1);
  frame.push_back(kFrameEnd);
  return frame;
}

bool ReplyChecksumMatches(std::span<const uint8_t> reply) {
  // Eight bytes is a reply with no data; offset 4 is its declared data length.
  if (reply.size() < 8) return false;
  return ReplyChecksumMatches(reply, reply[4]);
}

bool ReplyChecksumMatches(std::span<const uint8_t> reply, size_t m) {
  // For m = 2 the reply must be at least 10 bytes; the checked span is offsets 1 to 8, whose last
  // two bytes hold the checksum.
  if (reply.size() < m + 8) return false;
  // Two header bytes, status, length and data, then the checksum.
  return ChecksumMatches(reply.subspan(1, m + 6));
}

bool ReplyAccepted(std::span<const uint8_t> reply) {
  if (reply.size() < 8) return false;
  // The size test comes first because the status at offset 3 is read before the checksum is
  // checked.
  return (reply[3] & kStatusErrorBit) == 0 && ReplyChecksumMatches(reply);
}

}  // namespace mt
