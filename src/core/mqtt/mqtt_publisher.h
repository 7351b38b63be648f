#pragma once
// Publishes what the polling loop reads, on a thread of its own, so a
// broker that is away or slow never delays a polling cycle: the loop hands
// over a reading and goes on. The thread connects (again after a failure,
// waiting longer each time), announces every pack to Home Assistant,
// keeps each pack's availability, and sends the queued states; the queue
// is bounded and drops (and counts) its oldest message when full.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/mqtt/backoff.h"
#include "core/mqtt/ha_discovery.h"
#include "core/mqtt/mqtt_client.h"
#include "core/mqtt/publish_queue.h"
#include "core/text/language.h"

namespace mt {

struct PublisherSettings {
  TopicLayout layout;
  Language lang = Language::kEnglish;                 // language of the entity names
  bool discovery = true;        // Home Assistant discovery on
  size_t queueLimit = 1000;     // state messages held while the broker is away
  size_t inFlightLimit = 64;    // messages handed to the connection and not yet out (the library allows 1000)
  std::chrono::milliseconds firstRetry{500};
  std::chrono::milliseconds retryLimit{30000};
  std::chrono::milliseconds connectTimeout{10000};
};

struct PublisherStatus {
  MqttState state = MqttState::kDisconnected;
  size_t queued = 0;          // states waiting
  uint64_t dropped = 0;       // states given up because the queue was full
  uint64_t published = 0;     // states handed to the broker connection
  uint64_t connections = 0;   // successful connections so far
  std::chrono::milliseconds retryIn{0};  // while away: time to the next attempt
  std::string lastError;      // why the last attempt failed or the connection ended
};

class MqttPublisher {
 public:
  using Clock = std::chrono::steady_clock;

  MqttPublisher(std::unique_ptr<MqttClient> client, PublisherSettings settings);
  ~MqttPublisher();
  MqttPublisher(const MqttPublisher&) = delete;
  MqttPublisher& operator=(const MqttPublisher&) = delete;

  // Starts the publishing thread.
  void Start();
  // Ends it: sends what is waiting, marks every pack and this tool offline,
  // disconnects; gives up after `grace` when the broker does not take them.
  void Stop(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

  // From the polling loop; these never wait on the broker.
  // A good reading: the state is queued; the pack is (again) online.
  void PublishReading(const PackDevice& device, const PackReading& reading, const std::string& time);
  // The pack stopped answering: it shows offline until its next reading.
  void MarkUnavailable(const std::string& packId);

  PublisherStatus Status() const;

  // The thread's work, public so tests drive it with a scripted client and
  // their own clock: one round at `now`, servicing the connection for at
  // most `serviceTimeoutMs` (with nothing to send or to wait for, it
  // sleeps up to `idleWaitMs` first, woken by new work); and the goodbye,
  // until `deadline`.
  void Step(Clock::time_point now, int serviceTimeoutMs, int idleWaitMs = 0);
  void Finish(Clock::time_point deadline);

 private:
  struct Pack {
    PackDevice device;
    PackReading reading;      // the reading that last changed the discovery shape
    std::string shape;
    bool online = false;
    bool discoveryDue = false;
    bool availabilityDue = false;
  };
  enum class Phase { kIdle, kAttempting, kUp };

  void Run();
  void BeginAttempt(Clock::time_point now);
  void Failed(Clock::time_point now);
  void CollectDue();
  bool SendWaiting(size_t limit);  // false when the connection went away
  void WaitFor(std::chrono::milliseconds wait, bool orWork = false);

  std::unique_ptr<MqttClient> client_;
  PublisherSettings settings_;

  // Shared with the polling loop.
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  PublishQueue queue_;
  std::map<std::string, Pack> packs_;
  PublisherStatus status_;
  bool stopRequested_ = false;
  bool work_ = false;  // something arrived since the thread last looked

  // The thread's own.
  Phase phase_ = Phase::kIdle;
  Backoff backoff_;
  Clock::time_point nextAttempt_{};
  Clock::time_point attemptStarted_{};
  std::deque<MqttMessage> priority_;  // availability and discovery, before any state
  std::thread thread_;
  std::chrono::milliseconds grace_{3000};
};

}  // namespace mt
