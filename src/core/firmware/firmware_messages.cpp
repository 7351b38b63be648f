/*
 * Turns load and download results into translated texts by building catalogue keys from outcome
 * numbers and filling named fields with hex or decimal values. A load detail text joins a phrase
 * for its outcome, an expected-address hint for the wrong-model case and a line prefix. A download
 * text adds where the failure happened after the outcome message.
 */
#include "core/firmware/firmware_messages.h"

#include "core/text/catalogue.h"
#include "core/text/fill.h"
#include "core/text/printf.h"

namespace mt {
namespace {

// Keeps only the low byte and prints two uppercase hex digits, so 0x15A shows as 5A.
std::string HexByte(unsigned value) { return Printf("%02X", value & 0xFFu); }

}  // namespace

std::string HexLoadMessage(HexLoadOutcome code, Language lang) {
  switch (code) {
    case HexLoadOutcome::kCannotOpen:
    case HexLoadOutcome::kBadRecord:
    case HexLoadOutcome::kNoData:
    case HexLoadOutcome::kWrongModel:
    case HexLoadOutcome::kDamagedRecord:
    case HexLoadOutcome::kOutsideArea:
    // Each listed outcome has its own key, built from its load code; any other outcome, such as an
    // unknown family, falls to the generic text.
    case HexLoadOutcome::kRecordTooLong: return std::string(Tr("firmware.load." + std::to_string(HexLoadCode(code)), lang));
    default: return std::string(Tr("firmware.load.other", lang));
  }
}

std::string HexLoadDetailText(HexLoadOutcome code, const HexLoadDetail& d, Language lang) {
  std::string what;
  switch (code) {
    case HexLoadOutcome::kBadRecord:
      // Two sentinel values of found name special cases; any other value is shown as the offending
      // character's byte in hex.
      if (d.found == kFoundEndOfFile) what = Tr("firmware.detail.end_of_file", lang);
      else if (d.found == kFoundBadAddressRecord) what = Tr("firmware.detail.address_record", lang);
      else what = TrFill("firmware.detail.found", lang, {{"byte", HexByte(static_cast<unsigned>(d.found))}});
      break;
    case HexLoadOutcome::kWrongModel:
    case HexLoadOutcome::kOutsideArea: what = TrFill("firmware.detail.address", lang, {{"address", Printf("%X", static_cast<unsigned>(d.address))}});
      break;
    case HexLoadOutcome::kDamagedRecord:
      what = TrFill("firmware.detail.checksum", lang,
                    {{"found", HexByte(static_cast<unsigned>(d.fileChecksum))}, {"expected", HexByte(static_cast<unsigned>(d.computedChecksum))}});
      break;
    case HexLoadOutcome::kRecordTooLong: what = TrFill("firmware.detail.count", lang, {{"count", static_cast<unsigned>(d.dataCount)}});
      break;
    // Outcomes that carry no detail, such as kDone or kNoData, give an empty text.
    default: return "";
  }
  if (code == HexLoadOutcome::kWrongModel) {
    if (const std::string expected = ExpectedAddressText(d.family, lang); !expected.empty()) what += "; " + expected;
  }
  // A line of 0 means no position was recorded, so the text gets no line prefix.
  if (d.line == 0) return what;
  return TrFill("firmware.detail.line", lang, {{"line", static_cast<unsigned>(d.line)}}) + ": " + what;
}

std::string ExpectedAddressText(ChipFamily family, Language lang) {
  const ChipFamilyInfo* info = FindChipFamily(family);
  if (!info) return "";
  // Addresses print as four hex digits: STM8's first address 0x8800 gives 8800.
  const std::string first = Printf("%04X", static_cast<unsigned>(info->firstAddress));
  switch (info->addressRule) {
    case AddressRule::kEveryRecordBelowLimit:
      return TrFill("firmware.expect.range", lang,
                    {{"chip", info->label}, {"first", first}, {"limit", Printf("%04X", static_cast<unsigned>(info->addressLimit))}});
    case AddressRule::kFirstDataRecord:
      return TrFill("firmware.expect.first", lang, {{"chip", info->label}, {"first", first}});
    case AddressRule::kNone: return "";
  }
  return "";
}

std::string HexImageSummary(const HexImage& image, Language lang) {
  const ChipFamilyInfo* info = FindChipFamily(image.family);
  if (!info || image.dataBytes == 0) return "";
  return TrFill("firmware.summary", lang,
                {{"blocks", image.blockCount},
                 {"max", info->maxBlocks},
                 {"low", Printf("%04X", static_cast<unsigned>(image.lowAddress))},
                 {"high", Printf("%04X", static_cast<unsigned>(image.highAddress))},
                 {"data", image.dataBytes},
                 {"sent", static_cast<uint64_t>(image.blockCount) * info->blockSize}});
}

std::string TooManyBlocksMessage(Language lang) { return std::string(Tr("firmware.load.too_many_blocks", lang)); }

std::string DownloadOutcomeMessage(DownloadOutcome outcome, Language lang) {
  // A busy port uses the download job's own occupied text rather than a numbered download text.
  if (outcome == DownloadOutcome::kPortBusy) return std::string(Tr(JobInfo(BoardJobKind::kDownload).occupiedKey, lang));
  return std::string(Tr("firmware.download." + std::to_string(DownloadCode(outcome)), lang));
}

std::string DownloadResultMessage(const DownloadResult& result, Language lang) {
  std::string message = DownloadOutcomeMessage(result.outcome, lang);
  const std::string where = DownloadFailureText(result, lang);
  // The parenthesised place is added only when both parts are non-empty, so a success shows just
  // the outcome message.
  if (!message.empty() && !where.empty()) message += " (" + where + ")";
  return message;
}

}  // namespace mt
