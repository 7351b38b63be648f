#include "core/firmware/boot_download.h"

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "core/comm/delay.h"
#include "core/comm/port_busy.h"
#include "core/comm/trace.h"
#include "core/comm/transactions.h"
#include "core/firmware/boot_packets.h"

namespace mt {
namespace {

constexpr int kAttempts = 3;
constexpr int kStatusQueries = 3;

// Closes the port when the download ends, on every path (before the
// port-busy flag is released, which is declared first).
class PortCloser {
 public:
  explicit PortCloser(SerialPort& port) : port_(port) {}
  ~PortCloser() { port_.Close(); }
  PortCloser(const PortCloser&) = delete;
  PortCloser& operator=(const PortCloser&) = delete;

 private:
  SerialPort& port_;
};

class Session {
 public:
  Session(SerialPort& port, const DownloadRequest& request, const HexImage& image, const DownloadProgress& progress,
          const CancelToken* cancel)
      : port_(port), req_(request), image_(image), progress_(progress), cancel_(cancel),
        random_(std::random_device{}()) {}

  bool Cancelled() const { return IsCancelled(cancel_); }

  void Progress(int percent) const {
    if (progress_) progress_(percent);
  }

  // One packet out, and wait until it has left the port: the boot loader's
  // pauses are counted from the end of a packet, not from its queueing.
  bool Send(const std::vector<uint8_t>& packet) {
    TraceBytes("TX", packet);
    return port_.Write(packet.data(), packet.size()) && port_.Drain();
  }

