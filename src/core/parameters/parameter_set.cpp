/*
 * Maps register numbers onto the slots of a ParameterSet and converts between those slots and the
 * 16-bit values sent to the board. Word registers sit in u32 slots and only their low 16 bits
 * travel. The split registers keep each half in its own u16 slot and are joined or split on the
 * way. The three text registers keep a count in slot 0, followed by one character per slot.
 */
#include "core/parameters/parameter_set.h"

#include <algorithm>

#include "core/comm/byte_order.h"

namespace mt {

// The non-const overload reuses the const lookup and casts the constness away, which is sound
// because `this` is non-const here.
uint32_t* ParameterSet::Word(uint8_t reg) {
  return const_cast<uint32_t*>(static_cast<const ParameterSet*>(this)->Word(reg));
}

const uint32_t* ParameterSet::Word(uint8_t reg) const {
  // The ranges are tried in turn, and each maps to its own array by the register's offset from the
  // first register of that range.
  if (reg >= kRegParamFirst && reg <= kRegParamBaseLast) return &base[reg - kRegParamFirst];
  if (reg >= kRegConfigFirst && reg <= kRegConfigLast) return &config[reg - kRegConfigFirst];
  if (reg == kRegHardCellOverVoltage) return &hardCellOverVoltage;
  if (reg == kRegHardCellUnderVoltage) return &hardCellUnderVoltage;
  if (reg >= kRegExtraFirst && reg <= kRegExtraLast) return &extra[reg - kRegExtraFirst];
  return nullptr;
}

uint16_t* ParameterSet::Half(uint8_t reg, bool high) {
  return const_cast<uint16_t*>(static_cast<const ParameterSet*>(this)->Half(reg, high));
}

const uint16_t* ParameterSet::Half(uint8_t reg, bool high) const {
  // Index 0 of a split entry is the high half and index 1 the low half.
  if (reg < kRegSplitFirst || reg > kRegParamLast) return nullptr;
  return &split[reg - kRegSplitFirst][high ? 0 : 1];
}

uint16_t ParameterSet::WireValue(uint8_t reg) const {
  if (const uint16_t* hi = Half(reg, true)) {
    // Each half is cut to 8 bits before WordOf joins them, so bits a half holds above its low byte
    // are never sent.
    return WordOf(static_cast<uint8_t>(*hi), static_cast<uint8_t>(*Half(reg, false)));
  }
  const uint32_t* w = Word(reg);
  // A register outside the set reads as 0.
  return w ? static_cast<uint16_t>(*w & 0xFFFF) : 0;
}

void ParameterSet::StoreWireValue(uint8_t reg, uint16_t value) {
  if (uint16_t* hi = Half(reg, true)) {
    *hi = HighByte(value);
    *Half(reg, false) = LowByte(value);
    return;
  }
  // A register outside the set is ignored.
  if (uint32_t* w = Word(reg)) *w = value;
}

uint16_t ParameterSet::TextSlot(TextRegister which, size_t i) const {
  // A slot index of 32 or more reads as 0, and SetTextSlot ignores it.
  if (i >= kTextSlots) return 0;
  switch (which) {
    case TextRegister::kManufacturer: return manufacturer[i];
    case TextRegister::kDeviceName: return deviceName[i];
    case TextRegister::kBarCode: return barCode[i];
  }
  return 0;
}

void ParameterSet::SetTextSlot(TextRegister which, size_t i, uint16_t value) {
  if (i >= kTextSlots) return;
  switch (which) {
    case TextRegister::kManufacturer: manufacturer[i] = value; break;
    case TextRegister::kDeviceName: deviceName[i] = value; break;
    // barCode slots are bytes, so only the low 8 bits of the value are kept.
    case TextRegister::kBarCode: barCode[i] = static_cast<uint8_t>(value); break;
  }
}

std::string ParameterSet::Text(TextRegister which) const {
  // The count is clipped so that a bad count can't read past the slots; a count of 40 reads 31
  // characters.
  const size_t n = std::min<size_t>(TextSlot(which, 0), kTextMaxLength);
  std::string text;
  // Only the low byte of each slot becomes a character.
  for (size_t i = 1; i <= n; ++i) text.push_back(static_cast<char>(TextSlot(which, i) & 0xFF));
  return text;
}

void ParameterSet::SetText(TextRegister which, std::string_view text) {
  const size_t n = std::min(text.size(), kTextMaxLength);
  // Every slot is cleared first so that a shorter text leaves no characters of the previous one,
  // which operator== would otherwise see.
  for (size_t i = 0; i < kTextSlots; ++i) SetTextSlot(which, i, 0);
  SetTextSlot(which, 0, static_cast<uint16_t>(n));
  for (size_t i = 0; i < n; ++i) SetTextSlot(which, i + 1, static_cast<uint8_t>(text[i]));
}

}  // namespace mt
