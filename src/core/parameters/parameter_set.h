#pragma once
// ParameterSet: the raw image of the board's parameter registers, laid out in
// the order the parameter workers, the page and the .fig file exchange it.
// Every u32 slot holds one 16-bit register value, zero-extended; writers send
// its low 16 bits. Nothing here converts units.
#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/comm/registers.h"

namespace mt {

inline constexpr size_t kTextSlots = 32;       // count slot + 31 characters
inline constexpr size_t kTextMaxLength = 31;
inline constexpr size_t kReservedSlots = 12;

// Front-end chip types (the main window's choice, compared with register
// 0x00, whose value is the type's number).
enum class Afe : uint8_t {
  kTi = 0,      // "AFE_TI_BQ76XX"
  kOz3717 = 1,  // "AFE_OZ3717"
};
inline constexpr Afe kAfeTi = Afe::kTi;
inline constexpr Afe kAfeOz3717 = Afe::kOz3717;
// The number the board reports and the choice lists hold.
constexpr int AfeIndex(Afe afe) { return static_cast<int>(afe); }
// A number as a chip type; nullopt outside 0..1.
constexpr std::optional<Afe> AfeFromIndex(int index) {
  if (index == 0) return Afe::kTi;
  if (index == 1) return Afe::kOz3717;
  return std::nullopt;
}

enum class TextRegister { kManufacturer, kDeviceName, kBarCode };
// The three text registers in register order, each with its number.
struct TextRegisterInfo {
  TextRegister which;
  uint8_t reg;
};
inline constexpr TextRegisterInfo kTextRegisters[] = {{TextRegister::kManufacturer, kRegManufacturer},
                                                      {TextRegister::kDeviceName, kRegDeviceName},
                                                      {TextRegister::kBarCode, kRegBarCode}};
constexpr uint8_t RegisterOf(TextRegister which) {
  for (const auto& t : kTextRegisters) {
    if (t.which == which) return t.reg;
  }
  return kRegManufacturer;
}
// The text a register holds; nullopt for any other register.
constexpr std::optional<TextRegister> TextRegisterAt(uint8_t reg) {
  for (const auto& t : kTextRegisters) {
    if (t.reg == reg) return t.which;
  }
  return std::nullopt;
}

struct ParameterSet {
  std::array<uint32_t, 28> base{};                        // 0x10..0x2B
  uint32_t hardCellOverVoltage = 0;                       // 0x36
  uint32_t hardCellUnderVoltage = 0;                      // 0x37
  std::array<std::array<uint16_t, 2>, 8> split{};         // 0x38..0x3F: [high, low]
  std::array<uint32_t, 10> config{};                      // 0x2C..0x35
  std::array<uint16_t, kTextSlots> manufacturer{};        // 0xA0: [n, c1..cn]
  std::array<uint16_t, kTextSlots> deviceName{};          // 0xA1
  std::array<uint8_t, kTextSlots> barCode{};              // 0xA2
  std::array<uint32_t, kReservedSlots> reserved{};        // 0xAA values
  std::array<uint32_t, 39> extra{};                       // 0x60..0x86

  // The u32 slot of a word register (0x10..0x37, 0x60..0x86); nullptr for
  // the split registers and anything outside the set.
  uint32_t* Word(uint8_t reg);
  const uint32_t* Word(uint8_t reg) const;
  // The u16 slot of one half of a split register 0x38..0x3F.
  uint16_t* Half(uint8_t reg, bool high);
  const uint16_t* Half(uint8_t reg, bool high) const;
  // The 16-bit value a writer sends for any word or split register.
  uint16_t WireValue(uint8_t reg) const;
  // Stores a value read from the board (split registers into both halves).
  void StoreWireValue(uint8_t reg, uint16_t value);

  // Text registers as plain bytes (count clipped to 31) and back (cut to 31).
  std::string Text(TextRegister which) const;
  void SetText(TextRegister which, std::string_view text);
  // Slot i of a text (0 = count).
  uint16_t TextSlot(TextRegister which, size_t i) const;
  void SetTextSlot(TextRegister which, size_t i, uint16_t value);

  bool operator==(const ParameterSet&) const = default;
};

// True for the registers the parameter workers read and write one word at a time.
inline bool IsParameterWordRegister(uint8_t reg) {
  return (reg >= kRegParamFirst && reg <= kRegParamLast) || (reg >= kRegExtraFirst && reg <= kRegExtraLast);
}

}  // namespace mt
