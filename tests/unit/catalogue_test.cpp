// The language catalogue: one key names one text in the whole tool, every
// key has all three languages, English never shows Chinese, and every
// language of a key carries the same named placeholders (the ones its
// callers fill). No text is a printf format: a conversion that differs
// between languages would read a value of the wrong type.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/catalogue.h"
#include "core/text/fill.h"

namespace mt {
namespace {

struct Table {
  const char* name;
  std::span<const TextTriple> texts;
};

// Every test below walks this list, so a table left out of it escapes every check in this file.
std::vector<Table> AllTables() {
  return {{"comm", CommTexts()},         {"monitoring", MonitoringTexts()}, {"parameter", ParameterTexts()},
          {"maintenance", MaintenanceTexts()}, {"firmware", FirmwareTexts()}, {"shell", ShellTexts()},
          {"app pages", AppPageTexts()}, {"cli", CliTexts()}, {"cli input", CliInputTexts()},
          {"trends", TrendTexts()}, {"format", FormatTexts()}, {"bank", BankTexts()}};
}

template <typename Check>
void ForEachText(Check check) {
  // Indexed by LanguageIndex, so the order of these names must match that index for each language
  // in kAllLanguages.
  static const char* const kLanguageNames[] = {"Simplified Chinese", "Traditional Chinese", "English"};
  for (const Table& table : AllTables()) {
    for (const TextTriple& t : table.texts) {
      for (Language lang : kAllLanguages) {
        // Any language other than the two Chinese ones reads the English column.
        const char* text = lang == kLangSimplified ? t.zhCN : lang == kLangTraditional ? t.zhTW : t.en;
        // The check runs once per key per language, so one broken text gives one failure naming
        // its key and language.
        check(t, lang, kLanguageNames[LanguageIndex(lang)], text);
      }
    }
  }
}

// The code points of a UTF-8 text (a broken sequence reads as U+FFFD).
std::vector<char32_t> CodePoints(std::string_view s) {
  // Decoding follows the UTF-8 lead byte. For example, "é" is C3 A9: C3 gives one extra byte, the
  // payload is C3 & 0x1F = 3, and (3 << 6) | (A9 & 0x3F) gives 0xE9.
  std::vector<char32_t> out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Below 0x80 is a single byte; 110xxxxx, 1110xxxx and 11110xxx announce one, two or three
    // continuation bytes. Anything else, such as a stray continuation byte, is -1.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The whole sequence must fit before the end. Otherwise the lead byte becomes U+FFFD and only
    // one byte is consumed, so the following bytes are read again as leads.
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    // 0x3F >> extra keeps the payload bits of the lead byte: 0x1F for two-byte sequences, 0x0F for
    // three and 0x07 for four.
    char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    out.push_back(cp);
    // Skipping the lead and its continuation bytes lands on the next character's lead byte.
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Han characters, CJK punctuation and full-width forms ("，", "！", "（").
bool IsCjk(char32_t c) {
  // ASCII letters, digits and signs such as "°" or "%" lie outside these ranges, so English texts
  // may still use them.
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// Each table's name is only used in failure messages, so a duplicate key or a broken text can be
// traced to the table that holds it.
TEST(Catalogue, EveryKeyIsHeldOnce) {
  std::map<std::string, std::string> seenIn;
  for (const Table& table : AllTables()) {
    for (const TextTriple& t : table.texts) {
      // emplace keeps the first table a key was seen in. On a repeat, fresh is false and at points
      // to that earlier entry, so the message names both tables. A key repeated inside one table
      // fails the same way.
      const auto [at, fresh] = seenIn.emplace(std::string(t.key), table.name);
      EXPECT_TRUE(fresh) << '"' << t.key << "\" is in the " << at->second << " table and again in the "
                         << table.name << " table";
    }
  }
}

TEST(Catalogue, EveryKeyHasAllThreeLanguages) {
  // Only the language slot is used here, not the language value itself.
  ForEachText([](const TextTriple& t, Language, const char* language, const char* text) {
    // A null pointer and an empty string both count as a missing text.
    EXPECT_TRUE(text != nullptr && *text != '\0') << t.key << " has no " << language << " text";
  });
}

// Whether one character (UTF-8) has a code in `charset`: iconv converts it
// without loss (on Windows the system's code page: 936 GBK, 950 Big5).
bool HasCode(std::string_view utf8Char, const char* charset) {
#ifdef _WIN32
  // Any charset other than "GBK" is taken as Big5 on this path.
  const UINT codePage = std::string_view(charset) == "GBK" ? 936 : 950;
  wchar_t wide[4];
  // MB_ERR_INVALID_CHARS makes a broken UTF-8 sequence return 0 units instead of a replacement
  // character, so it reads as having no code. Four wide units are room for one character, even a
  // surrogate pair.
  const int units = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8Char.data(),
                                          static_cast<int>(utf8Char.size()), wide, 4);
  char out[16];
  BOOL usedDefault = FALSE;
  // WC_NO_BEST_FIT_CHARS stops a lookalike character being substituted. usedDefault is set when a
  // character had no code and the default character was written in its place, so a set flag means
  // the character has no code.
  return units > 0 && ::WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide, units, out, sizeof out, nullptr,
                                            &usedDefault) > 0 && !usedDefault;
#else
  // A charset the converter cannot open reads as "no code", so every non-ASCII character then
  // fails rather than passing unchecked.
  iconv_t cd = ::iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // iconv's signature takes a non-const input pointer; it only reads through it.
  char* in = const_cast<char*>(utf8Char.data());
  size_t inLeft = utf8Char.size();
  char out[16];
  char* outAt = out;
  size_t outLeft = sizeof out;
  // iconv returns (size_t)-1 when a character has no code in the target charset or the input is
  // broken.
  const size_t r = ::iconv(cd, &in, &inLeft, &outAt, &outLeft);
  ::iconv_close(cd);
  // inLeft == 0 also requires that the whole character was consumed, not only part of it.
  return r != static_cast<size_t>(-1) && inLeft == 0;
#endif
}

// Every text in its own script: each Simplified Chinese text converts to
// GBK, each Traditional Chinese text to Big5 (which has no code for the
// Simplified-only characters, so a Simplified text left in the Traditional
// column fails here), and no English text holds a CJK character. A failure
// names the key, the language and the character.
TEST(Catalogue, EveryTextIsInItsLanguagesScript) {
  ForEachText([](const TextTriple& t, Language lang, const char* language, const char* text) {
    // A null text is already reported by EveryKeyHasAllThreeLanguages, so it is skipped here.
    if (text == nullptr) return;
    const std::string_view s(text);
    for (size_t i = 0; i < s.size();) {
      const auto b = static_cast<unsigned char>(s[i]);
      // The lead byte gives the character's length. substr clamps a sequence cut off at the end,
      // so ch is never empty and front() below has a code point to read.
      const size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
      const std::string_view ch = s.substr(i, length);
      const char32_t cp = CodePoints(ch).front();
      i += length;
      // English is only checked for CJK characters, so accented Latin letters and signs such as
      // "°" pass.
      if (lang == kLangEnglish) {
        EXPECT_FALSE(IsCjk(cp)) << t.key << " (" << language << "): '" << ch << "' (U+" << std::hex
                                << static_cast<uint32_t>(cp) << ") in \"" << text << '"';
      } else if (cp >= 0x80) {
        const char* charset = lang == kLangSimplified ? "GBK" : "BIG5";
        EXPECT_TRUE(HasCode(ch, charset)) << t.key << " (" << language << "): '" << ch << "' (U+" << std::hex
                                          << static_cast<uint32_t>(cp) << ") has no " << charset << " code in \""
                                          << text << '"';
      }
    }
  });
}

TEST(Catalogue, NoTextIsAPrintfFormat) {
  ForEachText([](const TextTriple& t, Language, const char* language, const char* text) {
    if (text) {
      // The failure prints the whole text so the offending conversion can be seen in place.
      EXPECT_FALSE(HasPrintfConversion(text)) << t.key << " (" << language << "): \"" << text << '"';
    }
  });
}

// Every key that takes values, with the placeholders its callers fill. A
// text with a placeholder not listed here (or missing one listed) fails, in
// whichever language it is.
const std::map<std::string, std::set<std::string>>& Placeholders() {
  // Built once on first call. A key not listed here must have no placeholder in any of its
  // languages.
  static const std::map<std::string, std::set<std::string>> kKeys = {
      {"cli.unknown_command", {"command"}},
      {"cli.did_you_mean", {"suggestion"}},
      {"cli.see_help", {"help"}},
      {"cli.baud_unsupported", {"baud", "list"}},
      {"cli.monitor_gave_up", {"count"}},
      {"cli.output_unwritable", {"file", "reason"}},
      {"cli.plot_output_unwritable", {"file", "reason"}},
      {"cli.config_path", {"path"}},
      {"comm.error.at_register", {"register", "error"}},
      {"comm.error.at_block", {"block", "error"}},
      {"firmware.failure.handshake", {"error"}},
      {"firmware.failure.end", {"error"}},
      {"firmware.detail.line", {"line"}},
      {"firmware.detail.found", {"byte"}},
      {"firmware.detail.address", {"address"}},
      {"firmware.detail.checksum", {"found", "expected"}},
      {"firmware.detail.count", {"count"}},
      {"firmware.dialog.elapsed", {"seconds"}},
      {"firmware.expect.first", {"chip", "first"}},
      {"firmware.expect.range", {"chip", "first", "limit"}},
      {"firmware.summary", {"blocks", "data", "high", "low", "max", "sent"}},
      {"parallel.slave_row", {"number"}},
      {"cli.bad_address_list", {"list"}},
      {"mqtt.bad_url", {"url", "reason"}},
      {"mqtt.password_file", {"file", "reason"}},
      {"mqtt.client_failed", {"reason"}},
      {"mqtt.connected", {"broker"}},
      {"mqtt.away", {"broker", "reason", "seconds", "queued", "dropped"}},
      {"mqtt.dropped", {"dropped"}},
      {"mqtt.summary", {"published", "dropped", "queued"}},
      {"mqtt.device.board", {"model", "address"}},
      {"mqtt.device.bus_pack", {"bus", "number"}},
      {"mqtt.entity.cell", {"number"}},
      {"mqtt.entity.temperature", {"number"}},
      {"parallel.pack_label", {"number"}},
      {"parallel.lower.cell", {"number"}},
      {"shell.summary.port", {"port", "baud", "bits"}},
      {"shell.log.waiting", {"rows"}},
      {"param.file.incomplete", {"file", "keys"}},
      {"param.exact.text_too_long", {"key", "length", "max", "storable"}},
      {"param.exact.one_decimal", {"key", "value", "storable", "next"}},
      {"param.exact.steps", {"key", "value", "step", "unit", "storable", "next"}},
      {"param.exact.switch", {"key", "value"}},
      {"param.exact.date", {"key", "value", "last_year"}},
      {"param.field.not_integer", {"field"}},
      {"param.field.not_unsigned", {"field"}},
      {"param.field.range", {"field", "min", "max"}},
      {"param.field.not_storable", {"field", "value", "min", "max", "unit"}},
      {"param.field.not_decimal", {"field"}},
      {"param.field.sense_zero", {"field"}},
      {"param.field.no_selection", {"field"}},
      {"cal.row.cell", {"number"}},
      {"cal.row.ntc", {"number"}},
      {"control.confirm.capacity", {"mah"}},
      {"history.count.total", {"count", "of"}},
      {"param.page.edited", {"count"}},
      {"param.page.was", {"value"}},
      {"param.page.incomplete", {"file", "fields"}},
      {"param.page.saved", {"file"}},
      {"param.value.item", {"value", "index"}},
      {"param.diff.changes", {"count"}},
      {"param.diff.file_changes", {"file", "count"}},
      {"param.diff.file_same", {"file"}},
      {"param.write.not_taken", {"count"}},
      {"param.write.registers_differ", {"registers"}},
      {"shell.no_answer_since", {"time"}},
      {"shell.log.running", {"file", "rows"}},
      {"app.unknown_option", {"option"}},
      {"app.bad_bus", {"value"}},
      {"app.demo_failed", {"error"}},
      {"trend.series.cell", {"number"}},
      {"trend.series.cell_highest", {"number"}},
      {"trend.series.cell_lowest", {"number"}},
      {"trend.series.probe", {"number"}},
      {"trend.write_failed", {"file"}},
      {"trend.live.state", {"count", "since"}},
      {"trend.log.state", {"file", "rows", "files"}},
      {"trend.log.broken", {"broken", "file", "line"}},
      {"trend.log.left_out", {"kept", "count"}},
      {"trend.log.cannot_open", {"file", "reason"}},
      {"trend.log.not_a_log", {"file"}},
      {"trend.event.line", {"time", "caption", "state"}},
      {"trend.csv.cell", {"number"}},
      {"trend.csv.probe", {"number"}},
      {"cli.plot.empty", {"file"}},
      {"cli.plot.written", {"file", "width", "height"}},
      {"link.test_failed", {"port", "reason"}},
      {"port.text.tcp_no_host", {"text"}},
      {"port.text.tcp_no_port", {"text"}},
      {"port.text.tcp_bad_port", {"text"}},
      {"port.text.tcp_bad_host", {"text"}},
      {"port.text.unknown_scheme", {"text"}},
      {"history.export.file_name", {"date"}},
      {"cal.idle_with_current", {"current"}},
      {"cli.settings.hours", {"hours"}},
      {"cli.params.edited", {"file", "from", "count"}},
      {"cli.cal.bad_cell_reference", {"item", "cells", "max"}},
      {"cli.cal.sensor_not_written", {"sensor", "last"}},
      {"cli.cal.bad_temperature_reference", {"item", "rows"}},
      {"cli.cal.reference_current", {"kind", "max"}},
      {"cli.field.option", {"label", "option"}},
      {"cli.prompt.time_password", {"length"}},
      {"cli.prompt.authority_password", {"length"}},
      {"cli.prompt.password", {"number", "length"}},
      {"cli.param.expected_assignment", {"arg"}},
      {"cli.param.difference", {"key", "label", "before_side", "before", "after_side", "after"}},
      {"cli.param.not_taken", {"key", "label", "written", "board"}},
      {"cli.param.not_taken_registers", {"registers"}},
      {"param.value.unknown_field", {"key"}},
      {"param.value.unknown_bit", {"bit"}},
      {"param.value.no_item_index", {"key", "value", "last"}},
      {"param.value.ambiguous", {"key", "value", "indexes"}},
      {"param.value.list_empty", {"key"}},
      {"param.value.not_in_list", {"key", "value", "items"}},
      {"param.value.raw", {"key", "max", "value"}},
      {"cli.log.rows_waiting", {"error", "file", "rows"}},
      {"cli.log.rows_dropped", {"error", "file", "rows"}},
      {"cli.hex.cannot_write", {"file", "reason"}},
      {"cli.hex.result", {"code"}},
      {"cli.hex.blocks", {"blocks", "max", "chip", "size"}},
      {"cli.plot.program_failed", {"program"}},
      {"cli.plot.program_failed_exe", {"program"}},
      {"about.version", {"version"}},
      {"ports.group.member", {"group"}},
      {"ports.group.not_member", {"group"}},
      {"ports.group.not_yet_active", {"group"}},
      {"ports.group.root", {"group"}},
      {"about.commit", {"commit"}},
      {"history.empty", {"button"}},
      {"history.export.written", {"rows", "path"}},
      {"history.export.written.one", {"path"}},
      {"shell.job.running", {"page"}},
      {"shell.job.ended", {"page", "message"}},
      {"bank.attention.silent", {"reason"}},
      {"bank.attention.protection", {"names"}},
      {"bank.attention.spread", {"spread", "cell", "low", "high_cell", "high"}},
      {"bank.attention.warm", {"temp", "delta"}},
      {"bank.attention.soc", {"soc", "delta"}},
      {"bank.attention.alarm", {"names"}},
      {"bank.fets", {"chg", "dsg"}},
      {"bank.push.verified", {"count", "keys"}},
      {"bank.push.not_taken", {"keys"}},
      {"bank.push.refused", {"reason"}},
      {"bank.push.read_failed", {"reason"}},
      {"bank.push.write_failed", {"reason"}},
      {"bank.push.readback_failed", {"reason"}},
      {"cli.bank.scan_result", {"count", "asked", "list"}},
      {"cli.bank.scan_none", {"asked"}},
      {"cli.bank.progress_pack", {"address"}},
      {"cli.bank.attention", {"address", "reason"}},
      {"cli.bank.pack_line", {"address", "result"}},
      {"cli.bank.no_answer", {"reason"}},
      {"cli.bank.saved", {"file"}},
      {"cli.bank.read_failed", {"reason"}},
      {"cli.bank.differences", {"count"}},
      {"bank.heading.pack", {"address"}},
      {"cli.bank.cell_at", {"value", "cell"}},
      {"cli.bank.unknown_keys", {"keys"}},
      {"cli.bank.output_dir", {"dir", "reason"}},
      {"cli.bank.file_failed", {"file", "reason"}},
      {"cli.bank.summary", {"good", "total"}},
      {"bank.page.scan_found", {"count", "asked"}},
      {"bank.page.scan_none", {"asked"}},
      {"bank.params.read_done", {"count"}},
      {"bank.params.will_change", {"keys"}},
  };
  // Returned by reference to the static map, so both loops in the test below compare against the
  // same entries.
  return kKeys;
}

TEST(Catalogue, EveryLanguageCarriesExactlyThePlaceholdersOfItsKey) {
  ForEachText([](const TextTriple& t, Language, const char* language, const char* text) {
    if (!text) return;
    // Compared as sets, so order and repeats do not matter: "{min} to {min}" yields just {"min"}.
    const auto names = PlaceholderNames(text);
    const std::set<std::string> found(names.begin(), names.end());
    const auto it = Placeholders().find(t.key);
    // A key absent from the list expects the empty set, so an unlisted text that gains a
    // placeholder fails.
    const std::set<std::string> expected = it == Placeholders().end() ? std::set<std::string>{} : it->second;
    EXPECT_EQ(found, expected) << t.key << " (" << language << "): \"" << text << '"';
  });
  // The reverse check: each listed key must still exist in the catalogue, so a renamed or removed
  // key cannot leave a stale entry behind.
  for (const auto& [key, names] : Placeholders()) EXPECT_NE(FindText(key), nullptr) << key << " is not in the catalogue";
}

// The cases pin down the rules of Fill: a placeholder is "{" directly followed by a name and "}";
// unknown names and malformed braces are copied as written.
TEST(Fill, NamedPlaceholders) {
  struct Case {
    const char* name;
    const char* text;
    std::string expected;
  };
  const Case cases[] = {
      {"each placeholder once", "{field}: {min}..{max}", "Cell: 1..9"},
      {"a placeholder twice", "{min} to {min}", "1 to 1"},
      {"an unknown name stays as written", "{field} {other}", "Cell {other}"},
      {"braces that are no placeholder stay", "{ field} {} {", "{ field} {} {"},
      {"a value holding braces is not filled again", "{value}!", "{min}!"},
      {"no placeholder", "plain", "plain"},
      {"at both ends", "{min}{max}", "19"},
  };
  for (const Case& c : cases) {
    // The values mix text and integers. Every case gets the same four values, so "{min}{max}"
    // traces to "1" followed by "9", giving "19".
    EXPECT_EQ(Fill(c.text, {{"field", "Cell"}, {"min", 1}, {"max", 9}, {"value", "{min}"}}), c.expected) << c.name;
  }
}

// The cases separate real conversions from a percent sign used as text.
TEST(Fill, PrintfConversionsAreFound) {
  struct Case {
    const char* name;
    const char* text;
    bool conversion;
  };
  const Case cases[] = {
      {"integer", "line %u", true},        {"padded hex", "0x%02X", true},
      {"long", "%ld baud", true},          {"string", "port %s", true},
      {"width", "%4d S", true},            {"a percentage in a label", "80% capacity", false},
      {"percent before Chinese", "80%容量", false}, {"percent at the end", "SOC 5%", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasPrintfConversion(c.text), c.conversion) << c.name;
}

}  // namespace
}  // namespace mt
