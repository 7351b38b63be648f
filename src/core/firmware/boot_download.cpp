/*
 * Downloads a firmware image to a board's boot loader in one of two protocols, chosen from the
 * chip family's info. BootDownload runs the work as a board job, and RunBootDownload picks SumBody
 * or CrcBody, each wrapped by Run. Run checks that the image holds its blocks and reports progress
 * 0 and 100. Each body switches the board to its boot loader at the link's speed, changes to the
 * boot speed and handshakes up to three times. It then sends each block with up to three attempts
 * and sends the end packet twice. Session holds the line, the request, the image, the cancel token
 * and a random generator for filler bytes.
 */
#include "core/firmware/boot_download.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/comm/byte_order.h"
#include "core/comm/delay.h"
#include "core/comm/board_job.h"
#include "core/text/fill.h"
#include "core/comm/trace.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_packets.h"

namespace mt {
namespace {

// Tries per handshake and per block before the download fails.
constexpr int kAttempts = 3;
// Status queries after a sum-checked block before that attempt counts as unanswered.
constexpr int kStatusQueries = 3;

using R = DownloadOutcome;
using E = TransactionError;

// References point at the caller's objects, which must outlive the session.
class Session {
 public:
  Session(SerialLink& link, LineControl& line, const DownloadRequest& request, const HexImage& image,
          const DownloadProgress& progress, const CancelToken* cancel)
      : link_(link),
        line_(line),
        req_(request),
        image_(image),
        progress_(progress),
        cancel_(cancel),
        random_(std::random_device{}()) {}

  void Progress(int percent) const {
    if (progress_) progress_(percent);
  }

  // One packet out, and wait until it has left the port: the boot loader's
  // pauses are counted from the end of a packet, not from its queueing.
  bool Send(const std::vector<uint8_t>& packet) {
    TraceBytes("TX", packet);
    // A failed write skips Drain, because && stops at the first false.
    return link_.Write(packet.data(), packet.size()) && line_.Drain();
  }

  // Before a handshake, a block and a status query: an answer still waiting
  // from earlier (the rest of one cut short by junk, one that came too late)
  // would be read as the start of this one, and every retry would then read
  // it out of step again.
  void DiscardStale() { link_.DiscardInput(); }

