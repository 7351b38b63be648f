#pragma once
// The texts a front end shows for the loader's and the download's results,
// in the chosen interface language (0, 1, 2).
#include <cstdint>
#include <string>

#include "core/firmware/boot_download.h"
#include "core/firmware/hex_image.h"
#include "core/text/language.h"

namespace mt {

// The message for a load's outcome ("Other errors!" for one without a text
// of its own).
std::string HexLoadMessage(HexLoadOutcome outcome, Language lang);
// Where the load failed ("line 12: record checksum 5A, should be 5B"), or ""
// when the code carries no detail.
std::string HexLoadDetailText(HexLoadOutcome outcome, const HexLoadDetail& detail, Language lang);
// The addresses a file for `family` must use ("2.STM8 files start at
// address 0x8800"); "" for a family without an address rule.
std::string ExpectedAddressText(ChipFamily family, Language lang);
// What a loaded image covers, shown before anything is sent: its blocks
// against the chip's maximum, the address range of its data, the bytes the
// download sends.
std::string HexImageSummary(const HexImage& image, Language lang);
// The message for an image whose block count exceeds the chip's maximum.
std::string TooManyBlocksMessage(Language lang);
// The outcome of a download (the upgrade dialog's texts by its numbers).
std::string DownloadOutcomeMessage(DownloadOutcome outcome, Language lang);
// The same followed by where and why it failed, when it did.
std::string DownloadResultMessage(const DownloadResult& result, Language lang);

}  // namespace mt
