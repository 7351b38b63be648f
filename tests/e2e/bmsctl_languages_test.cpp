// bmsctl speaks the language --lang names, by its code (en, zh-CN, zh-TW,
// any case, '_' for '-') or by its number (2, 0, 1), down to the refusals
// of what was typed; a language it does not know is refused.
#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace mt {
namespace {

using test::RunBmsctl;

struct LanguageCase {
  const char* name;
  std::vector<std::string> args;
  const char* expected;  // part of stderr
};

class BmsctlLanguage : public testing::TestWithParam<LanguageCase> {};

// Every row is refused before the port is taken: exit 2, nothing sent.
TEST_P(BmsctlLanguage, RefusalsComeInTheChosenLanguage) {
  const auto r = RunBmsctl(GetParam().args);
  EXPECT_EQ(r.exitCode, 2) << r.err;
  EXPECT_NE(r.err.find(GetParam().expected), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BmsctlLanguage,
    testing::Values(
        LanguageCase{"English", {"--lang", "en", "calibrate", "cells", "33=3300"}, "not a cell reference: 33=3300"},
        LanguageCase{"SimplifiedChinese", {"--lang", "zh-CN", "calibrate", "cells", "33=3300"}, "不是有效的单体参考值"},
        LanguageCase{"TraditionalChinese", {"--lang", "zh-TW", "calibrate", "cells", "33=3300"}, "不是有效的單體參考值"},
        LanguageCase{"TraditionalByNumber", {"--lang", "1", "calibrate", "cells", "33=3300"}, "不是有效的單體參考值"},
        LanguageCase{"CodeInOtherSpelling", {"--lang", "ZH_tw", "calibrate", "cells", "33=3300"}, "不是有效的單體參考值"},
        LanguageCase{"HourCountBeyond16Bits", {"--lang", "zh-TW", "settings", "hours", "--set", "70000"},
                     "小時數（--set）：請輸入0到65535"},
        LanguageCase{"HourCountBeyond16BitsInEnglish", {"--lang", "en", "settings", "hours", "--set", "70000"},
                     "hour count (--set): please enter an integer between 0 and 65535"},
        LanguageCase{"CurrentLimitBeyond16Bits",
                     {"--lang", "zh-CN", "settings", "inverter", "--charge-voltage", "54.6", "--charge-current", "70000",
                      "--cutoff-voltage", "43", "--discharge-current", "100"},
                     "（--charge-current）：请输入0到65535"},
        LanguageCase{"VoltageNotANumber",
                     {"--lang", "en", "settings", "inverter", "--charge-voltage", "54,6", "--charge-current", "100",
                      "--cutoff-voltage", "43", "--discharge-current", "100"},
                     "(--charge-voltage): please enter a number"},
        LanguageCase{"ProtocolsNeedBoth", {"--lang", "zh-TW", "settings", "protocols", "--rs485", "2"},
                     "設定協議時請同時給出 --rs485 和 --can"},
        LanguageCase{"UnknownLanguage", {"--lang", "fr", "ports"}, "zh-TW"}),
    [](const testing::TestParamInfo<LanguageCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace mt
