/*
 * Converts register values to and from the units the parameter page shows, builds the six hardware
 * protection lists from the chip type and sense resistor, and packs and unpacks the item indexes
 * of those lists into three coded bytes. The decimal helpers parse and print tenths with integer
 * arithmetic only. The kCodedFields table drives both DecodeCoded and EncodeCoded, so a change to
 * a row changes both directions at once. CodedSelection::Of and ProtectionLists::Of map a PageList
 * to the matching member so that the table rows can be applied in a loop.
 */
#include "core/parameters/page_units.h"

#include <cstdio>

#include "core/comm/temperature.h"

namespace mt {
namespace {

// Threshold voltages (mV) of the TI lists, index 0 first.
constexpr int kTiDsgOc2Mv[] = {8, 11, 14, 17, 19, 22, 25, 28, 31, 33, 36, 39, 42, 44, 47, 50};
constexpr int kTiOc2DelayMs[] = {8, 20, 40, 80, 160, 320, 640, 1280};
constexpr int kTiShortCircuitMv[] = {22, 33, 44, 56, 67, 78, 89, 100};
constexpr int kTiScDelayUs[] = {70, 100, 200, 400};
constexpr int kOzOc2DelayMs[] = {500, 1000, 1500, 2000, 2500};
// Both chip types share these OVP and UVP delay lists.
constexpr int kOvpDelayS[] = {1, 2, 4, 8};
constexpr int kUvpDelayS[] = {1, 4, 8, 16};

std::string Num(int64_t v) { return std::to_string(v); }

// Where each coded list's item index sits, for each chip type: which of
// the three coded bytes, shifted by how much, masked to how many bits. TI:
// the PROTECT1..3 layouts of its BQ769x0 front end, with the "2*OC&&SC" box
// in bit 7 of the first byte; OZ3717: two indexes of four bits in each byte.
constexpr CodedField kCodedFields[] = {
    {kAfeTi, 0, PageList::kScDelay, 3, 0x3},          {kAfeTi, 0, PageList::kShortCircuit, 0, 0x7},
    {kAfeTi, 1, PageList::kOc2Delay, 4, 0x7},         {kAfeTi, 1, PageList::kDsgOc2, 0, 0xF},
    {kAfeTi, 2, PageList::kUvpDelay, 6, 0x3},         {kAfeTi, 2, PageList::kOvpDelay, 4, 0x3},
    {kAfeOz3717, 0, PageList::kDsgOc2, 4, 0xF},       {kAfeOz3717, 0, PageList::kOc2Delay, 0, 0xF},
    {kAfeOz3717, 1, PageList::kShortCircuit, 4, 0xF}, {kAfeOz3717, 1, PageList::kScDelay, 0, 0xF},
    {kAfeOz3717, 2, PageList::kOvpDelay, 4, 0xF},     {kAfeOz3717, 2, PageList::kUvpDelay, 0, 0xF},
};
// Only TI uses this bit; DecodeCoded and EncodeCoded leave it alone for any other chip.
constexpr unsigned kTiDoubleOcScBit = 0x80;

}  // namespace

int64_t RawToPage(UnitCode code, uint32_t raw) {
  const int64_t r = raw;
  switch (code) {
    case UnitCode::k10Mv:
    case UnitCode::k10Mah:
    case UnitCode::k10Ma: return r * 10;
    // Example: raw 65526 shows as 655360 - 655260 = 100.
    case UnitCode::kNeg10Ma: return 655360 - r * 10;
    case UnitCode::kDeciKelvin: return WholeCelsius(r);  // truncated toward zero
    default: return r;
  }
}

// Integer division drops the remainder, so 4205 mV on a k10Mv field gives raw 420, which RawToPage
// shows back as 4200. For kNeg10Ma, 100 gives 65536 - 10 = 65526, the inverse of RawToPage's
// example.
int64_t PageToRaw(UnitCode code, int64_t page) {
  switch (code) {
    case UnitCode::k10Mv:
    case UnitCode::k10Mah:
    case UnitCode::k10Ma: return page / 10;
    case UnitCode::kNeg10Ma: return 65536 - page / 10;
    case UnitCode::kDeciKelvin: return RawFromWholeCelsius(page);
    default: return page;
  }
}

// Only the first digit after '.' counts and anything after it is ignored, so "-2.57x" gives whole
// 2 and tenths 5, which is 25 negated to -25. Trailing text is not checked here; IsDecimalText
// judges that.
int64_t DecimalTextTenths(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t whole = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    // Once whole reaches 100000000, further digits are read but no longer added, so whole stays
    // below 10^9 and the result cannot overflow.
    if (whole < 100000000) whole = whole * 10 + (text[i] - '0');
  }
  int64_t tenths = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      tenths = text[i] - '0';
      digits = true;
    }
  }
  // A lone sign, a lone '.' or an empty text has no digit and reads as 0.
  if (!digits) return 0;
  const int64_t value = whole * 10 + tenths;
  return negative ? -value : value;
}

// Blanks are trimmed at both ends before checking. A text holding only a sign or '.' fails because
// `digits` stays false.
bool IsDecimalText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  bool digits = false, point = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digits;
}

