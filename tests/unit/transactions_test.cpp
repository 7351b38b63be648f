// Register transactions over a scripted line: attempts, acceptance rules,
// counted buffers and the error each failure names. Every attempt is
// answered so nothing waits, except the cases that test the silence itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>

#include "core/comm/crc16.h"
#include "core/comm/frame.h"
#include "core/comm/transactions.h"
#include "core/text/text_triple.h"
#include "unit/scripted_link.h"

namespace mt {
namespace {

using test::Bytes;
using test::ScriptedLink;
using E = TransactionError;
// Name for the no-error value, so the tables read as "accepted" wherever a transaction is expected
// to succeed.
constexpr E kOk = E::kNone;

// Every scripted reply in this file comes from address 0 through BuildReply; the address-1 write
// test builds its own reply.
std::vector<uint8_t> Reply(uint8_t reg, uint8_t status, std::vector<uint8_t> data) {
  return BuildReply(0, reg, status, data);
}
// Flips bit 0 of the byte two from the end. In these frames that is the low checksum byte, just
// before the end byte, so only the checksum check fails. The frame must hold at least two bytes.
std::vector<uint8_t> Corrupt(std::vector<uint8_t> frame) {
  frame[frame.size() - 2] ^= 0x01;
  return frame;
}

// ---- ReadBlock -------------------------------------------------------------

struct ReadBlockCase {
  const char* name;
  std::vector<std::vector<uint8_t>> replies;
  // Only this field and the number of written frames are compared; the errors of earlier attempts
  // are not seen.
  E error;  // of the last attempt; kOk when accepted
  // Number of request frames written. The replies the script holds beyond this count are never
  // consumed.
  size_t attempts;
  // Compared only when error is kOk, so failing rows leave it empty.
  std::vector<uint8_t> out;  // counted buffer when ok
};

class ReadBlockRules : public testing::TestWithParam<ReadBlockCase> {};

// Each row scripts its replies and reads register 0x03 at address 0. Every attempt must send the
// same frame. Its checksum is 0x10000 minus the sum of the bytes after the start byte: 00 + A5 +
// 03 + 00 = 0xA8, giving FF 58.
TEST_P(ReadBlockRules, AttemptsAndResult) {
  const auto& c = GetParam();
  ScriptedLink link;
  link.replies.assign(c.replies.begin(), c.replies.end());
  std::vector<uint8_t> out;
  EXPECT_EQ(ReadBlock(link, 0, 0x03, out).error, c.error);
  EXPECT_EQ(link.writes.size(), c.attempts);
  for (const auto& w : link.writes) EXPECT_EQ(w, Bytes({0xDD, 0x00, 0xA5, 0x03, 0x00, 0xFF, 0x58, 0x77}));
  // A failed read is not checked for what it left in out.
  if (c.error == kOk) {
    EXPECT_EQ(out, c.out);
  }
}

// Bytes 1, 2, ... n. The values would wrap past 255, but no row asks for more than 100.
std::vector<uint8_t> Data(size_t n) {
  std::vector<uint8_t> d(n);
  std::iota(d.begin(), d.end(), uint8_t{1});
  return d;
}
// Prefixes the data with its length, e.g. Data(3) becomes {3, 1, 2, 3}. The count byte is
// truncated for more than 255 bytes.
std::vector<uint8_t> Counted(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> c(data.size() + 1);
  c[0] = static_cast<uint8_t>(data.size());
  std::copy(data.begin(), data.end(), c.begin() + 1);
  return c;
}

// Status 0x80 makes an attempt fail and be retried, up to three attempts, while 0x7F is accepted,
// so the other status bits do not count. 100 data bytes pass and 101 fail. An empty reply gives
// the counted buffer {0}.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBlockRules,
    testing::Values(
        ReadBlockCase{"FirstReplyAccepted", {Reply(3, 0, Data(27))}, kOk, 1, Counted(Data(27))},
        ReadBlockCase{"EmptyDataAccepted", {Reply(3, 0, {})}, kOk, 1, {0}},
        ReadBlockCase{"HundredDataBytesAccepted", {Reply(3, 0, Data(100))}, kOk, 1, Counted(Data(100))},
        ReadBlockCase{"ErrorStatusTriedThreeTimes",
                      {Reply(3, 0x80, Data(4)), Reply(3, 0x80, Data(4)), Reply(3, 0x80, Data(4))}, E::kErrorStatus, 3, {}},
        ReadBlockCase{"ErrorStatusThenGoodReply", {Reply(3, 0x80, Data(4)), Reply(3, 0, Data(4))}, kOk, 2,
                      Counted(Data(4))},
        ReadBlockCase{"OtherStatusBitsIgnored", {Reply(3, 0x7F, Data(2))}, kOk, 1, Counted(Data(2))},
        ReadBlockCase{"BadChecksumThenGoodReply", {Corrupt(Reply(3, 0, Data(8))), Reply(3, 0, Data(8))}, kOk, 2,
                      Counted(Data(8))},
        ReadBlockCase{"BadChecksumEveryTime",
                      {Corrupt(Reply(3, 0, Data(8))), Corrupt(Reply(3, 0, Data(8))), Corrupt(Reply(3, 0, Data(8)))},
                      E::kChecksum, 3, {}},
        // Only the header arrives: a declared length of 101 fails each attempt.
        ReadBlockCase{"DeclaredLength101Fails",
                      {Bytes({0xDD, 0, 3, 0, 101}), Bytes({0xDD, 0, 3, 0, 101}), Bytes({0xDD, 0, 3, 0, 101})},
                      E::kLengthBeyondLimit, 3, {}},
        // Start, header and end bytes are not compared with anything.
        ReadBlockCase{"StartHeaderAndEndBytesNotChecked",
                      {[] {
                         // A valid reply whose first and last bytes are zeroed is still accepted.
                         auto r = Reply(3, 0, Data(3));
                         r.front() = 0x00;
                         r.back() = 0x00;
                         return r;
                       }()},
                      kOk, 1, Counted(Data(3))},
        // Nothing answers: each attempt waits out its deadline.
        ReadBlockCase{"NoReply", {}, E::kNoReply, 3, {}},
        // Half a reply, then silence.
        ReadBlockCase{"ReplyCutShort",
                      {Bytes({0xDD, 0, 3, 0, 8, 1, 2}), Bytes({0xDD, 0, 3, 0, 8, 1, 2}), Bytes({0xDD, 0, 3, 0, 8, 1, 2})},
                      E::kNoReply, 3, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- ReadWord, WriteWord, WriteBlock ----------------------------------------

TEST(ReadWordRules, LengthByteOtherThanTwoStillAccepted) {
  // Ten bytes whose checksum is right for two data bytes, length byte 5.
  std::vector<uint8_t> reply = Bytes({0xDD, 0x00, 0x10, 0x00, 0x05, 0x12, 0x34});
  // Sum over every byte after the start byte, the length byte 5 included, appended high byte first
  // and followed by the end byte 0x77. ReadWord still takes the two data bytes as the big-endian
  // value 0x1234.
  const uint16_t sum = FrameChecksum(std::span(reply).subspan(1));
  reply.push_back(static_cast<uint8_t>(sum >> 8));
  reply.push_back(static_cast<uint8_t>(sum & 0xFF));
  reply.push_back(0x77);
  ScriptedLink link;
  link.replies.push_back(reply);
  uint16_t value = 0;
  // TransactionResult converts to bool, true only when it is accepted (see the write rules).
  ASSERT_TRUE(ReadWord(link, 0, 0x10, value));
  EXPECT_EQ(value, 0x1234);
  // Request checksum: 00 + A5 + 10 + 00 = 0xB5, sent as FF 4B.
  EXPECT_EQ(link.writes.at(0), Bytes({0xDD, 0x00, 0xA5, 0x10, 0x00, 0xFF, 0x4B, 0x77}));
}

// ReadWord retries an error status three times, like ReadBlock.
TEST(ReadWordRules, ErrorStatusTriedThreeTimes) {
  ScriptedLink link;
  for (int i = 0; i < 3; ++i) link.replies.push_back(Reply(0x10, 0x80, {0, 1}));
  uint16_t value = 0;
  EXPECT_EQ(ReadWord(link, 0, 0x10, value).error, E::kErrorStatus);
  EXPECT_EQ(link.writes.size(), 3u);
}

struct WriteCase {
  const char* name;
  bool block;  // WriteBlock (3 attempts) or WriteWord (1 attempt)
  std::vector<std::vector<uint8_t>> replies;
  E error;
  size_t attempts;
};

class WriteRules : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteRules, AttemptsAndResult) {
  const auto& c = GetParam();
  ScriptedLink link;
  link.replies.assign(c.replies.begin(), c.replies.end());
  // The block carries the same two value bytes as the word 0xABCD, so both write paths send the
  // same data.
  const auto counted = Bytes({2, 0xAB, 0xCD});
  const TransactionResult result = c.block ? WriteBlock(link, 0, 0x40, counted) : WriteWord(link, 0, 0x40, 0xABCD);
  EXPECT_EQ(result.error, c.error);
  // The bool conversion must agree with the error: true exactly when the error is kOk.
  EXPECT_EQ(static_cast<bool>(result), c.error == kOk);
  EXPECT_EQ(link.writes.size(), c.attempts);
}

// WriteWord makes one attempt whatever the reply. WriteBlock fails at once on an error status, but
// retries a bad checksum up to three attempts. The spare good replies in the failing rows show
// that no further attempt consumed them.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteRules,
    testing::Values(WriteCase{"WordAccepted", false, {Reply(0x40, 0, {})}, kOk, 1},
                    WriteCase{"WordErrorStatusFailsAtOnce", false, {Reply(0x40, 0x80, {}), Reply(0x40, 0, {})}, E::kErrorStatus, 1},
                    WriteCase{"WordBadChecksumNotRetried", false, {Corrupt(Reply(0x40, 0, {})), Reply(0x40, 0, {})},
                              E::kChecksum, 1},
                    WriteCase{"BlockAccepted", true, {Reply(0x40, 0, {})}, kOk, 1},
                    WriteCase{"BlockErrorStatusFailsAtOnce", true,
                              {Reply(0x40, 0x80, {}), Reply(0x40, 0, {}), Reply(0x40, 0, {})}, E::kErrorStatus, 1},
                    WriteCase{"BlockBadChecksumRetried", true, {Corrupt(Reply(0x40, 0, {})), Reply(0x40, 0, {})}, kOk,
                              2},
                    WriteCase{"BlockBadChecksumThreeTimes", true,
                              {Corrupt(Reply(0x40, 0, {})), Corrupt(Reply(0x40, 0, {})), Corrupt(Reply(0x40, 0, {}))},
                              E::kChecksum, 3},
                    WriteCase{"WordNoReply", false, {}, E::kNoReply, 1}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WriteFrames, WordWriteAtAddressOneCarriesTheValueBytesAlone) {
  ScriptedLink link;
  // The reply is built for address 1, the address the word is written to.
  link.replies.push_back(BuildReply(1, 0x00, 0, {}));
  // The frame carries write command 0x5A, register 0x00, length 2 and the value bytes high first.
  EXPECT_TRUE(WriteWord(link, 1, 0x00, 0x6B2E));
  // 01 + 5A + 00 + 02 + 6B + 2E = 0xF6: checksum FF 0A.
  EXPECT_EQ(link.writes.at(0), Bytes({0xDD, 0x01, 0x5A, 0x00, 0x02, 0x6B, 0x2E, 0xFF, 0x0A, 0x77}));
}

// Frame of 15 bytes: start, address, command, register and length make 5, then 7 data bytes, 2
// checksum bytes and the end byte. The length byte 7 counts the count byte together with its 6
// data bytes.
TEST(WriteFrames, BlockSendsItsCountByteFirst) {
  ScriptedLink link;
  link.replies.push_back(Reply(0xE3, 0, {}));
  const auto counted = Bytes({6, 0x30, 0x15, 0x88, 0x05, 0x12, 0x26});
  EXPECT_TRUE(WriteBlock(link, 0, 0xE3, counted));
  const auto& frame = link.writes.at(0);
  ASSERT_EQ(frame.size(), 15u);
  EXPECT_EQ(frame[4], 7);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 5, frame.begin() + 12), counted);
  EXPECT_EQ(frame, BuildRequest(0, kCommandWrite, 0xE3, counted));
}

// The count byte says 200, but the frame takes only the first 127 bytes of the buffer, count byte
// included, and the length byte is 127. 127 + 8 header, checksum and end bytes give 135.
TEST(WriteFrames, BlockOfCount200SendsOnly127Bytes) {
  std::vector<uint8_t> counted(201);
  counted[0] = 200;
  for (size_t i = 1; i < counted.size(); ++i) counted[i] = static_cast<uint8_t>(i);
  ScriptedLink link;
  link.replies.push_back(Reply(0x40, 0, {}));
  EXPECT_TRUE(WriteBlock(link, 0, 0x40, counted));
  const auto& frame = link.writes.at(0);
  EXPECT_EQ(frame[4], 127);
  ASSERT_EQ(frame.size(), 127u + 8u);
  EXPECT_EQ(std::vector<uint8_t>(frame.begin() + 5, frame.begin() + 132),
            std::vector<uint8_t>(counted.begin(), counted.begin() + 127));
}

// ---- All-packs queries ------------------------------------------------------

std::vector<uint8_t> LegacyReply(uint8_t marker, size_t declared, size_t payload, bool goodTrailer) {
  // Start 0x3A, a marker byte, 1, and the declared length high byte first. The payload bytes count
  // up from 0. The checksum is taken over everything after the start byte, as in the register
  // frames.
  std::vector<uint8_t> r = {0x3A, marker, 1, static_cast<uint8_t>(declared >> 8), static_cast<uint8_t>(declared)};
  for (size_t i = 0; i < payload; ++i) r.push_back(static_cast<uint8_t>(i));
  const uint16_t sum = FrameChecksum(std::span(r).subspan(1));
  r.push_back(static_cast<uint8_t>(sum >> 8));
  r.push_back(static_cast<uint8_t>(sum & 0xFF));
  // A bad trailer swaps CR LF into LF CR. The checksum stays valid, so only the trailer check can
  // reject it.
  r.push_back(goodTrailer ? 0x0D : 0x0A);
  r.push_back(goodTrailer ? 0x0A : 0x0D);
  return r;
}

struct LegacyCase {
  const char* name;
  std::vector<uint8_t> reply;
  E error;
};

class LegacyRules : public testing::TestWithParam<LegacyCase> {};

// The all-packs read makes exactly one attempt and always sends the same eight-byte request.
TEST_P(LegacyRules, OneAttemptChecked) {
  ScriptedLink link;
  link.replies.push_back(GetParam().reply);
  std::vector<uint8_t> out;
  EXPECT_EQ(LegacyAllRead(link, out).error, GetParam().error);
  ASSERT_EQ(link.writes.size(), 1u);
  EXPECT_EQ(link.writes[0], Bytes({0x3A, 0xFF, 0x01, 0x00, 0xFF, 0x00, 0x0D, 0x0A}));
  // On success out holds the reply from its first byte, header included. Its length is not fixed
  // here, only that it matches the reply's leading bytes.
  if (GetParam().error == kOk) {
    EXPECT_EQ(out, std::vector<uint8_t>(GetParam().reply.begin(), GetParam().reply.begin() + out.size()));
  }
}

// A wrong marker and a wrong trailer are both reported as kChecksum.
INSTANTIATE_TEST_SUITE_P(
    Cases, LegacyRules,
    testing::Values(LegacyCase{"OnePackAccepted", LegacyReply(0xFF, 34, 34, true), kOk},
                    LegacyCase{"MarkerOtherThanFFRejected", LegacyReply(0xFE, 34, 34, true), E::kChecksum},
                    LegacyCase{"TrailerOtherThanCrLfRejected", LegacyReply(0xFF, 34, 34, false), E::kChecksum},
                    // A declared length above 500 is read and checked as 500.
                    LegacyCase{"LengthAbove500TakenAs500", LegacyReply(0xFF, 600, 500, true), kOk}),
    [](const auto& row) { return std::string(row.param.name); });

// Address, function 0x44, four header bytes and the data length high byte first. Data byte i is
// i*3, truncated to a byte. The CRC16 of all of that goes low byte first unless swapped.
std::vector<uint8_t> ParallelReply(size_t length, bool swapCrc) {
  std::vector<uint8_t> r = {0x01, 0x44, 0, 0, 0, 60, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  for (size_t i = 0; i < length; ++i) r.push_back(static_cast<uint8_t>(i * 3));
  const uint16_t crc = Crc16(r);
  r.push_back(static_cast<uint8_t>(swapCrc ? crc >> 8 : crc & 0xFF));
  r.push_back(static_cast<uint8_t>(swapCrc ? crc & 0xFF : crc >> 8));
  return r;
}

TEST(ParallelRules, RequestCarriesCrcLowByteFirst) {
  // The words 60 and 126 go big-endian into bytes 2 to 5, followed by two zero bytes and the CRC,
  // for 10 bytes.
  const auto request = ParallelRequest(1, 0x44, 60, 126);
  ASSERT_EQ(request.size(), 10u);
  EXPECT_EQ(std::vector<uint8_t>(request.begin(), request.begin() + 8), Bytes({1, 0x44, 0, 60, 0, 126, 0, 0}));
  const uint16_t crc = Crc16(std::span(request).first(8));
  EXPECT_EQ(request[8], crc & 0xFF);
  EXPECT_EQ(request[9], crc >> 8);
}

// out drops the reply's first byte and its two CRC bytes. out[5] and out[6] are therefore the
// reply's length bytes, 0 and 48.
TEST(ParallelRules, AcceptedReplyStartsAtItsSecondByte) {
  ScriptedLink link;
  const auto reply = ParallelReply(48, false);
  link.replies.push_back(reply);
  std::vector<uint8_t> out;
  ASSERT_TRUE(ParallelRead(link, 1, 0x44, 0, 60, out));
  EXPECT_EQ(out, std::vector<uint8_t>(reply.begin() + 1, reply.end() - 2));
  EXPECT_EQ(out[5], 0);
  EXPECT_EQ(out[6], 48);
}

// A length of 48 passes while 151 exceeds the limit. Each failure costs a single attempt, with no
// retry.
TEST(ParallelRules, SwappedCrcAndOverlongLengthFail) {
  const std::pair<std::vector<uint8_t>, E> cases[] = {{ParallelReply(48, true), E::kChecksum},
                                                      {ParallelReply(151, false), E::kLengthBeyondLimit}};
  for (const auto& [reply, error] : cases) {
    ScriptedLink link;
    link.replies.push_back(reply);
    std::vector<uint8_t> out;
    EXPECT_EQ(ParallelRead(link, 1, 0x44, 0, 60, out).error, error);
    EXPECT_EQ(link.writes.size(), 1u);
  }
}

// A link whose writes never go out.
class DeadLink : public SerialLink {
 public:
  size_t writes = 0;
  // Counts the call and then reports failure through the comma expression.
  bool Write(const uint8_t*, size_t) override { return ++writes, false; }
  size_t ReadFor(uint8_t*, size_t, int) override { return 0; }
};

// The two read paths that retry three times also retry a failed write, giving 3 + 3. The other
// three calls make one attempt each, for 9 writes in all.
TEST(TransactionErrors, AWriteThatDoesNotGoOutIsNamed) {
  DeadLink link;
  uint16_t value = 0;
  std::vector<uint8_t> out;
  EXPECT_EQ(ReadWord(link, 0, 0x10, value).error, E::kWriteFailed);
  EXPECT_EQ(ReadBlock(link, 0, 0x03, out).error, E::kWriteFailed);
  EXPECT_EQ(WriteWord(link, 0, 0x10, 1).error, E::kWriteFailed);
  EXPECT_EQ(LegacyAllRead(link, out).error, E::kWriteFailed);
  EXPECT_EQ(ParallelRead(link, 1, 0x44, 0, 60, out).error, E::kWriteFailed);
  EXPECT_EQ(link.writes, 3u + 3u + 1u + 1u + 1u);
}

// A converter's connection that drops after `answered` requests, and comes
// back when asked to reconnect.
class DroppingLink : public ScriptedLink {
 public:
  // Number of writes passed through to the script before the line drops. The default 0 drops at
  // the first write.
  size_t answered = 0;
  int reconnects = 0;
  bool dropped = false;
  // The write that causes the drop is recorded and reported as sent. Every later write fails until
  // Reconnect.
  bool Write(const uint8_t* bytes, size_t n) override {
    if (dropped) return false;
    if (writes.size() >= answered) {
      dropped = true;
      writes.emplace_back(bytes, bytes + n);
      return true;  // it went out; the answer never comes
    }
    return ScriptedLink::Write(bytes, n);
  }
  LineLoss Loss() const override { return dropped ? LineLoss::kConnectionDropped : LineLoss::kNone; }
  // Restores the line for exactly one more answered write, the next one, after which the line
  // drops again.
  bool Reconnect() override {
    ++reconnects;
    dropped = false;
    answered = writes.size() + 1;
    return true;
  }
};

// The link starts with answered at 0, so the first request drops the line.
TEST(TransactionErrors, ALineThatWentAwayIsNamedAtOnce) {
  DroppingLink link;
  std::vector<uint8_t> out;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadBlock(link, 0, 0x03, out).error, E::kConnectionDropped);
  // Not the 2 s reply deadline of each of three attempts: a dropped line brings no reply.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(link.reconnects, 0) << "a read does not bring the line back";
}

TEST(TransactionErrors, LeavingTheSettingModeBringsADroppedConnectionBackOnce) {
  DroppingLink link;
  EXPECT_EQ(WriteWord(link, 0, 0x25, 1).error, E::kConnectionDropped);
  // Leaves the leave-setting reply as the only scripted answer for the call after the reconnect.
  link.replies.clear();
  link.replies.push_back(BuildReply(0, kRegLeaveSetting, 0, {}));
  EXPECT_TRUE(LeaveSettingMode(link, 0, false));
  EXPECT_EQ(link.reconnects, 1);
  // Storing is never retried on a fresh connection: only the way out is.
  link.dropped = true;
  EXPECT_EQ(LeaveSettingMode(link, 0, true).error, E::kConnectionDropped);
  EXPECT_EQ(link.reconnects, 1);
}

// The token is cancelled before either call. Without it the empty script would give kNoReply after
// three attempts.
TEST(TransactionErrors, ACancelledWaitEndsTheTransactionAtOnce) {
  ScriptedLink link;  // nothing answers
  CancelToken cancel;
  cancel.Cancel();
  std::vector<uint8_t> out;
  EXPECT_EQ(ReadBlock(link, 0, 0x03, out, &cancel).error, E::kCancelled);
  EXPECT_EQ(link.writes.size(), 1u) << "no further attempt after a cancel";
  EXPECT_EQ(ParallelRead(link, 1, 0x44, 0, 60, out, &cancel).error, E::kCancelled);
}

TEST(TransactionErrors, EveryErrorHasItsTextInEveryLanguage) {
  // All eight error values are checked against every language. A text equal to its key fails the
  // check.
  for (E e : {E::kNoReply, E::kChecksum, E::kErrorStatus, E::kLengthBeyondLimit, E::kWriteFailed, E::kCancelled,
              E::kLineGone, E::kConnectionDropped}) {
    for (Language lang : kAllLanguages) {
      EXPECT_NE(TransactionErrorText(e, lang), TransactionErrorKey(e)) << TransactionErrorKey(e);
    }
  }
  // A failure that names a register shows it in hex ahead of the error's text.
  EXPECT_EQ(TransactionFailureText({E::kErrorStatus, 0x25}, kLangEnglish),
            "register 0x25: the board answered with its error status");
  // A default failure, carrying no error, has no text.
  EXPECT_EQ(TransactionFailureText({}, kLangEnglish), "");
}

}  // namespace
}  // namespace mt
