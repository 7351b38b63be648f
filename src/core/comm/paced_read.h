#pragma once
// The board link's read rule over any line that can "wait at most so long
// for bytes, then take what is there": a serial device or a socket, on Linux
// or Windows. Held once here; each line supplies only its wait-and-read.
//
// A read waits for the first byte at most until the deadline, then ends
// when `max` bytes arrived, when the line was quiet for the interval
// t + 21 ms, or at the deadline. While more bytes are on their way it sleeps
// through the first half of their wire time at `baud` instead of waking for
// every byte, so reading a reply paced at 9600 baud costs about half the
// wake-ups; the rest is waited for on the line, so the read ends when the
// reply does.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "core/comm/transport.h"

namespace mt {

struct LineRead {
  size_t got = 0;
  bool lost = false;  // the line hung up (end of stream, a vanished device, a failed read)
};

// What one wait-and-read of a line came to.
enum : long {
  kReadQuiet = 0,    // nothing came within the wait
  kReadFailed = -1,  // the line failed or hung up
  kReadAgain = -2,   // woke without bytes before the wait was over: wait again
};

inline int64_t SteadyNowUs() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// `waitAndRead(into, room, waitMs)` waits at most waitMs (0: do not wait)
// for bytes and reads up to `room` of them: the count read (> 0), or one of
// kReadQuiet, kReadFailed, kReadAgain. `deadlineMs` is on TickMs's clock.
template <typename WaitAndRead>
LineRead PacedRead(uint8_t* buffer, size_t max, int64_t deadlineMs, uint32_t baud, WaitAndRead&& waitAndRead) {
  // Bytes at the end of a reply read as they come rather than after a
  // sleep, and the shortest rest of a reply worth a sleep.
  constexpr int64_t kTailBytes = 3;
  constexpr int64_t kSleepFromBytes = 16;
  LineRead result;
  const int64_t intervalUs = static_cast<int64_t>(QuietIntervalMs(baud)) * 1000;
  const int64_t byteUs = WireByteUs(baud);
  const int64_t deadlineUs = deadlineMs * 1000;
  int64_t lastUs = 0;  // when the last bytes were seen
  while (result.got < max) {
    int64_t waitUs = deadlineUs - SteadyNowUs();
    if (result.got > 0) {
      const int64_t quietUntil = lastUs + intervalUs;
      // The rest of the reply is on the wire: let the first half of it
      // arrive before reading again, instead of waking for every byte. The
      // second half is waited for on the line itself (on a busy machine a
      // timer wakes later than the line does), so the read still ends when
      // the reply does.
      const int64_t restUs = static_cast<int64_t>(max - result.got) * byteUs;
      // A short rest (a word's reply) is read as it comes.
      if (restUs >= kSleepFromBytes * byteUs) {
        const int64_t marginUs = std::max(kTailBytes * byteUs, restUs / 2);
        const int64_t restUntil = std::min({lastUs + restUs - marginUs, quietUntil, deadlineUs});
        const int64_t sleepUs = restUntil - SteadyNowUs();
        if (sleepUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(sleepUs));
      }
      waitUs = std::min(deadlineUs, quietUntil) - SteadyNowUs();
    }
    const int waitMs = waitUs <= 0 ? 0 : static_cast<int>((waitUs + 999) / 1000);
    const long r = waitAndRead(buffer + result.got, max - result.got, waitMs);
    if (r > 0) {
      result.got += static_cast<size_t>(r);
      lastUs = SteadyNowUs();
    } else if (r == kReadFailed) {
      result.lost = true;
      break;
    } else if (r == kReadQuiet) {
      break;  // quiet line or deadline
    }
    if (result.got == 0 && SteadyNowUs() >= deadlineUs) break;
  }
  return result;
}

}  // namespace mt
