#pragma once
// Temperatures on the board's line are 0.1 K with the offset 2731 (0 °C is
// raw 2731, 25.0 °C raw 2981). Every conversion between a raw value and
// degrees Celsius, in the tool and in the simulated board, goes through these.
#include <cstdint>

namespace mt {

inline constexpr int kKelvinOffsetTenths = 2731;

// Tenths of a degree Celsius (2981 -> 250).
constexpr int DeciCelsius(uint16_t raw) { return static_cast<int>(raw) - kKelvinOffsetTenths; }
constexpr double Celsius(uint16_t raw) { return DeciCelsius(raw) / 10.0; }
// The raw value of tenths of a degree; it may fall outside the 16 bits a
// register carries, which the caller checks.
constexpr int64_t RawFromDeciCelsius(int64_t tenths) { return tenths + kKelvinOffsetTenths; }
// Whole degrees, truncated toward zero, as the parameter page shows a
// threshold (2726 -> 0, 2721 -> -1), and back.
constexpr int64_t WholeCelsius(int64_t raw) { return (raw - kKelvinOffsetTenths) / 10; }
constexpr int64_t RawFromWholeCelsius(int64_t degrees) { return degrees * 10 + kKelvinOffsetTenths; }

}  // namespace mt
