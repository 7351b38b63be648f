/*
 * Runs the broker connection on its own thread as a small state machine. In Idle it waits out the
 * backoff; in Attempting it waits, within the connect timeout, for the client to report connected;
 * in Up it drains messages. The polling loop's calls touch only the mutex-guarded queue, pack
 * table and status, and wake the thread through the condition variable, while the phase, backoff,
 * timers and priority deque are used by the thread alone. Each send takes the priority deque of
 * discovery and availability messages before any queued state. Stop sets the flag, Run leaves its
 * loop, and Finish says goodbye within the grace period.
 */
#include "core/mqtt/mqtt_publisher.h"

#include <vector>

namespace mt {
namespace {

// Availability goes with QoS 1 and the retain flag, so a subscriber arriving later still gets the
// last online or offline word.
MqttMessage Availability(const std::string& topic, bool online) {
  return {topic, online ? kPayloadOnline : kPayloadOffline, 1, true};
}

}  // namespace

MqttPublisher::MqttPublisher(std::unique_ptr<MqttClient> client, PublisherSettings settings)
    : client_(std::move(client)),
      settings_(std::move(settings)),
      queue_(settings_.queueLimit),
      backoff_(settings_.firstRetry, settings_.retryLimit) {}

// With a zero grace, Finish's loop ends at once, so destruction only disconnects and never waits
// on the broker.
MqttPublisher::~MqttPublisher() { Stop(std::chrono::milliseconds(0)); }

void MqttPublisher::Start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] { Run(); });
}

void MqttPublisher::Stop(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(mutex_);
    // A Stop after the thread was joined does nothing; before Start it still sets the flag, so a
    // later Start makes Run leave at once.
    if (stopRequested_ && !thread_.joinable()) return;
    stopRequested_ = true;
    grace_ = grace;
  }
  // The notify makes WaitFor's predicate see the flag, so a sleeping round ends early.
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MqttPublisher::Run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // The flag is checked once per round; a round sleeps or services for at most 50 ms.
      if (stopRequested_) break;
    }
    Step(Clock::now(), 50);
  }
  std::chrono::milliseconds grace;
  {
    std::lock_guard lock(mutex_);
    // grace_ is written by Stop on another thread, hence the lock; the deadline counts from the
    // moment the loop ended.
    grace = grace_;
  }
  Finish(Clock::now() + grace);
}

void MqttPublisher::PublishReading(const PackDevice& device, const PackReading& reading, const std::string& time) {
  // States go with QoS 0 and no retain; the JSON is built before taking the lock.
  MqttMessage state{settings_.layout.StateTopic(device.id), StateJson(reading, time), 0, false};
  std::string shape = settings_.discovery ? DiscoveryShape(device, reading) : std::string();
  {
    std::lock_guard lock(mutex_);
    Pack& pack = packs_[device.id];
    // A pack is announced again when its discovery shape changes, or on its first reading, since a
    // new Pack has an empty device id; with discovery off the shape stays empty, so only the first
    // reading stores the device.
    if (pack.shape != shape || pack.device.id.empty()) {
      pack.shape = std::move(shape);
      pack.device = device;
      pack.reading = reading;
      pack.discoveryDue = settings_.discovery;
    }
    // Availability is queued only on a change, so steady readings do not repeat it.
    if (!pack.online) {
      pack.online = true;
      pack.availabilityDue = true;
    }
    // Push may drop the oldest state when full; the status copies both counts while the lock is
    // still held.
    queue_.Push(std::move(state));
    status_.queued = queue_.Size();
    status_.dropped = queue_.Dropped();
  }
  wake_.notify_all();
}

void MqttPublisher::MarkUnavailable(const std::string& packId) {
  {
    std::lock_guard lock(mutex_);
    auto it = packs_.find(packId);
    // Unknown packs and packs already offline are left alone, so a pack never seen online gets no
    // offline notice.
    if (it == packs_.end() || !it->second.online) return;
    it->second.online = false;
    it->second.availabilityDue = true;
  }
  wake_.notify_all();
}

