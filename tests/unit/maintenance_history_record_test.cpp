#include <gtest/gtest.h>

#include "core/maintenance/history_export.h"
#include "core/maintenance/history_record.h"
#include "core/text/gbk.h"
#include "core/text/text_triple.h"

namespace mt {
namespace {

// d[0..] of a register 0x08 reply: the worked record of the board's log.
std::vector<uint8_t> WorkedRecordBytes() {
  std::vector<uint8_t> d(kHistoryRecordBytes, 0);
  d[3] = 4;      // record number 4
  d[4] = 2;      // charge start
  d[5] = 0x2F;   // 2023, month bit 3
  d[6] = 0x74;   // month bits 0-2 = 3, day 20
  d[7] = 10;
  d[8] = 5;
  d[9] = 9;
  d[10] = 0x14;  // 5312 -> 53.12 V
  d[11] = 0xC0;
  d[12] = 0xFF;  // -1.00 A
  d[13] = 0x9C;
  d[36] = 5;     // MOSFET state with the pre-charge bit
  d[67] = 0xAB;  // last of the further bytes
  return d;
}

TEST(HistoryRecordDecode, WorkedRecordShowsItsColumns) {
  const HistoryRecord r = DecodeHistoryRecord(WorkedRecordBytes());
  EXPECT_EQ(r.number, 4);
  EXPECT_EQ(r.extra.back(), 0xAB);
  const HistoryRow row = HistoryRowTexts(r);
  EXPECT_EQ(row[0], "5");
  EXPECT_EQ(row[1], "2023-11-20 10:05:09");
  EXPECT_EQ(row[2], "开始充电");
  EXPECT_EQ(row[3], "53.12");
  EXPECT_EQ(row[4], "-1.00");
  EXPECT_EQ(row[11], "-273.1");  // raw 0 read as 0.1 K
  EXPECT_EQ(row[15], "预充开");
  EXPECT_EQ(EncodeHistoryRecord(r), WorkedRecordBytes());
}

TEST(HistoryRecordDecode, ShortReplyReadsMissingBytesAsZero) {
  const std::vector<uint8_t> shortData = {0, 0, 0, 7, 1};
  const HistoryRecord r = DecodeHistoryRecord(shortData);
  EXPECT_EQ(r.number, 7);
  EXPECT_EQ(r.type, 1);
  EXPECT_EQ(r.mosState, 0);
}

TEST(HistoryTypeText, EveryTypeAsTheListShowsIt) {
  struct Case {
    const char* name;
    uint8_t type;
    uint16_t protection, alarm;
    const char* text;
  } cases[] = {
      {"discharge start", 1, 0, 0, "开始放电"},
      {"charge start", 2, 0, 0, "开始充电"},
      {"idle", 3, 0, 0, "停止充放电"},
      {"protection released", 4, 0, 0, "保护释放"},
      {"cell over-voltage and short circuit", 4, 0x0401, 0, "保护:单体过压 短路保护 "},
      {"discharge low temperature keeps its leading blank", 4, 0x0080, 0, "保护: 放电低温"},
      {"alarm released", 5, 0, 0, "告警释放"},
      {"alarm bits 4, 13, 14", 5, 0, 0x6010, "告警:充电电流 压差大 SOC低 "},
      {"alarm bit 15", 5, 0, 0x8000, "告警:其他"},
      {"timed", 6, 0, 0, "定  时"},
      {"unknown type", 0x0F, 0, 0, "非法存储"},
      {"type 0", 0, 0, 0, "非法存储"},
  };
  for (const auto& c : cases) {
    HistoryRecord r;
    r.type = c.type;
    r.protection = c.protection;
    r.alarm = c.alarm;
    EXPECT_EQ(HistoryTypeText(r), c.text) << c.name;
  }
}

TEST(HistoryTypeText, InTheChosenLanguage) {
  struct Case {
    const char* name;
    Language lang;
    uint8_t type;
    uint16_t protection, alarm;
    const char* text;
  } cases[] = {
      {"English charge start", kLangEnglish, 2, 0, 0, "Charge start"},
      {"English protection bits", kLangEnglish, 4, 0x0401, 0, "Protection:Cell OV Short circuit "},
      {"English alarm bits", kLangEnglish, 5, 0, 0x6010, "Alarm:Charge current Cell difference SOC low "},
      {"English unknown type", kLangEnglish, 0x0F, 0, 0, "Invalid record"},
      {"Traditional discharge low temperature", kLangTraditional, 4, 0x0080, 0, "保護: 放電低溫"},
  };
  for (const auto& c : cases) {
    HistoryRecord r;
    r.type = c.type;
    r.protection = c.protection;
    r.alarm = c.alarm;
    EXPECT_EQ(HistoryTypeText(r, c.lang), c.text) << c.name;
  }
  EXPECT_EQ(HistoryMosText(1, kLangEnglish), "DSG OFF");
  EXPECT_EQ(HistoryMosText(2, kLangTraditional), "充電關");
}

TEST(HistoryMosText, ByBits) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "全部关"}, {1, "放电关"}, {2, "充电关"}, {3, "全部开"}, {4, "预充开"}, {7, "预充开"}, {8, "全部关"}};
  for (const auto& [state, text] : cases) EXPECT_EQ(HistoryMosText(state), text) << int(state);
}