std::string TenthsText(int64_t raw) {
  // What "%0.1f" of raw * 0.1 gives in the C locale, built from integers: the
  // desktop app runs under the user's locale, where printf would write
  // "2,5", which the decimal text rule reads back as 2.
  const int64_t magnitude = raw < 0 ? -raw : raw;
  // Working on the magnitude keeps the sign out of the digits, because in C++ -25 % 10 is -5. So
  // -25 gives "-2.5" and 5 gives "0.5".
  return (raw < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// The non-const overload reuses the const switch. It returns nullptr for any PageList that is not
// one of the six coded lists.
std::vector<std::string>* ProtectionLists::Of(PageList list) {
  return const_cast<std::vector<std::string>*>(static_cast<const ProtectionLists*>(this)->Of(list));
}

const std::vector<std::string>* ProtectionLists::Of(PageList list) const {
  switch (list) {
    case PageList::kDsgOc2: return &dsgOc2;
    case PageList::kOc2Delay: return &oc2Delay;
    case PageList::kShortCircuit: return &shortCircuit;
    case PageList::kScDelay: return &scDelay;
    case PageList::kOvpDelay: return &ovpDelay;
    case PageList::kUvpDelay: return &uvpDelay;
    default: return nullptr;
  }
}

ProtectionLists BuildProtectionLists(Afe afe, int64_t r) {
  ProtectionLists l;
  // With r = 0 the divisions below would divide by zero, so every list is left empty.
  if (r <= 0) return l;
  // Thresholds are voltages across the sense resistor, shown as currents:
  // A = mV * 10 / R with R in 0.1 mOhm, integer division.
  if (afe == kAfeTi) {
    // Example: with r = 25 (2.5 mOhm), the 22 mV item shows 220 / 25 = 8.
    for (int mv : kTiShortCircuitMv) l.shortCircuit.push_back(Num(mv * 10 / r));
    for (int ms : kTiOc2DelayMs) l.oc2Delay.push_back(Num(ms));
    for (int us : kTiScDelayUs) l.scDelay.push_back(Num(us));
    for (int mv : kTiDsgOc2Mv) l.dsgOc2.push_back(Num(mv * 10 / r));
  } else {
    // The OZ3717 short-circuit, short-circuit delay and discharge-overcurrent lists have 16
    // computed items. With r = 10, item 1 shows (200 + 200) / 10 = 40 and delay 625 * 2 / 10 =
    // 125.
    for (int i = 0; i < 16; ++i) {
      l.shortCircuit.push_back(Num((200 + 200 * i) / r));
      l.scDelay.push_back(Num(625 * (i + 1) / 10));
      l.dsgOc2.push_back(Num((50 + 100 * i) / r));
    }
    for (int ms : kOzOc2DelayMs) l.oc2Delay.push_back(Num(ms));
  }
  for (int s : kOvpDelayS) l.ovpDelay.push_back(Num(s));
  for (int s : kUvpDelayS) l.uvpDelay.push_back(Num(s));
  return l;
}

// Any PageList that does not match one of the first five cases falls to uvpDelay.
int& CodedSelection::Of(PageList list) {
  return const_cast<int&>(static_cast<const CodedSelection*>(this)->Of(list));
}

const int& CodedSelection::Of(PageList list) const {
  switch (list) {
    case PageList::kDsgOc2: return dsgOc2;
    case PageList::kOc2Delay: return oc2Delay;
    case PageList::kShortCircuit: return shortCircuit;
    case PageList::kScDelay: return scDelay;
    case PageList::kOvpDelay: return ovpDelay;
    default: return uvpDelay;
  }
}

std::span<const CodedField> CodedFields() { return kCodedFields; }

// A coded field of kRegHardProtection is byte 0 for its high half and byte 1 otherwise. Any other
// coded field is byte 2, which matches the protect1..3 order of CodedBytes.
std::optional<uint8_t> CodedByteOf(const RegisterField& field) {
  if (field.code != UnitCode::kCoded) return std::nullopt;
  if (field.reg == kRegHardProtection) return field.half == RegisterHalf::kHigh ? 0 : 1;
  return 2;
}

// Only rows for `afe` are read, and each chip type has a row for all six lists. Example, OZ3717
// with protect1 = 0x53: dsgOc2 = 5 and oc2Delay = 3.
CodedSelection DecodeCoded(Afe afe, const CodedBytes& b) {
  const uint8_t bytes[kCodedByteCount] = {b.protect1, b.protect2, b.protect3};
  CodedSelection s;
  for (const CodedField& f : kCodedFields) {
    if (f.afe == afe) s.Of(f.list) = (bytes[f.byte] >> f.shift) & f.mask;
  }
  if (afe == kAfeTi) s.doubleOcSc = (b.protect1 & kTiDoubleOcScBit) != 0;
  return s;
}

// The bytes start at zero, so bits that no row covers come out 0. For TI these are bits 5-6 of
// byte 0, bit 7 of byte 1 and bits 0-3 of byte 2. Example, TI with scDelay 2, shortCircuit 5 and
// doubleOcSc set: byte 0 = (2 << 3) | 5 | 0x80 = 0x95.
CodedBytes EncodeCoded(Afe afe, const CodedSelection& s) {
  unsigned bytes[kCodedByteCount] = {};
  for (const CodedField& f : kCodedFields) {
    if (f.afe == afe) bytes[f.byte] |= static_cast<unsigned>((s.Of(f.list) & f.mask) << f.shift);
  }
  if (afe == kAfeTi && s.doubleOcSc) bytes[0] |= kTiDoubleOcScBit;
  return {static_cast<uint8_t>(bytes[0]), static_cast<uint8_t>(bytes[1]), static_cast<uint8_t>(bytes[2])};
}

}  // namespace mt
