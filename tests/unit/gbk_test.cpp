// GBK, the code of the spreadsheet files: the same bytes from the Linux
// build (iconv) and the Windows build (code page 936), character by
// character, with what GBK lacks and what is broken marked the same way.
#include <gtest/gtest.h>

#include <string>

#include "core/text/gbk.h"

namespace mt {
namespace {

struct GbkCase {
  const char* name;
  std::string utf8;
  std::string gbk;
};

// Both ways: UTF-8 -> GBK and back.
const GbkCase kRoundTrips[] = {
    {"ascii and line ends", "abc\t1.5\r\n", "abc\t1.5\r\n"},
    {"chinese", "电池电压", "\xB5\xE7\xB3\xD8\xB5\xE7\xD1\xB9"},
    {"units and marks", "℃·—", "\xA1\xE6\xA1\xA4\xA1\xAA"},
    {"the euro sign, one byte", "€", "\x80"},
    {"full-width colon", "时间：", "\xCA\xB1\xBC\xE4\xA3\xBA"},
};

TEST(Gbk, ConvertsBothWays) {
  for (const GbkCase& c : kRoundTrips) {
    EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
    EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.name;
  }
}

// Characters GBK lacks and broken UTF-8: a '?' each, the rest converted.
TEST(Gbk, WhatGbkLacksBecomesAQuestionMark) {
  const GbkCase cases[] = {
      {"a character beyond the basic plane", "a\xF0\x9F\x98\x80" "b", "a?b"},
      {"a private-use character", "a\xEE\x80\x80" "b", "a?b"},
      {"a lead byte without its continuation", "a\xE7\x94" "b", "a?b"},
      {"a stray continuation byte", "a\x80" "b", "a?b"},
      {"a cut character at the end", "a\xE7", "a?"},
  };
  for (const GbkCase& c : cases) EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.name;
}

// Bytes that are no GBK: U+FFFD for the first, then on with the next byte.
TEST(Gbk, BytesThatAreNoGbkBecomeTheReplacementCharacter) {
  const std::string bad = "\xEF\xBF\xBD";
  const GbkCase cases[] = {
      {"0xFF", bad + "a", "\xFF" "a"},
      {"a trail byte out of range", bad + "0", "\x81\x30"},
      {"a lead byte cut at the end", "a" + bad, "a\xB5"},
      {"a user-defined code", bad + "@", "\xA1\x40"},
  };
  for (const GbkCase& c : cases) EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.name;
}

}  // namespace
}  // namespace mt
