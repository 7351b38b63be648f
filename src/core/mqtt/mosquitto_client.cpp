/*
 * Wraps one libmosquitto handle behind MqttClient with no network thread, so traffic moves only
 * inside Connect, Publish, Service and Disconnect on the caller's thread. Library callbacks fire
 * from within those calls and update the connection state, the last error and the set of message
 * ids that Unsent counts. Init must succeed before any other call, which MakeMosquittoClient
 * ensures by returning nullptr otherwise.
 */
#include "core/mqtt/mosquitto_client.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

namespace mt {
namespace {

// mosquitto_lib_init runs once per process however many clients are made.
void InitLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

class MosquittoClient final : public MqttClient {
 public:
  explicit MosquittoClient(MqttConnectSettings settings) : settings_(std::move(settings)) {}
  ~MosquittoClient() override {
    if (mosq_) mosquitto_destroy(mosq_);
  }

  bool Init(std::string& error) {
    InitLibrary();
    // A clean session, with `this` as user data so the static callbacks find the object; it must
    // stay at this address for the handle's life, which the heap allocation in MakeMosquittoClient
    // gives.
    mosq_ = mosquitto_new(settings_.clientId.c_str(), true, this);
    if (!mosq_) {
      error = std::strerror(errno);
      return false;
    }
    mosquitto_int_option(mosq_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    // The publisher bounds what it hands over; the library's own limit on
    // unacknowledged messages would hold QoS 1 messages back and let later
    // QoS 0 states overtake them.
    mosquitto_int_option(mosq_, MOSQ_OPT_SEND_MAXIMUM, 1000);
    mosquitto_connect_callback_set(mosq_, &OnConnect);
    mosquitto_disconnect_callback_set(mosq_, &OnDisconnect);
    mosquitto_publish_callback_set(mosq_, &OnPublish);
    int rc = MOSQ_ERR_SUCCESS;
    if (!settings_.user.empty()) {
      // A user without a password sends a null password, so the broker gets the user name alone.
      rc = mosquitto_username_pw_set(mosq_, settings_.user.c_str(),
                                     settings_.password.empty() ? nullptr : settings_.password.c_str());
    }
    if (rc == MOSQ_ERR_SUCCESS && !settings_.willTopic.empty()) {
      // The will goes out at QoS 1 and retained.
      rc = mosquitto_will_set(mosq_, settings_.willTopic.c_str(), static_cast<int>(settings_.willPayload.size()),
                              settings_.willPayload.data(), 1, true);
    }
    if (rc == MOSQ_ERR_SUCCESS && settings_.tls) {
      if (settings_.caFile.empty()) {
        // Without a CA file the operating system's certificate store checks the broker; with one,
        // only that file.
        rc = mosquitto_int_option(mosq_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      } else {
        rc = mosquitto_tls_set(mosq_, settings_.caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
      }
    }
    if (rc != MOSQ_ERR_SUCCESS) {
      error = mosquitto_strerror(rc);
      return false;
    }
    return true;
  }

  MqttStatus Connect() override {
    // Ids from an earlier connection will never be confirmed on a new one, so the count starts
    // empty.
    unsent_.clear();
    const int rc = everConnected_ ? mosquitto_reconnect_async(mosq_)
                                  : mosquitto_connect_async(mosq_, settings_.host.c_str(), settings_.port,
                                                            settings_.keepAliveSeconds);
    // After the first call the library holds host and port; later attempts reconnect.
    everConnected_ = true;
    if (rc != MOSQ_ERR_SUCCESS) return Fail(rc);
    // Only OnConnect, run inside a later Service, moves the state on to connected, or back to
    // disconnected on a refusal.
    state_ = MqttState::kConnecting;
    return MqttStatus::kOk;
  }

  MqttStatus Publish(const MqttMessage& m) override {
    if (state_ != MqttState::kConnected) return MqttStatus::kNoConnection;
    int mid = 0;
    // Without a library thread, mosquitto_publish may write a QoS 0 message
    // at once and report it sent before it returns the message id.
    publishing_ = true;
    sentDuringPublish_.clear();
    const int rc = mosquitto_publish(mosq_, &mid, m.topic.c_str(), static_cast<int>(m.payload.size()),
                                     m.payload.data(), m.qos, m.retain);
    publishing_ = false;
    if (rc != MOSQ_ERR_SUCCESS) return Fail(rc);
    // A QoS 0 message written at once fires OnPublish with its id inside the call; that id is in
    // sentDuringPublish_ and is not added, while a QoS 1 message awaits its acknowledgement and
    // stays counted.
    if (sentDuringPublish_.count(mid) == 0) unsent_.insert(mid);
    return MqttStatus::kOk;
  }

  MqttStatus Service(int timeoutMs) override {
    if (state_ == MqttState::kDisconnected) return MqttStatus::kNoConnection;
    // Callbacks fire from within this call; any error drops the client to disconnected through
    // Fail.
    const int rc = mosquitto_loop(mosq_, timeoutMs, 1);
    if (rc != MOSQ_ERR_SUCCESS) return Fail(rc);
    return MqttStatus::kOk;
  }

  MqttState State() const override { return state_; }
  size_t Unsent() const override { return unsent_.size(); }

  void Disconnect() override {
    if (state_ != MqttState::kDisconnected) {
      mosquitto_disconnect(mosq_);
      // One more turn writes the DISCONNECT packet out.
      (void)mosquitto_loop(mosq_, 50, 1);
    }
    // State and count are reset even when already disconnected.
    state_ = MqttState::kDisconnected;
    unsent_.clear();
  }

  std::string LastError() const override { return lastError_; }

 private:
  MqttStatus Fail(int rc) {
    // errno text for a system error; a refusal prefers the broker's CONNACK reason; a lost
    // connection keeps an earlier reason set by a callback instead of a generic one.
    if (rc == MOSQ_ERR_ERRNO) {
      lastError_ = std::strerror(errno);
    } else if (rc == MOSQ_ERR_CONN_REFUSED && refusedCode_ != 0) {
      lastError_ = mosquitto_connack_string(refusedCode_);
    } else if (rc != MOSQ_ERR_NO_CONN || lastError_.empty()) {
      lastError_ = mosquitto_strerror(rc);
    }
    state_ = MqttState::kDisconnected;
    unsent_.clear();
    // Refusal and authentication failures map to kRefused, an absent or lost connection to
    // kNoConnection, everything else to kError.
    if (rc == MOSQ_ERR_CONN_REFUSED || rc == MOSQ_ERR_AUTH) return MqttStatus::kRefused;
    if (rc == MOSQ_ERR_NO_CONN || rc == MOSQ_ERR_CONN_LOST) return MqttStatus::kNoConnection;
    return MqttStatus::kError;
  }

  static void OnConnect(struct mosquitto*, void* self, int code) {
    auto* c = static_cast<MosquittoClient*>(self);
    // Code 0 means accepted; refusedCode_ is cleared so later failures are not reported as
    // refusals.
    if (code == 0) {
      c->state_ = MqttState::kConnected;
      c->refusedCode_ = 0;
    } else {
      // The broker refused (bad user name or password, not authorised):
      // the library closes the connection; the reason goes to the status line.
      c->refusedCode_ = code;
      c->lastError_ = mosquitto_connack_string(code);
      c->state_ = MqttState::kDisconnected;
    }
  }
  static void OnDisconnect(struct mosquitto*, void* self, int code) {
    auto* c = static_cast<MosquittoClient*>(self);
    // A non-zero code is an unexpected drop; after a refusal the broker's reason stays in
    // lastError_ instead of "connection lost".
    if (code != 0 && c->refusedCode_ == 0) c->lastError_ = mosquitto_strerror(MOSQ_ERR_CONN_LOST);
    c->state_ = MqttState::kDisconnected;
    c->unsent_.clear();
  }
  static void OnPublish(struct mosquitto*, void* self, int mid) {
    auto* c = static_cast<MosquittoClient*>(self);
    // For QoS 0 the library calls this once the message is written, for QoS 1 once the broker
    // acknowledges it.
    if (c->publishing_) c->sentDuringPublish_.insert(mid);
    c->unsent_.erase(mid);
  }

  MqttConnectSettings settings_;
  struct mosquitto* mosq_ = nullptr;
  MqttState state_ = MqttState::kDisconnected;
  bool everConnected_ = false;
  int refusedCode_ = 0;
  std::set<int> unsent_;
  bool publishing_ = false;
  std::set<int> sentDuringPublish_;
  std::string lastError_;
};

}  // namespace

std::unique_ptr<MqttClient> MakeMosquittoClient(const MqttConnectSettings& settings, std::string& error) {
  auto client = std::make_unique<MosquittoClient>(settings);
  // On failure the client is dropped here, and its destructor frees any handle Init created.
  if (!client->Init(error)) return nullptr;
  return client;
}

}  // namespace mt