  // Collects up to `count` reply bytes for at most `timeoutMs`, pausing
  // `pauseMs` between reads that leave the reply short.
  std::vector<uint8_t> Collect(size_t count, int timeoutMs, int pauseMs) {
    std::vector<uint8_t> reply;
    std::array<uint8_t, 16> scratch{};
    // The deadline is fixed once, so reads and pauses together spend at most about timeoutMs; at
    // 50 ms with 10 ms pauses the loop reads, pauses and reads again until 50 ms after the start.
    const int64_t deadline = TickMs() + timeoutMs;
    while (reply.size() < count) {
      const int64_t remaining = deadline - TickMs();
      if (remaining <= 0) break;
      // Reads at most 16 bytes at a time and never more than are still missing, so bytes of a
      // later reply are not taken.
      const size_t want = std::min(count - reply.size(), scratch.size());
      const size_t got = link_.ReadFor(scratch.data(), want, static_cast<int>(remaining));
      reply.insert(reply.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
      if (reply.size() >= count) break;
      // No pause once the deadline has passed, so the call ends near timeoutMs.
      if (pauseMs > 0 && deadline - TickMs() > 0) Delay(pauseMs);
    }
    if (!reply.empty()) TraceBytes("RX", reply);
    return reply;
  }

  static bool Accepted(const std::vector<uint8_t>& reply, size_t size) {
    return reply.size() == size && reply[kReplyStatusOffset] == kReplyStatusOk;
  }

  // The running firmware's jump to its boot loader. Its outcome does not
  // matter: a board already in its boot loader may not answer it.
  void EnterBootLoader() { (void)WriteWord(link_, req_.address, kRegEnterBootLoader, kEnterBootLoaderValue); }

  // N random bytes for a packet's data field; the generator is seeded once per session from
  // std::random_device.
  template <size_t N>
  std::array<uint8_t, N> Filler() {
    std::uniform_int_distribution<int> byte(0, 255);
    std::array<uint8_t, N> out{};
    for (auto& b : out) b = static_cast<uint8_t>(byte(random_));
    return out;
  }

  const uint8_t* BlockBytes(size_t offset) const { return image_.bytes.data() + offset; }

  bool Cancelled() const { return IsCancelled(cancel_); }

  DownloadResult Outcome(DownloadOutcome outcome, E error = E::kNone, uint32_t block = 0) const {
    // A packet that did not go out or an answer that did not come, on a line
    // that went away: name the loss (adapter gone, connection dropped).
    if (error == E::kWriteFailed || error == E::kNoReply) error = LineError(link_, error);
    // block has meaning only for kBlockFailed; other outcomes pass 0.
    return {outcome, {error, block}};
  }
  // A cancellation carries no error, so DownloadFailureText gives no text for it.
  DownloadResult Cancel() const { return Outcome(R::kCancelled); }

  SerialLink& link_;
  LineControl& line_;
  const DownloadRequest& req_;
  const HexImage& image_;
  const DownloadProgress& progress_;
  const CancelToken* cancel_;
  std::mt19937 random_;
};

// The image must hold every block the download sends (and its checksum).
bool ImageHoldsBlocks(const DownloadRequest& req, const HexImage& image) {
  const ChipFamilyInfo* info = FindChipFamily(req.family);
  if (!info) return true;  // the block stage answers an unknown family
  // Widened to 64 bits so that blockCount times blockSize cannot overflow; e.g. 40 blocks of 128
  // bytes need 5120 bytes.
  if (static_cast<uint64_t>(image.blockCount) * info->blockSize > image.bytes.size()) return false;
  // Families with per-block checksums also need one checksum for each block.
  return !info->hasBlockChecksums || image.blockChecksums.size() >= image.blockCount;
}

// Parity index of the link settings: 1 odd, 2 even, any other value none.
char ParityLetter(int parityIndex) {
  switch (parityIndex) {
    case 1: return 'O';
    case 2: return 'E';
    default: return 'N';
  }
}

DownloadResult SumBody(Session& s) {
  const DownloadRequest& req = s.req_;
  const std::array<uint8_t, kSumData> zeros{};
  E error = E::kNone;
  bool ready = false;
  // Only a handshake reply that BootReplyError accepts ends this loop; error keeps the last
  // attempt's result.
  for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
    if (s.Cancelled()) return s.Cancel();
    // A retry starts back at the link speed, because the previous attempt left the line at the
    // boot speed.
    s.line_.SetLineFormat(req.link.baudRate, kOneStopBit);
    Delay(50);
    s.EnterBootLoader();
    s.EnterBootLoader();
    s.line_.SetLineFormat(req.bootBaud, kOneStopBit);
    Delay(200);
    // The discard comes after the 200 ms pause, so bytes that arrive during the speed change are
    // dropped as well.
    s.DiscardStale();
    // A failed handshake write ends the download at once, without a retry.
    if (!s.Send(BuildSumPacket(kBootHandshake, s.Filler<kSumData>()))) {
      return s.Outcome(R::kHandshakeFailed, E::kWriteFailed);
    }
    error = BootReplyError(s.Collect(kSumReplySize, 500, 0), kSumReplySize);
    ready = error == E::kNone;
  }
  if (!ready) return s.Outcome(R::kHandshakeFailed, error);

  const uint32_t blocks = s.image_.blockCount;
  for (uint32_t b = 0; b < blocks; ++b) {
    // Checked for each block: a family whose protocol is not sum-checked ends with kUnsupported
    // before that block's packets go out.
    if (FindChipFamily(req.family) == nullptr || FindChipFamily(req.family)->protocol != BootProtocol::kSumChecked)
      return s.Outcome(R::kUnsupported);
    // Block b starts at b times 128 in the image; e.g. block 3 starts at 384.
    const size_t offset = static_cast<size_t>(b) * 128;
    // The header carries the family index, the block number and the block's checksum from the
    // image.
    const auto header = BuildSumPacket(kBootBlock, SumBlockHeader(ChipFamilyIndex(req.family), b, s.image_.blockChecksums[b]));
    bool accepted = false;
    for (int attempt = 0; attempt < kAttempts && !accepted; ++attempt) {
      // Between packets: a block is sent whole or not at all.
      if (s.Cancelled()) return s.Cancel();
      s.DiscardStale();
      if (!s.Send(header)) {
        error = E::kWriteFailed;
        continue;
      }
      Delay(20);
      bool sent = true;
      for (size_t q = 0; q < 4 && sent; ++q) {
        // The data packet codes follow the block code: kBootBlock + 1 to + 4 for the four
        // quarters, each kSumData bytes on from the last.
        sent = s.Send(BuildSumPacket(static_cast<uint8_t>(kBootBlock + 1 + q),
                                     std::span(s.BlockBytes(offset + q * kSumData), kSumData)));
        if (sent) Delay(20);
      }
      if (!sent) {
        error = E::kWriteFailed;
        continue;
      }
      Delay(20);
      // Starts as kNoReply, so three queries with no complete reply fail the attempt as no reply.
      error = E::kNoReply;
      // A handshake packet serves as the status query. A failed send or a short reply moves to the
      // next query, while any complete reply ends the queries and its status decides the attempt.
      for (int query = 0; query < kStatusQueries; ++query) {
        s.DiscardStale();
        if (!s.Send(BuildSumPacket(kBootHandshake, s.Filler<kSumData>()))) {
          error = E::kWriteFailed;
          continue;
        }
        const auto reply = s.Collect(kSumReplySize, 50, 10);
        if (reply.size() < kSumReplySize) {
          error = E::kNoReply;
          continue;
        }
        error = BootReplyError(reply, kSumReplySize);
        accepted = error == E::kNone;
        break;  // a complete reply decides the attempt
      }
    }
    if (!accepted) return s.Outcome(R::kBlockFailed, error, b);
    // Progress after block b counts the blocks before it; e.g. 10 blocks give 0, 10, ..., 90, and
    // Run reports 100 only on success.
    s.Progress(static_cast<int>(100ull * b / blocks));
  }