TEST(HistoryList, RowsGoWhereTheirNumbersSay) {
  HistoryList list;
  list.recordCount = 3;
  HistoryRecord r;
  r.number = 1;
  list.Add(r);
  r.number = 0;
  list.Add(r);   // out of order: goes in front
  r.number = 40;
  list.Add(r);   // beyond the rows: appended
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[0][0], "1");
  EXPECT_EQ(list.rows[1][0], "2");
  EXPECT_EQ(list.rows[2][0], "41");
}

TEST(HistoryExport, HeaderAndLinesByteForByte) {
  HistoryList list;
  list.recordCount = 2;
  list.Add(DecodeHistoryRecord(WorkedRecordBytes()));
  const std::string bytes = BuildHistoryExport(list);
  // GBK: 时间 is CA B1 BC E4; ℃ is A1 E6.
  EXPECT_EQ(bytes.substr(0, 5), "\xCA\xB1\xBC\xE4\t");
  EXPECT_NE(bytes.find("(\xA1\xE6)\t"), std::string::npos);
  const std::string utf8 = GbkToUtf8(bytes);
  const std::string header =
      "时间\t保存类型\t总电压(V)\t电流(A)\t剩余容量(Ah)\t满充容量(Ah)\t最高单体(V)\t最高序号\t最低单体(V)\t"
      "最低序号\t最高温度(℃)\t最低温度(℃)\t环境温度(℃)\tPCB温度(℃)\tMOS状态\t\r\n";
  const std::string first =
      "T2023-11-20 10:05:09\t开始充电\t53.12\t-1.00\t0.00\t0.00\t0.000\t0\t0.000\t0\t-273.1\t-273.1\t-273.1\t-273.1\t"
      "预充开\t\r\n";
  // The second record never arrived: T and fifteen tabs.
  EXPECT_EQ(utf8, header + first + "T\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\r\n");
  // The header is the file's format: the same Chinese line whatever the
  // interface language; the rows are the list's texts.
  for (Language lang : {kLangTraditional, kLangEnglish}) {
    HistoryList other;
    other.lang = lang;
    other.recordCount = 1;
    other.Add(DecodeHistoryRecord(WorkedRecordBytes()));
    const std::string otherUtf8 = GbkToUtf8(BuildHistoryExport(other));
    EXPECT_EQ(otherUtf8.substr(0, header.size()), header) << LanguageCode(lang);
  }
}

TEST(HistoryExport, EmptyReadWritesTheHeaderAlone) {
  HistoryList list;
  const std::string path = ::testing::TempDir() + "/history-empty.xls";
  EXPECT_EQ(WriteHistoryExport(path, list), HistoryExportOutcome::kNoRecords);
  EXPECT_STREQ(HistoryExportMessage(HistoryExportOutcome::kNoRecords).textKey, "history.export.empty");
  EXPECT_EQ(WriteHistoryExport("/nonexistent-dir/x.xls", list), HistoryExportOutcome::kOpenFailed);
  EXPECT_EQ(HistoryExportFileName(2023, 3, 5, kLangSimplified), "历史数据20230305.xls");
  EXPECT_EQ(HistoryExportFileName(2023, 3, 5, kLangTraditional), "歷史數據20230305.xls");
  EXPECT_EQ(HistoryExportFileName(2023, 3, 5, kLangEnglish), "History20230305.xls");
}

TEST(LegacyPackRows, ColumnsOfOneEntry) {
  LegacyPackList list;
  list.count = 1;
  auto& b = list.entries[0].bytes;
  b[1] = 0x04;  // charge MOSFET on by bit 2, discharge off
  b[2] = 87;
  b[4] = 3;
  const uint16_t words[14] = {5312, 0xFF9C, 10000, 7500, 12, 0x0401, 0x0010, 2981, 3011, 2991, 2631, 3350, 3321, 0x8001};
  for (size_t k = 0; k < 14; ++k) {
    b[6 + 2 * k] = static_cast<uint8_t>(words[k] >> 8);
    b[7 + 2 * k] = static_cast<uint8_t>(words[k] & 0xFF);
  }
  const auto rows = LegacyPackRows(list);
  ASSERT_EQ(rows.size(), 1u);
  const LegacyPackRow expected = {"1",    "53.12", "\u22121.00", "3.350", "3.321", "87",   "75.00",
                                  "100.00", "12",  "关",    "开",    "26.0",  "\u221210.0", "25.0",
                                  "28.0", "8001",  "0401",  "0010",  "3"};
  EXPECT_EQ(rows[0], expected);
  list.count = 20;  // more than the slots: clipped
  EXPECT_EQ(LegacyPackRows(list).size(), kMaxLegacyEntries);
  EXPECT_EQ(LegacyPackColumns().size(), kLegacyPackColumns);
}

}  // namespace
}  // namespace mt
