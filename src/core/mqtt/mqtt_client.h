#pragma once
// The broker connection as the publisher sees it. One implementation talks
// to a real broker through libmosquitto (mosquitto_client.h); tests put a
// scripted one in its place. Every call is made from the publisher's own
// thread, never from the polling loop.
#include <cstddef>
#include <string>

#include "core/mqtt/mqtt_message.h"

namespace mt {

enum class [[nodiscard]] MqttStatus {
  kOk,
  kNoConnection,  // not connected (or the connection just went away)
  kRefused,       // the broker refused the connection (user name, password, client id)
  kError,         // anything else; LastError() says what
};

enum class MqttState { kDisconnected, kConnecting, kConnected };

struct MqttConnectSettings {
  std::string host;
  int port = 1883;
  bool tls = false;
  std::string caFile;    // mqtts: the CA to check the broker against; empty: the system's
  std::string user;
  std::string password;  // held only here; never printed
  std::string clientId;
  int keepAliveSeconds = 30;
  // The last will: the broker publishes it (retained) when the connection
  // drops without a clean goodbye.
  std::string willTopic;
  std::string willPayload;
};

class MqttClient {
 public:
  virtual ~MqttClient() = default;
  // Starts one connection attempt; the outcome shows in State() after Service().
  virtual MqttStatus Connect() = 0;
  // Hands one message to the connection (only while connected).
  virtual MqttStatus Publish(const MqttMessage& message) = 0;
  // Network I/O for at most `timeoutMs`: sends, receives, keeps alive.
  virtual MqttStatus Service(int timeoutMs) = 0;
  virtual MqttState State() const = 0;
  // Messages handed over and not yet written out (QoS 0) or acknowledged (QoS 1).
  virtual size_t Unsent() const = 0;
  // Closes the connection cleanly: the broker does not publish the last will.
  virtual void Disconnect() = 0;
  // The reason of the last failure, for the status line.
  virtual std::string LastError() const = 0;
};

}  // namespace mt
