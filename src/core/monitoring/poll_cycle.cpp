#include "core/monitoring/poll_cycle.h"

#include <chrono>
#include <ctime>
#include <thread>

#include "core/comm/delay.h"
#include "core/comm/frame.h"
#include "core/comm/port_busy.h"
#include "core/comm/transactions.h"

namespace mt {
namespace {

void Report(const PollCallbacks& cb, int status) {
  if (cb.statusChanged) cb.statusChanged(status);
}

int ReadSingleBoard(SerialLink& port, const PollRequest& req, PackStatus& pack, const CancelToken* cancel) {
  int status = kReadFailed;
  std::vector<uint8_t> out;
  if (ReadBlock(port, req.address, 0x03, out)) {
    status = kReadSingleOk;
    DecodeBasicInfo(std::span(out).subspan(1), pack);
  }
  if (IsCancelled(cancel)) return kReadFailed;
  Delay(30);
  if (ReadBlock(port, req.address, 0x04, out)) {
    status = kReadSingleOk;
    DecodeCellVoltages(std::span(out).subspan(1), pack);
  }
  if (IsCancelled(cancel)) return kReadFailed;
  Delay(30);
  if (ReadBlock(port, req.address, 0x05, out)) DecodeHardwareVersion(std::span(out).subspan(1), pack);
  if (req.link.readRtc && !IsCancelled(cancel)) {
    if (req.clockWriteRequest && req.clockWriteRequest->exchange(0) == 1) {
      const std::time_t now = std::time(nullptr);
      std::tm local{};
      localtime_r(&now, &local);
      const auto counted = ClockWriteBuffer(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                                            local.tm_min, local.tm_sec);
      (void)WriteBlock(port, req.address, 0xE3, counted);
      Delay(10);
    }
    if (ReadBlock(port, req.address, 0x06, out)) DecodeClock(std::span(out).subspan(1), pack);
  }
  return status;
}

int ReadLegacy(SerialLink& port, LegacyPackList& legacy) {
  std::vector<uint8_t> reply;
  if (!LegacyAllRead(port, reply)) {
    legacy.count = 0;
    return kReadFailed;
  }
  DecodeLegacyReply(reply, legacy);
  return kReadLegacyOk;
}

int ReadParallel(SerialLink& port, ParallelSummary& summary, const CancelToken* cancel) {
  int status = kReadFailed;
  std::vector<uint8_t> out;
  if (ParallelRead(port, 1, 0x43, 0, 8, out)) {
    if (out.size() < 7 + 8) return kReadFailed;  // a shorter data length
    status = kReadParallelOk;
    StoreParallelWords(out, 2, summary.header, 0);
  }
  if (IsCancelled(cancel)) return kReadFailed;
  Delay(20);
  if (!ParallelRead(port, 1, 0x44, 0, 60, out) || out.size() < 7 + 48) return kReadFailed;
  status = kReadParallelOk;
  StoreParallelWords(out, 30, summary.header, 2);
  Delay(30);
  for (size_t p = 0; p < kParallelPacks; ++p) {
    if (!((summary.PresenceMask() >> p) & 1)) continue;
    if (IsCancelled(cancel)) return kReadFailed;
    Delay(20);
    const auto start = static_cast<uint16_t>(60 + 66 * p);
    if (ParallelRead(port, 1, 0x44, start, static_cast<uint16_t>(start + 66), out)) {
      StoreParallelWords(out, kParallelPackWords, summary.packs[p], 0);
    }
  }
  return status;
}

}  // namespace

std::vector<uint8_t> ClockWriteBuffer(int year, int month, int day, int hour, int minute, int second) {
  return {6,
          ToBcd(second),
          ToBcd(minute),
          static_cast<uint8_t>(ToBcd(hour) | 0x80),
          ToBcd(day),
          ToBcd(month),
          ToBcd(year - 2000)};
}

int ReadPollCycle(SerialLink& link, const PollRequest& req, PollRecords& records, const PollCallbacks& cb,
                  const CancelToken* cancel) {
  Report(cb, kReadUnderWay);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  int status = kReadUnderWay;
  const uint8_t address = req.address;
  if (IsCancelled(cancel)) status = kReadFailed;
  else if (address < kAddressAllLegacy) status = ReadSingleBoard(link, req, records.pack, cancel);
  else if (address == kAddressAllLegacy) status = ReadLegacy(link, records.legacy);
  else if (address == kAddressAllParallel) status = ReadParallel(link, records.parallel, cancel);
  if (cb.cycleEnded) cb.cycleEnded(status);
  Report(cb, status);
  return status;
}

int RunPollCycle(SerialPort& port, const PollRequest& req, PollRecords& records, const PollCallbacks& cb) {
  PortBusyRelease release;  // the last act on every path
  if (!port.Open(req.link.portName, req.link.baudRate, kOneStopBit)) {
    Report(cb, kReadPortError);
    return kReadPortError;
  }
  const int status = ReadPollCycle(port, req, records, cb);
  port.Close();
  return status;
}

int RunPollCycle(const PollRequest& req, PollRecords& records, const PollCallbacks& cb) {
  SerialPort port;
  return RunPollCycle(port, req, records, cb);
}

}  // namespace mt
