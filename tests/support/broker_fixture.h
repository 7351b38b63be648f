#pragma once
// Test support: Debian's mosquitto broker on a free loopback port with a
// generated config, started with a readiness check and stopped by its
// process id; and a subscriber on a real MQTT client that records what
// arrives.
#include <chrono>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/sim_fixture.h"

struct mosquitto;
struct mosquitto_message;

namespace mt::test {

// The broker program, or "" when it is not installed.
std::string MosquittoPath();

class Broker {
 public:
  struct Options {
    std::string user;      // with a user: a password file, no anonymous clients
    std::string password;
  };
  Broker();
  ~Broker();
  // Starts on a free port (again on the same port after Stop); false with
  // the reason in Error() when it does not accept connections in time.
  bool Start(const Options& options = {});
  // Stops the broker by its process id and waits for it.
  void Stop();
  int Port() const { return port_; }
  std::string Url(const std::string& user = {}) const;
  const std::string& Error() const { return error_; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string error_;
};

struct ReceivedMessage {
  std::string topic;
  std::string payload;
  bool retained = false;
};

class Subscriber {
 public:
  // Subscribes to `filter` on the broker at `port` (anonymous unless a
  // user is given); resubscribes after the broker comes back.
  Subscriber(int port, const std::string& filter, const std::string& user = {}, const std::string& password = {});
  ~Subscriber();
  bool WaitConnected(std::chrono::milliseconds limit);
  // Waits until `count` messages on `topic` ("" any) arrived; false on time-out.
  bool WaitFor(const std::string& topic, size_t count, std::chrono::milliseconds limit);
  // Waits until a message on `topic` with `payload` arrived.
  bool WaitForPayload(const std::string& topic, const std::string& payload, std::chrono::milliseconds limit);
  std::vector<ReceivedMessage> Messages() const;
  std::vector<ReceivedMessage> On(const std::string& topic) const;

 private:
  static void OnConnect(struct mosquitto*, void* self, int rc);
  static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);
  struct mosquitto* mosq_ = nullptr;
  std::string filter_;
  mutable std::mutex mutex_;
  std::vector<ReceivedMessage> messages_;
  bool connected_ = false;
};

}  // namespace mt::test