  // Collects up to `count` reply bytes for at most `timeoutMs`, pausing
  // `pauseMs` between reads that leave the reply short.
  std::vector<uint8_t> Collect(size_t count, int timeoutMs, int pauseMs) {
    std::vector<uint8_t> reply;
    std::array<uint8_t, 16> scratch{};
    const int64_t deadline = TickMs() + timeoutMs;
    while (reply.size() < count) {
      const int64_t remaining = deadline - TickMs();
      if (remaining <= 0) break;
      const size_t want = std::min(count - reply.size(), scratch.size());
      const size_t got = port_.ReadFor(scratch.data(), want, static_cast<int>(remaining));
      reply.insert(reply.end(), scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(got));
      if (reply.size() >= count) break;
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
  void EnterBootLoader() { (void)WriteWord(port_, req_.address, kRegEnterBootLoader, kEnterBootLoaderValue); }

  template <size_t N>
  std::array<uint8_t, N> Filler() {
    std::uniform_int_distribution<int> byte(0, 255);
    std::array<uint8_t, N> out{};
    for (auto& b : out) b = static_cast<uint8_t>(byte(random_));
    return out;
  }

  const uint8_t* BlockBytes(size_t offset) const { return image_.bytes.data() + offset; }

  SerialPort& port_;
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
  if (static_cast<uint64_t>(image.blockCount) * info->blockSize > image.bytes.size()) return false;
  return !info->hasBlockChecksums || image.blockChecksums.size() >= image.blockCount;
}

char ParityLetter(int parityIndex) {
  switch (parityIndex) {
    case 1: return 'O';
    case 2: return 'E';
    default: return 'N';
  }
}

uint32_t SumBody(Session& s) {
  const DownloadRequest& req = s.req_;
  const std::array<uint8_t, kSumData> zeros{};
  bool ready = false;
  for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
    if (s.Cancelled()) return kDownloadCancelled;
    s.port_.SetLineFormat(req.link.baudRate, kOneStopBit);
    Delay(50);
    s.EnterBootLoader();
    s.EnterBootLoader();
    s.port_.SetLineFormat(req.bootBaud, kOneStopBit);
    Delay(200);
    if (!s.Send(BuildSumPacket(kBootHandshake, s.Filler<kSumData>()))) return kDownloadFailed;
    ready = Session::Accepted(s.Collect(kSumReplySize, 500, 0), kSumReplySize);
  }
  if (!ready) return kDownloadFailed;

  const uint32_t blocks = s.image_.blockCount;
  for (uint32_t b = 0; b < blocks; ++b) {
    if (req.family < 0 || req.family > 2) return kDownloadUnsupported;
    if (s.Cancelled()) return kDownloadCancelled;
    const size_t offset = static_cast<size_t>(b) * 128;
    const auto header = BuildSumPacket(kBootBlock, SumBlockHeader(req.family, b, s.image_.blockChecksums[b]));
    bool accepted = false;
    for (int attempt = 0; attempt < kAttempts && !accepted; ++attempt) {
      if (!s.Send(header)) continue;
      Delay(20);
      bool sent = true;
      for (size_t q = 0; q < 4 && sent; ++q) {
        sent = s.Send(BuildSumPacket(static_cast<uint8_t>(kBootBlock + 1 + q),
                                     std::span(s.BlockBytes(offset + q * kSumData), kSumData)));
        if (sent) Delay(20);
      }
      if (!sent) continue;
      Delay(20);
      for (int query = 0; query < kStatusQueries; ++query) {
        if (!s.Send(BuildSumPacket(kBootHandshake, s.Filler<kSumData>()))) continue;
        const auto reply = s.Collect(kSumReplySize, 50, 10);
        if (reply.size() < kSumReplySize) continue;
        accepted = reply[kReplyStatusOffset] == kReplyStatusOk;
        break;  // a complete reply decides the attempt
      }
    }
    if (!accepted) return kDownloadFailed;
    s.Progress(static_cast<int>(100ull * b / blocks));
  }

  for (int i = 0; i < 2; ++i) {
    if (!s.Send(BuildSumPacket(kBootEndDownload, zeros))) return kDownloadFailed;
  }
  Delay(500);
  return kDownloadComplete;
}

uint32_t CrcBody(Session& s) {
  const DownloadRequest& req = s.req_;
  bool ready = false;
  for (int attempt = 0; attempt < kAttempts && !ready; ++attempt) {
    if (s.Cancelled()) return kDownloadCancelled;
    s.port_.SetLineFormat(req.link.baudRate, kOneStopBit);
    s.port_.SetParity(ParityLetter(req.link.parityIndex));
    Delay(50);
    for (int i = 0; i < 2; ++i) {
      s.EnterBootLoader();
      Delay(10);
    }
    s.port_.SetLineFormat(req.bootBaud, kOneStopBit);
    Delay(200);
    s.port_.SetParity('N');
    if (!s.Send(BuildCrcPacket(kBootHandshake, s.Filler<1>()))) return kDownloadFailed;
    // Nine bytes of any content mean the boot loader is listening.
    ready = s.Collect(kCrcReplySize, 500, 0).size() == kCrcReplySize;
  }
  if (!ready) return kDownloadFailed;
  Delay(100);

  const uint32_t blocks = s.image_.blockCount;
  for (uint32_t b = 0; b < blocks; ++b) {
    if (s.Cancelled()) return kDownloadCancelled;
    const uint8_t bhi = static_cast<uint8_t>((b >> 8) & 0xFF);
    const uint8_t blo = static_cast<uint8_t>(b & 0xFF);
    bool accepted = false;
    for (int attempt = 0; attempt < kAttempts && !accepted; ++attempt) {
      // The outcome of the block sends is not checked: the answer decides.
      if (req.family == 3) {
        for (size_t q = 0; q < 4; ++q) {
          std::vector<uint8_t> data = {bhi, blo};
          const uint8_t* bytes = s.BlockBytes(static_cast<size_t>(b) * 1024 + q * 256);
          data.insert(data.end(), bytes, bytes + 256);
          Delay(100);
          (void)s.Send(BuildCrcPacket(static_cast<uint8_t>(kBootBlock + q), data));
        }
      } else if (req.family == 4 || req.family == 5) {
        std::vector<uint8_t> data = {bhi, blo};
        const uint8_t* bytes = s.BlockBytes(static_cast<size_t>(b) * 128);
        data.insert(data.end(), bytes, bytes + 128);
        (void)s.Send(BuildCrcPacket(kBootBlock, data));
      } else {
        return kDownloadUnsupported;
      }
      accepted = Session::Accepted(s.Collect(kCrcReplySize, 1000, 10), kCrcReplySize);
    }
    if (!accepted) return kDownloadFailed;
    s.Progress(static_cast<int>(100ull * b / blocks));
  }

  const std::array<uint8_t, kSumData> zeros{};
  for (int i = 0; i < 2; ++i) {
    Delay(100);
    if (!s.Send(BuildCrcPacket(kBootEndDownload, zeros))) return kDownloadFailed;
  }
  Delay(500);
  return kDownloadComplete;
}

uint32_t Run(SerialPort& port, const DownloadRequest& req, const HexImage& image, const DownloadProgress& progress,
             const CancelToken* cancel, uint32_t (*body)(Session&)) {
  PortBusyRelease release;  // the last act on every path
  Session session(port, req, image, progress, cancel);
  session.Progress(0);
  if (!ImageHoldsBlocks(req, image)) return kDownloadFailed;
  if (!port.Open(req.link.portName, req.link.baudRate, req.link.StopBitsCode())) return kDownloadPortError;
  PortCloser closer(port);
  const uint32_t result = body(session);
  if (result == kDownloadComplete) session.Progress(100);
  return result;
}

}  // namespace

uint32_t SumBootDownload(SerialPort& port, const DownloadRequest& req, const HexImage& image,
                         const DownloadProgress& progress, const CancelToken* cancel) {
  return Run(port, req, image, progress, cancel, SumBody);
}

uint32_t SumBootDownload(const DownloadRequest& req, const HexImage& image, const DownloadProgress& progress,
                         const CancelToken* cancel) {
  SerialPort port;
  return SumBootDownload(port, req, image, progress, cancel);
}

uint32_t CrcBootDownload(SerialPort& port, const DownloadRequest& req, const HexImage& image,
                         const DownloadProgress& progress, const CancelToken* cancel) {
  return Run(port, req, image, progress, cancel, CrcBody);
}

uint32_t CrcBootDownload(const DownloadRequest& req, const HexImage& image, const DownloadProgress& progress,
                         const CancelToken* cancel) {
  SerialPort port;
  return CrcBootDownload(port, req, image, progress, cancel);
}

uint32_t BootDownload(const DownloadRequest& req, const HexImage& image, const DownloadProgress& progress,
                      const CancelToken* cancel) {
  const ChipFamilyInfo* info = FindChipFamily(req.family);
  if (!info) {
    ReleasePort();
    return kDownloadUnsupported;
  }
  return info->protocol == BootProtocol::kSumChecked ? SumBootDownload(req, image, progress, cancel)
                                                     : CrcBootDownload(req, image, progress, cancel);
}

}  // namespace mt
