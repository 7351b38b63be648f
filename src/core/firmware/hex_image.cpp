#include "core/firmware/hex_image.h"


#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "core/comm/byte_order.h"
#include "core/files/native_path.h"

namespace mt {
namespace {

// Characters of a HEX file, from a file (read in large chunks) or from
// memory, with the line number of the character last read.
class CharSource {
 public:
  explicit CharSource(std::FILE* file) : file_(file), buffer_(64 * 1024) {}
  explicit CharSource(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}

  // The next byte, or -1 at the end of the file (or a read error). A line
  // feed belongs to the line it ends: a blank line is its own line.
  int Get() {
    if (afterLineFeed_) {
      ++line_;
      afterLineFeed_ = false;
    }
    if (pos_ == end_ && !Refill()) return -1;
    const int c = static_cast<unsigned char>(*pos_++);
    afterLineFeed_ = c == '\n';
    return c;
  }
  uint32_t Line() const { return line_; }

 private:
  bool Refill() {
    if (!file_) return false;
    const size_t n = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    if (n == 0) return false;
    pos_ = buffer_.data();
    end_ = pos_ + n;
    return true;
  }

  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  const char* pos_ = nullptr;
  const char* end_ = nullptr;
  uint32_t line_ = 1;
  bool afterLineFeed_ = false;
};

int HexDigit(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct Record {
  uint32_t line = 0;
  uint8_t count = 0;
  uint16_t address = 0;
  uint8_t type = 0;
  std::array<uint8_t, kHexMaxRecordData> data{};
};

constexpr uint8_t kTypeData = 0;
constexpr uint8_t kTypeEnd = 1;
constexpr uint8_t kTypeSegment = 2;
constexpr uint8_t kTypeLinear = 4;

class HexParser {
 public:
  HexParser(CharSource& source, const ChipFamilyInfo& family, HexLoadDetail& detail)
      : in_(source), family_(family), detail_(detail), area_(kHexWorkingArea, 0) {
    std::fill_n(area_.begin(), family.imageSize, family.fill);
  }

  HexLoadOutcome Run() {
    for (;;) {
      Record r;
      if (const HexLoadOutcome code = ReadRecord(r); code != HexLoadOutcome::kDone) return code;
      // A count of 0 or the end record closes the file; nothing after it is read.
      if (r.count == 0 || r.type == kTypeEnd) return HexLoadOutcome::kDone;
      if (const HexLoadOutcome code = ReadLineEnd(); code != HexLoadOutcome::kDone) return code;
      if (const HexLoadOutcome code = CheckAddress(r); code != HexLoadOutcome::kDone) return code;
      if (const HexLoadOutcome code = Apply(r); code != HexLoadOutcome::kDone) return code;
    }
  }

  uint32_t EndOffset() const { return endOffset_; }
  uint32_t DataBytes() const { return dataBytes_; }
  uint32_t LowAddress() const { return lowAddress_; }
  uint32_t HighAddress() const { return highAddress_; }
  const std::vector<uint8_t>& Area() const { return area_; }

 private:
  HexLoadOutcome Fail(HexLoadOutcome code, int found) {
    detail_.line = in_.Line();
    detail_.found = found;
    return code;
  }

  // Reads two hex digits into `value`; false (with the detail) otherwise.
  bool ReadByte(uint8_t& value, HexLoadOutcome& code) {
    int hi = in_.Get();
    if (HexDigit(hi) < 0) {
      code = Fail(HexLoadOutcome::kBadRecord, hi);
      return false;
    }
    int lo = in_.Get();
    if (HexDigit(lo) < 0) {
      code = Fail(HexLoadOutcome::kBadRecord, lo);
      return false;
    }
    value = static_cast<uint8_t>(HexDigit(hi) * 16 + HexDigit(lo));
    sum_ = static_cast<uint8_t>(sum_ + value);
    return true;
  }

  HexLoadOutcome ReadRecord(Record& r) {
    const int start = in_.Get();
    r.line = in_.Line();
    if (start != ':') return Fail(HexLoadOutcome::kBadRecord, start);
    sum_ = 0;
    HexLoadOutcome code = HexLoadOutcome::kDone;
    uint8_t hi = 0, lo = 0;
    if (!ReadByte(r.count, code) || !ReadByte(hi, code) || !ReadByte(lo, code) || !ReadByte(r.type, code)) {
      return code;
    }
    r.address = WordOf(hi, lo);
    if (r.count > kHexMaxRecordData) {
      detail_.line = r.line;
      detail_.dataCount = r.count;
      return HexLoadOutcome::kRecordTooLong;
    }
    for (uint8_t i = 0; i < r.count; ++i) {
      if (!ReadByte(r.data[i], code)) return code;
    }
    const uint8_t needed = static_cast<uint8_t>(0x100 - sum_);
    uint8_t checksum = 0;
    if (!ReadByte(checksum, code)) return code;
    if (checksum != needed) {
      detail_.line = r.line;
      detail_.fileChecksum = checksum;
      detail_.computedChecksum = needed;
      return HexLoadOutcome::kDamagedRecord;
    }
    return HexLoadOutcome::kDone;
  }

  // CR LF or LF alone. The end of the file is left to the next record
  // (which then finds no end record).
  HexLoadOutcome ReadLineEnd() {
    int c = in_.Get();
    if (c == '\r') c = in_.Get();
    if (c == '\n' || c == -1) return HexLoadOutcome::kDone;
    return Fail(HexLoadOutcome::kBadRecord, c);
  }

  // The record's address as the file gives it (upper part included where
  // the family follows it), for the technician to find it.
  uint32_t FileAddress(const Record& r) const { return fileUpper_ + r.address; }

  HexLoadOutcome WrongModel(const Record& r) {
    detail_.line = r.line;
    detail_.address = FileAddress(r);
    return HexLoadOutcome::kWrongModel;
  }

  HexLoadOutcome CheckAddress(const Record& r) {
    switch (family_.addressRule) {
      case AddressRule::kEveryRecordBelowLimit:
        if (r.address >= family_.addressLimit) return WrongModel(r);
        if (!firstChecked_ && r.address != family_.firstAddress) return WrongModel(r);
        firstChecked_ = true;
        return HexLoadOutcome::kDone;
      case AddressRule::kFirstDataRecord:
        if (r.type != kTypeData) return HexLoadOutcome::kDone;
        if (!firstChecked_ && r.address != family_.firstAddress) return WrongModel(r);
        firstChecked_ = true;
        return HexLoadOutcome::kDone;
      case AddressRule::kNone: return HexLoadOutcome::kDone;
    }
    return HexLoadOutcome::kDone;
  }

  HexLoadOutcome Apply(const Record& r) {
    if (r.type == kTypeLinear || r.type == kTypeSegment) {
      if (!family_.followsUpperAddress) return HexLoadOutcome::kDone;
      if (r.count != 2) {
        detail_.line = r.line;
        detail_.found = kFoundBadAddressRecord;
        return HexLoadOutcome::kBadRecord;
      }
      const uint32_t value = WordOf(r.data[0], r.data[1]);
      // Type 04 carries the upper 16 address bits, of which the chip uses
      // the low byte; type 02 a segment, base = segment * 16.
      upperBase_ = r.type == kTypeLinear ? (value & 0xFF) << 16 : value << 4;
      fileUpper_ = r.type == kTypeLinear ? value << 16 : value << 4;
      return HexLoadOutcome::kDone;
    }
    if (r.type != kTypeData) return HexLoadOutcome::kDone;
    int64_t offset = r.address;
    switch (family_.offsetRule) {
      case OffsetRule::kDirect: break;
      case OffsetRule::kRotate:
        offset = r.address >= family_.base ? r.address - family_.base : r.address + (0x10000 - family_.base);
        break;
      case OffsetRule::kUpperAddress:
        offset = static_cast<int64_t>(upperBase_) + r.address - family_.base;
        break;
    }
    if (offset < 0 || offset + r.count > kHexWorkingArea) {
      detail_.line = r.line;
      detail_.address = FileAddress(r);
      return HexLoadOutcome::kOutsideArea;
    }
    std::copy_n(r.data.begin(), r.count, area_.begin() + offset);
    const uint32_t first = FileAddress(r);
    const uint32_t last = first + r.count - 1u;
    lowAddress_ = dataBytes_ == 0 ? first : std::min(lowAddress_, first);
    highAddress_ = dataBytes_ == 0 ? last : std::max(highAddress_, last);
    dataBytes_ += r.count;
    // Compilers write records out of address order: the image ends at the
    // highest end of any data record, not at the last one.
    endOffset_ = std::max(endOffset_, static_cast<uint32_t>(offset) + r.count);
    return HexLoadOutcome::kDone;
  }

  CharSource& in_;
  const ChipFamilyInfo& family_;
  HexLoadDetail& detail_;
  std::vector<uint8_t> area_;
  uint8_t sum_ = 0;
  bool firstChecked_ = false;
  uint32_t upperBase_ = 0;  // where the upper address puts 16-bit address 0 in the image's address space
  uint32_t fileUpper_ = 0;  // the same as the file states it (type 04: all 16 upper bits)
  uint32_t endOffset_ = 0;
  uint32_t dataBytes_ = 0;
  uint32_t lowAddress_ = 0;
  uint32_t highAddress_ = 0;
};

HexLoadOutcome LoadFrom(CharSource& source, ChipFamily family, HexImage& image, HexLoadDetail* detail) {
  HexLoadDetail scratch;
  HexLoadDetail& d = detail ? *detail : scratch;
  d = HexLoadDetail{};
  d.family = family;
  const ChipFamilyInfo* info = FindChipFamily(family);
  if (!info) return HexLoadOutcome::kUnknownFamily;
  HexParser parser(source, *info, d);
  if (const HexLoadOutcome code = parser.Run(); code != HexLoadOutcome::kDone) return code;
  // A file of address and end records only would download zero blocks and
  // report success while the board keeps no program: refuse it.
  if (parser.DataBytes() == 0) return HexLoadOutcome::kNoData;

  const auto& area = parser.Area();
  image.family = family;
  image.blockCount = (parser.EndOffset() + info->blockSize - 1) / info->blockSize;
  image.dataBytes = parser.DataBytes();
  image.lowAddress = parser.LowAddress();
  image.highAddress = parser.HighAddress();
  image.bytes.assign(area.begin(), area.begin() + info->imageSize);
  image.blockChecksums.clear();
  if (info->hasBlockChecksums) {
    image.blockChecksums.reserve(info->maxBlocks);
    for (uint32_t b = 0; b < info->maxBlocks; ++b) image.blockChecksums.push_back(BlockChecksum(&image.bytes[b * 128]));
  }
  return HexLoadOutcome::kDone;
}

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

uint32_t BlockChecksum(const uint8_t* block128) {
  uint32_t sum = 0;
  for (int i = 0; i < 128; ++i) sum += block128[i];
  return 0x10000 - (sum & 0xFFFF);
}

HexLoadOutcome HexImage::Load(const std::string& path, ChipFamily chip, HexLoadDetail* detail) {
  if (detail) *detail = HexLoadDetail{};
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(NativePath(path), ec);
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) return HexLoadOutcome::kCannotOpen;
  std::unique_ptr<std::FILE, FileCloser> file(OpenFile(path, "rb"));
  if (!file) return HexLoadOutcome::kCannotOpen;
  CharSource source(file.get());
  return LoadFrom(source, chip, *this, detail);
}

HexLoadOutcome HexImage::LoadText(std::string_view text, ChipFamily chip, HexLoadDetail* detail) {
  CharSource source(text);
  return LoadFrom(source, chip, *this, detail);
}

bool HexImage::FitsChip() const {
  // Nothing loaded yet (no blocks) fits no chip.
  const ChipFamilyInfo* info = FindChipFamily(family);
  return info && blockCount > 0 && blockCount <= info->maxBlocks;
}

}  // namespace mt
