#pragma once
// HexImage: a firmware file in Intel HEX text form turned into the flat image
// the chip family's boot loader expects, with the number of blocks the file
// covers and, for the 128-byte-block families, one checksum per block.
//
// The file is read record by record with fixed field widths: ':', count,
// address, type, data, checksum, then a line end (CR LF, or LF alone as
// Linux tools write it). Every record's checksum is verified; a record may
// carry at most 64 data bytes; no data byte may land outside the 128 KiB
// working area. A failed load leaves the image as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/firmware/chip_family.h"

namespace mt {

// How HexImage::Load ended.
enum class [[nodiscard]] HexLoadOutcome : uint8_t {
  kDone,
  kCannotOpen,     // the file does not exist or cannot be read
  kBadRecord,      // a record does not begin with ':', is cut short, has a non-hex digit or a bad line end; no end record
  kNoData,         // the file is well formed but carries no data byte (only address or end records)
  kWrongModel,     // a record's address breaks the family's address rule
  kDamagedRecord,  // a record's checksum does not match its bytes
  kOutsideArea,    // a data byte would land outside the chip's working area
  kRecordTooLong,  // a record carries more than 64 data bytes
  kUnknownFamily,  // the chip family is not in the list
};
// The loader's result number, as the download dialog's texts
// ("firmware.load.<n>") and bmsctl's output ("result") have always given
// it: 0 loaded, 1 to 8 in the order above. For display only.
constexpr int HexLoadCode(HexLoadOutcome outcome) { return static_cast<int>(outcome); }

// Largest data record the reader takes, and the area records are laid into.
inline constexpr uint32_t kHexMaxRecordData = 64;
inline constexpr uint32_t kHexWorkingArea = 0x20000;

// HexLoadDetail::found when no single byte is at fault.
inline constexpr int kFoundEndOfFile = -1;         // the file ended inside a record or before the end record
inline constexpr int kFoundBadAddressRecord = -2;  // an extended address record without exactly 2 data bytes

// Where and why a load failed, for messages that point at the line.
struct HexLoadDetail {
  ChipFamily family = ChipFamily::kAvr;  // the family the file was loaded for
  uint32_t line = 0;          // 1-based line of the record at fault; 0 when none
  int found = -1;             // kBadRecord: the byte found instead, or one of the kFound* values
  uint32_t address = 0;       // kWrongModel, kOutsideArea: the record's address (upper part included)
  int fileChecksum = -1;      // kDamagedRecord: the checksum the record carries
  int computedChecksum = -1;  // kDamagedRecord: the checksum its bytes need
  uint32_t dataCount = 0;     // kRecordTooLong: the record's data byte count
};

struct HexImage {
  ChipFamily family = ChipFamily::kAvr;  // family of the last successful load (blockCount 0: none yet)
  std::vector<uint8_t> bytes;           // the family's image size, in image-offset order
  std::vector<uint32_t> blockChecksums; // one per 128-byte block (not for 1024-byte blocks)
  uint32_t blockCount = 0;              // blocks the file covers; 0 until a load succeeds
  uint32_t dataBytes = 0;               // data bytes the file's records carry (overlaps counted once per record)
  uint32_t lowAddress = 0;              // lowest address of a data byte, as the file states it
  uint32_t highAddress = 0;             // highest address of a data byte, as the file states it

  // Loads a file for `family`.
  HexLoadOutcome Load(const std::string& path, ChipFamily family, HexLoadDetail* detail = nullptr);
  // The same from text in memory.
  HexLoadOutcome LoadText(std::string_view text, ChipFamily family, HexLoadDetail* detail = nullptr);

  // The block count fits the family's maximum (the check before a download).
  bool FitsChip() const;
};

// The checksum of one 128-byte block: 0x10000 minus the byte sum taken
// modulo 0x10000 (0x0001..0x10000); the download sends its low 16 bits.
uint32_t BlockChecksum(const uint8_t* block128);

}  // namespace mt
