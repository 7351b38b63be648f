#pragma once
// Wire trace: a hex dump of every frame sent and received, off by default
// (bmsctl --trace turns it on). The only place in core that prints.
#include <cstdint>
#include <span>
#include <string>

namespace mt {

void SetTraceEnabled(bool on);
bool TraceEnabled();
void TraceBytes(const char* direction, std::span<const uint8_t> bytes);
std::string HexString(std::span<const uint8_t> bytes);

}  // namespace mt
