#pragma once
// What a job needs of the line beyond bytes: wait for the sent bytes to
// leave, switch speed and stop bits, switch parity. The real port provides it
// (SerialPort); tests give a scripted line that records the calls.
#include <cstdint>

namespace mt {

class LineControl {
 public:
  virtual ~LineControl() = default;
  // Waits until every byte written has left the line. False on a failed line.
  virtual bool Drain() = 0;
  // Baud, 8 data bits, no parity, stop-bit code (0 one, 2 two). False when
  // the line cannot take it (the port is then closed).
  virtual bool SetLineFormat(uint32_t baudRate, int stopBits) = 0;
  // 'e' even, 'o' odd, 'm' mark, 's' space (any case), else none.
  virtual void SetParity(char letter) = 0;
};

}  // namespace mt
