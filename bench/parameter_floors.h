#pragma once
// The floor of a full parameter read and a full write at 9600 baud: the
// pauses the protocol mandates plus the bytes' time on the wire. Shared by
// the operation's benchmark and the parameter page's.
#include <cstddef>

#include "core/parameters/parameter_set.h"

namespace mt::bench {

inline constexpr double kFloorBaud = 9600;
inline constexpr double kByteMs = 10'000.0 / kFloorBaud;  // start, 8 data, stop bit
inline constexpr int kPause = 20;                         // before every request

inline double WordTransaction() { return kPause + (8 + 10) * kByteMs; }  // read: 8 out, 10 back
inline double WordWrite() { return kPause + (10 + 8) * kByteMs; }        // write: 10 out, 8 back
inline double BlockRead(size_t m) { return kPause + static_cast<double>(8 + m + 8) * kByteMs; }
inline double BlockWrite(size_t count) { return kPause + static_cast<double>(count + 1 + 8 + 8) * kByteMs; }

inline double ReadFloor(const ParameterSet& set) {
  double ms = WordTransaction() + WordWrite();  // chip check, enter
  ms += 87 * (WordTransaction() + kPause);
  for (auto t : {TextRegister::kManufacturer, TextRegister::kDeviceName, TextRegister::kBarCode}) {
    ms += BlockRead(set.Text(t).size() + 1) + kPause;
  }
  ms += BlockRead(2 * kReservedSlots);
  ms += kPause + WordWrite();  // leave
  return ms;
}

inline double WriteFloor(const ParameterSet& set) {
  double ms = WordTransaction() + WordWrite() + kPause;  // chip check, enter and its pause
  ms += 87 * (WordWrite() + kPause);
  for (auto t : {TextRegister::kManufacturer, TextRegister::kDeviceName, TextRegister::kBarCode}) {
    ms += BlockWrite(set.Text(t).size()) + kPause;
  }
  ms += WordWrite() + 500;  // store, then its pause
  return ms;
}

}  // namespace mt::bench
