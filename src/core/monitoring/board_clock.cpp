/*
 * Decodes the six BCD clock bytes into a calendar std::tm and compares it with the PC's time
 * through mktime. BoardClockTrigger keeps the last cell and probe counts so that this comparison
 * runs only when they change.
 */
#include "core/monitoring/board_clock.h"

#include <cstdlib>

namespace mt {
namespace {

// -1 when the byte is not two decimal digits.
int FromBcdDigits(uint8_t byte) {
  const int tens = byte >> 4;
  const int units = byte & 0x0F;
  // 0x59 gives 59; 0x5A is refused.
  if (tens > 9 || units > 9) return -1;
  return tens * 10 + units;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::tm> BoardClockTime(const PackStatus& s) {
  if (s.clockLength < kClockBytes) return std::nullopt;
  const int second = FromBcdDigits(s.clock[0]);
  const int minute = FromBcdDigits(s.clock[1]);
  const int hour = FromBcdDigits(s.clock[2] & 0x3F);  // bits 6 and 7 are flags
  const int day = FromBcdDigits(s.clock[3]);
  const int month = FromBcdDigits(s.clock[4]);
  const int year = FromBcdDigits(s.clock[5]);
  // Month is range-checked before DaysInMonth is called, and the || chain stops at the first true
  // test, so kDays is never indexed out of range.
  if (second < 0 || second > 59 || minute < 0 || minute > 59 || hour < 0 || hour > 23 || year < 0 ||
      month < 1 || month > 12 || day < 1 || day > DaysInMonth(2000 + year, month))
    return std::nullopt;
  std::tm t{};
  t.tm_sec = second;
  t.tm_min = minute;
  t.tm_hour = hour;
  t.tm_mday = day;
  t.tm_mon = month - 1;
  // tm_year counts from 1900: a year byte 0x24 gives 24, stored as 124.
  t.tm_year = 100 + year;
  t.tm_isdst = -1;
  return t;
}

bool BoardClockNeedsSetting(const PackStatus& s, std::time_t pcNow) {
  if (s.clockLength == 0) return false;
  std::optional<std::tm> board = BoardClockTime(s);
  // A clock that was read but does not decode asks for setting, unlike a clock that was not read
  // at all.
  if (!board) return true;
  const std::time_t boardTime = std::mktime(&*board);
  if (boardTime == static_cast<std::time_t>(-1)) return true;
  return std::llabs(static_cast<long long>(boardTime) - static_cast<long long>(pcNow)) > kBoardClockToleranceSeconds;
}

BoardClockTrigger::Step BoardClockTrigger::Update(const PackStatus& status, bool readRtc, std::time_t pcNow) {
  Step step;
  const size_t cells = ShownCells(status);
  const size_t probes = status.ntcCount;
  step.layoutChanged = cells != cells_ || probes != probes_;
  if (!step.layoutChanged) return step;
  cells_ = cells;
  probes_ = probes;
  // The counts are stored even with READ_RTC off, so switching it on later checks the clock only
  // at the next change of counts.
  step.setClock = readRtc && BoardClockNeedsSetting(status, pcNow);
  return step;
}

}  // namespace mt