  if (s.Cancelled()) return s.Cancel();
  // The end packet goes out twice and no reply is awaited; only a write failure fails this stage.
  for (int i = 0; i < 2; ++i) {
    if (!s.Send(BuildSumPacket(kBootEndDownload, zeros))) {
      return s.Outcome(R::kEndFailed, E::kWriteFailed);
    }
  }
  Delay(500);
  return s.Outcome(R::kDone);
}

// Unlike SumBody, this body sets the link's parity for the jump request and returns to no parity
// at the boot speed. It also accepts any nine-byte handshake reply.
DownloadResult CrcBody(Session& s) {
  const DownloadRequest& req = s.req_;
  E error = E::kNone;
  bool ready = false;
  for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
    if (s.Cancelled()) return s.Cancel();
    s.line_.SetLineFormat(req.link.baudRate, kOneStopBit);
    s.line_.SetParity(ParityLetter(req.link.parityIndex));
    Delay(50);
    // Two jump requests, 10 ms apart.
    for (int i = 0; i < 2; ++i) {
      s.EnterBootLoader();
      Delay(10);
    }
    s.line_.SetLineFormat(req.bootBaud, kOneStopBit);
    Delay(200);
    s.line_.SetParity('N');
    s.DiscardStale();
    if (!s.Send(BuildCrcPacket(kBootHandshake, s.Filler<1>()))) {
      return s.Outcome(R::kHandshakeFailed, E::kWriteFailed);
    }
    // Nine bytes of any content mean the boot loader is listening.
    ready = s.Collect(kCrcReplySize, 500, 0).size() == kCrcReplySize;
    error = ready ? E::kNone : E::kNoReply;
  }
  if (!ready) return s.Outcome(R::kHandshakeFailed, error);
  Delay(100);

  const uint32_t blocks = s.image_.blockCount;
  for (uint32_t b = 0; b < blocks; ++b) {
    // The block number goes in front of each data packet as two bytes, high first; e.g. block 300
    // gives 0x01, 0x2C.
    const uint8_t bhi = HighByte(LowWord(b));
    const uint8_t blo = LowByte(LowWord(b));
    bool accepted = false;
    for (int attempt = 0; attempt < kAttempts && !accepted; ++attempt) {
      if (s.Cancelled()) return s.Cancel();
      s.DiscardStale();
      // The outcome of the block sends is not checked: the answer decides.
      if (req.family == ChipFamily::kStm32F103Rc) {
        // This family's 1024-byte block goes out as four packets of 256 bytes with codes
        // kBootBlock to kBootBlock + 3, each after a 100 ms pause; block 2, quarter 1 starts at
        // 2304.
        for (size_t q = 0; q < 4; ++q) {
          std::vector<uint8_t> data = {bhi, blo};
          const uint8_t* bytes = s.BlockBytes(static_cast<size_t>(b) * 1024 + q * 256);
          data.insert(data.end(), bytes, bytes + 256);
          Delay(100);
          (void)s.Send(BuildCrcPacket(static_cast<uint8_t>(kBootBlock + q), data));
        }
      } else if (req.family == ChipFamily::kNano100 || req.family == ChipFamily::kHc32L072) {
        // A 128-byte block goes out in one packet.
        std::vector<uint8_t> data = {bhi, blo};
        const uint8_t* bytes = s.BlockBytes(static_cast<size_t>(b) * 128);
        data.insert(data.end(), bytes, bytes + 128);
        (void)s.Send(BuildCrcPacket(kBootBlock, data));
      } else {
        // Any other family ends with kUnsupported at its first block attempt.
        return s.Outcome(R::kUnsupported);
      }
      // One reply per block, after all its packets: up to 1000 ms, with 10 ms pauses between short
      // reads.
      error = BootReplyError(s.Collect(kCrcReplySize, 1000, 10), kCrcReplySize);
      accepted = error == E::kNone;
    }
    if (!accepted) return s.Outcome(R::kBlockFailed, error, b);
    s.Progress(static_cast<int>(100ull * b / blocks));
  }

