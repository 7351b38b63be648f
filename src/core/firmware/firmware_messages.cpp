#include "core/firmware/firmware_messages.h"

#include <cstdio>

#include "core/text/catalogue.h"

namespace mt {
namespace {

// Formats a catalogue text holding one printf conversion with its values.
template <typename... Args>
std::string Format(const char* key, int lang, Args... args) {
  const std::string pattern(Tr(key, lang));
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, pattern.c_str(), args...);
  return buffer;
}

}  // namespace

std::string HexLoadMessage(uint32_t code, int lang) {
  switch (code) {
    case kHexCannotOpen:
    case kHexBadRecord:
    case kHexWrongModel:
    case kHexDamagedRecord:
    case kHexOutsideArea:
    case kHexRecordTooLong: return std::string(Tr("firmware.load." + std::to_string(code), lang));
    default: return std::string(Tr("firmware.load.other", lang));
  }
}

std::string HexLoadDetailText(uint32_t code, const HexLoadDetail& d, int lang) {
  std::string what;
  switch (code) {
    case kHexBadRecord:
      if (d.found == kFoundEndOfFile) what = Tr("firmware.detail.end_of_file", lang);
      else if (d.found == kFoundBadAddressRecord) what = Tr("firmware.detail.address_record", lang);
      else what = Format("firmware.detail.found", lang, static_cast<unsigned>(d.found));
      break;
    case kHexWrongModel:
    case kHexOutsideArea: what = Format("firmware.detail.address", lang, static_cast<unsigned>(d.address)); break;
    case kHexDamagedRecord:
      what = Format("firmware.detail.checksum", lang, static_cast<unsigned>(d.fileChecksum),
                    static_cast<unsigned>(d.computedChecksum));
      break;
    case kHexRecordTooLong: what = Format("firmware.detail.count", lang, static_cast<unsigned>(d.dataCount)); break;
    default: return "";
  }
  if (d.line == 0) return what;
  return Format("firmware.detail.line", lang, static_cast<unsigned>(d.line)) + ": " + what;
}

std::string TooManyBlocksMessage(int lang) { return std::string(Tr("firmware.load.too_many_blocks", lang)); }

std::string DownloadResultMessage(uint32_t code, int lang) {
  if (code > 3) return "";
  return std::string(Tr("firmware.download." + std::to_string(code), lang));
}

}  // namespace mt