PublisherStatus MqttPublisher::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void MqttPublisher::BeginAttempt(Clock::time_point now) {
  attemptStarted_ = now;
  // kOk only moves to Attempting; Step then waits for the client's State to report connected,
  // timing from attemptStarted_.
  if (client_->Connect() == MqttStatus::kOk) {
    phase_ = Phase::kAttempting;
  } else {
    Failed(now);
  }
}

void MqttPublisher::Failed(Clock::time_point now) {
  // Step resets the backoff after a successful connection; phase and timer change without the
  // lock, being the thread's own.
  const auto wait = backoff_.Next();
  nextAttempt_ = now + wait;
  phase_ = Phase::kIdle;
  std::lock_guard lock(mutex_);
  status_.state = MqttState::kDisconnected;
  status_.retryIn = wait;
  status_.lastError = client_->LastError();
}

// Turns the packs' due discovery and availability into messages, built
// outside the lock so the polling loop never waits for them.
void MqttPublisher::CollectDue() {
  // One snapshot per due pack: the reading is copied only when discovery is due, and online stays
  // empty unless availability is due.
  struct Due {
    PackDevice device;
    PackReading reading;
    bool discovery;
    std::optional<bool> online;
  };
  std::vector<Due> due;
  {
    std::lock_guard lock(mutex_);
    for (auto& [id, pack] : packs_) {
      if (!pack.discoveryDue && !pack.availabilityDue) continue;
      Due d{pack.device, {}, pack.discoveryDue, std::nullopt};
      if (pack.discoveryDue) d.reading = pack.reading;
      if (pack.availabilityDue) d.online = pack.online;
      // Flags are cleared under the same lock, so a reading arriving meanwhile sets them again and
      // is picked up next round.
      pack.discoveryDue = pack.availabilityDue = false;
      due.push_back(std::move(d));
    }
  }
  for (const Due& d : due) {
    if (d.discovery) {
      for (auto& m : DiscoveryMessages(settings_.layout, d.device, d.reading, settings_.lang)) {
        priority_.push_back(std::move(m));
      }
    }
    if (d.online) priority_.push_back(Availability(settings_.layout.AvailabilityTopic(d.device.id), *d.online));
  }
}

// Sends while the client holds fewer than `limit` unsent messages, priority first, then queued
// states; on the first failed Publish the message goes back to the front of where it came from and
// false is returned.
bool MqttPublisher::SendWaiting(size_t limit) {
  CollectDue();
  while (client_->Unsent() < limit) {
    std::optional<MqttMessage> next;
    bool isState = false;
    if (!priority_.empty()) {
      next = std::move(priority_.front());
      priority_.pop_front();
    } else {
      std::lock_guard lock(mutex_);
      next = queue_.Pop();
      // Only messages from the queue count as published and go back to the queue on failure.
      isState = next.has_value();
      status_.queued = queue_.Size();
    }
    if (!next) break;
    if (client_->Publish(*next) != MqttStatus::kOk) {
      if (isState) {
        std::lock_guard lock(mutex_);
        // If the queue filled meanwhile, PushFront counts this message as dropped instead.
        queue_.PushFront(std::move(*next));
        status_.queued = queue_.Size();
        status_.dropped = queue_.Dropped();
      } else {
        priority_.push_front(std::move(*next));
      }
      return false;
    }
    if (isState) {
      std::lock_guard lock(mutex_);
      ++status_.published;
    }
  }
  return true;
}

void MqttPublisher::WaitFor(std::chrono::milliseconds wait) {
  if (wait.count() <= 0) return;
  std::unique_lock lock(mutex_);
  // The predicate looks only at stopRequested_, so a new reading's notify does not end this sleep.
  wake_.wait_for(lock, wait, [this] { return stopRequested_; });
}