  if (s.Cancelled()) return s.Cancel();
  const std::array<uint8_t, kSumData> zeros{};
  // The end packet goes out twice, with a 100 ms pause before each.
  for (int i = 0; i < 2; ++i) {
    Delay(100);
    if (!s.Send(BuildCrcPacket(kBootEndDownload, zeros))) {
      return s.Outcome(R::kEndFailed, E::kWriteFailed);
    }
  }
  Delay(500);
  return s.Outcome(R::kDone);
}

// Shared frame of both bodies: progress 0 first, then the image check, which gives kFailed with no
// error if the image falls short, then the body. Progress 100 is reported only when the body ends
// done.
DownloadResult Run(SerialLink& link, LineControl& line, const DownloadRequest& req, const HexImage& image,
                   const DownloadProgress& progress, const CancelToken* cancel, DownloadResult (*body)(Session&)) {
  Session session(link, line, req, image, progress, cancel);
  session.Progress(0);
  if (!ImageHoldsBlocks(req, image)) return session.Outcome(R::kFailed);
  const DownloadResult outcome = body(session);
  if (outcome.Done()) session.Progress(100);
  return outcome;
}

}  // namespace

// Every failing stage shares the code 2, and a value outside the enum also falls back to 2.
int DownloadCode(DownloadOutcome outcome) {
  switch (outcome) {
    case R::kDone: return 0;
    case R::kPortError: return 1;
    case R::kFailed:
    case R::kHandshakeFailed:
    case R::kBlockFailed:
    case R::kEndFailed: return 2;
    case R::kUnsupported: return 3;
    case R::kCancelled: return 4;
    case R::kPortBusy: return 5;
  }
  return 2;
}

DownloadResult SumBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& req, const HexImage& image,
                               const DownloadProgress& progress, const CancelToken* cancel) {
  return Run(link, line, req, image, progress, cancel, SumBody);
}

DownloadResult CrcBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& req, const HexImage& image,
                               const DownloadProgress& progress, const CancelToken* cancel) {
  return Run(link, line, req, image, progress, cancel, CrcBody);
}

// Without family info the result is kUnsupported and the line is left alone; any protocol other
// than sum-checked goes to the CRC body.
DownloadResult RunBootDownload(SerialLink& link, LineControl& line, const DownloadRequest& req, const HexImage& image,
                               const DownloadProgress& progress, const CancelToken* cancel) {
  const ChipFamilyInfo* info = FindChipFamily(req.family);
  if (!info) return {R::kUnsupported};
  return info->protocol == BootProtocol::kSumChecked ? SumBootDownload(link, line, req, image, progress, cancel)
                                                     : CrcBootDownload(link, line, req, image, progress, cancel);
}

DownloadResult BootDownload(const DownloadRequest& req, const HexImage& image, const JobHooks& hooks,
                            int waitLimitMs) {
  // Checked first, so an unknown family returns before any board job runs.
  if (!FindChipFamily(req.family)) return {R::kUnsupported};
  SessionSettings session = SessionFor(BoardJobKind::kDownload, req.link);
  // A negative waitLimitMs keeps the session's own wait limit.
  if (waitLimitMs >= 0) session.waitLimitMs = waitLimitMs;
  bool opened = false;
  JobHooks withOpen = hooks;
  // Wraps the caller's opened hook so that it also records that the port opened, for the progress
  // rule below.
  withOpen.opened = [&opened, &hooks] {
    opened = true;
    if (hooks.opened) hooks.opened();
  };
  const DownloadResult result = RunBoardJob<DownloadOutcome>(session, withOpen, [&](const JobLine& line) {
    return RunBootDownload(line.link, line.control, req, image, line.progress, line.cancel);
  });
  // A download that never had the port still starts its progress at 0, as
  // when the port opens.
  if (!opened && hooks.progress) hooks.progress(0);
  return result;
}

std::string DownloadFailureText(const DownloadResult& result, Language lang) {
  // No error gives no text. This covers a done or cancelled download and an image that fell short.
  if (result.failure.error == E::kNone) return {};
  switch (result.outcome) {
    case R::kHandshakeFailed:
      return TrFill("firmware.failure.handshake", lang, {{"error", TransactionErrorText(result.failure.error, lang)}});
    case R::kBlockFailed: return BlockFailureText(result.failure, lang);
    case R::kEndFailed:
      return TrFill("firmware.failure.end", lang, {{"error", TransactionErrorText(result.failure.error, lang)}});
    default: break;
  }
  // Other outcomes with an error get only the error's own text.
  return TransactionErrorText(result.failure.error, lang);
}

}  // namespace mt