void MqttPublisher::Step(Clock::time_point now, int serviceTimeoutMs) {
  if (phase_ == Phase::kIdle) {
    if (now < nextAttempt_) {
      const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextAttempt_ - now);
      // Capped at serviceTimeoutMs so Run can check the stop flag between rounds.
      WaitFor(std::min(wait, std::chrono::milliseconds(serviceTimeoutMs)));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      status_.state = MqttState::kConnecting;
      status_.retryIn = std::chrono::milliseconds(0);
    }
    BeginAttempt(now);
    // Connect failed at once; Failed has already set the next attempt.
    if (phase_ == Phase::kIdle) return;
  }
  // Example: with the default 10000 ms timeout, an attempt started at t=0 and still pending at
  // t=10001 ms is dropped and the backoff runs.
  if (phase_ == Phase::kAttempting && now - attemptStarted_ > settings_.connectTimeout) {
    client_->Disconnect();
    Failed(now);
    return;
  }
  if (phase_ == Phase::kUp) SendWaiting(settings_.inFlightLimit);
  (void)client_->Service(serviceTimeoutMs);

  const MqttState state = client_->State();
  if (phase_ == Phase::kAttempting && state == MqttState::kConnected) {
    // Every (re)connection announces this tool, every pack and its
    // availability again: the broker may have lost them while it was away.
    phase_ = Phase::kUp;
    backoff_.Reset();
    // Leftovers are discarded because every pack is marked due again and CollectDue rebuilds them;
    // the client's own availability goes first.
    priority_.clear();
    priority_.push_back(Availability(settings_.layout.ClientAvailabilityTopic(), true));
    {
      std::lock_guard lock(mutex_);
      for (auto& [id, pack] : packs_) {
        pack.discoveryDue = settings_.discovery;
        pack.availabilityDue = true;
      }
      status_.state = MqttState::kConnected;
      status_.lastError.clear();
      ++status_.connections;
    }
    SendWaiting(settings_.inFlightLimit);
  } else if (phase_ == Phase::kAttempting && state == MqttState::kDisconnected) {
    Failed(now);
  } else if (phase_ == Phase::kUp && state != MqttState::kConnected) {
    Failed(now);
  }
}

// Drives the connection on the caller's thread until the deadline: finishes an attempt in
// progress, hands over everything waiting without an in-flight limit, then queues the offline
// notices, and ends once the client has nothing unsent.
void MqttPublisher::Finish(Clock::time_point deadline) {
  bool goodbyeQueued = false;
  while (Clock::now() < deadline) {
    if (phase_ == Phase::kIdle) break;  // the broker is away: nothing can be said
    if (phase_ == Phase::kAttempting) {
      Step(Clock::now(), 20);
      continue;
    }
    if (!SendWaiting(SIZE_MAX)) {
      Failed(Clock::now());
      break;
    }
    size_t waiting = 0;
    {
      std::lock_guard lock(mutex_);
      waiting = queue_.Size();
    }
    // The goodbye waits until all states are handed over, so offline notices come last; marking
    // packs offline keeps MarkUnavailable from repeating them.
    if (!goodbyeQueued && priority_.empty() && waiting == 0) {
      std::lock_guard lock(mutex_);
      for (auto& [id, pack] : packs_) {
        if (pack.online) priority_.push_back(Availability(settings_.layout.AvailabilityTopic(id), false));
        pack.online = false;
      }
      priority_.push_back(Availability(settings_.layout.ClientAvailabilityTopic(), false));
      goodbyeQueued = true;
      continue;
    }
    if (goodbyeQueued && priority_.empty() && client_->Unsent() == 0) break;
    (void)client_->Service(20);
    if (client_->State() != MqttState::kConnected) {
      Failed(Clock::now());
      break;
    }
  }
  // After Failed the phase is already Idle, so no Disconnect is made then.
  if (phase_ != Phase::kIdle) client_->Disconnect();
  phase_ = Phase::kIdle;
  std::lock_guard lock(mutex_);
  status_.state = MqttState::kDisconnected;
}

}  // namespace mt
