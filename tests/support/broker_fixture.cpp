/*
 * Runs a private MQTT broker process and an MQTT subscriber for tests. Broker::Start finds the
 * mosquitto program, writes a config for a free loopback port into the fixture's folder, forks and
 * execs the broker, and polls until that port accepts TCP connections, trying a fresh port up to
 * three times. Stop sends SIGTERM and reaps the child, and the destructor calls it. Subscriber
 * connects through the mosquitto library's own network thread, subscribes on every connect and
 * stores each message under a mutex. Its Wait methods poll copies of those messages from the
 * test's thread.
 */
#include "support/broker_fixture.h"

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace mt::test {
namespace {

using namespace std::chrono_literals;

// Binds to port 0 so the kernel picks a free loopback port and reads it back; returns 0 if bind or
// getsockname fails. The socket is closed before returning, so another process can still take the
// port before the broker binds it.
int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  close(fd);
  return port;
}

// True only when a TCP connect to that loopback port succeeds, meaning something is listening
// there.
bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

}  // namespace

// A program on PATH, or in /usr/sbin and /usr/bin: Debian installs the
// broker in /usr/sbin, often outside a user's PATH.
std::string FindProgram(const std::string& name) {
  // PATH entries are tried first in their order, then the two fixed folders; empty entries are
  // skipped and the first executable match wins, with an empty string when none is found.
  std::vector<std::string> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::stringstream in(path);
    for (std::string dir; std::getline(in, dir, ':');) dirs.push_back(dir);
  }
  dirs.push_back("/usr/sbin");
  dirs.push_back("/usr/bin");
  for (const auto& dir : dirs) {
    if (!dir.empty() && Executable(dir + "/" + name)) return dir + "/" + name;
  }
  return {};
}

std::string MosquittoPath() { return FindProgram("mosquitto"); }

Broker::Broker() = default;
Broker::~Broker() { Stop(); }

std::string Broker::Url(const std::string& user) const {
  return "mqtt://" + (user.empty() ? std::string() : user + "@") + "127.0.0.1:" + std::to_string(port_);
}

bool Broker::Start(const Options& options) {
  const std::string program = MosquittoPath();
  if (program.empty()) {
    error_ = "the mosquitto broker is not installed";
    return false;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    // The first attempt keeps a port already set; each retry takes a new one, since the broker
    // could not use the last.
    if (port_ == 0 || attempt > 0) port_ = FreeLoopbackPort();
    {
      // The config is written in its own scope so the file is flushed and closed before the broker
      // reads it.
      std::ofstream config(dir_.File("mosquitto.conf"));
      config << "listener " << port_ << " 127.0.0.1\n" << "persistence false\n";
      // Started as root, the broker would become the "mosquitto" user and
      // lose the test's private folder: it stays the user that runs the test.
      if (const passwd* me = getpwuid(getuid())) config << "user " << me->pw_name << "\n";
      if (options.user.empty()) {
        config << "allow_anonymous true\n";
      } else {
        config << "allow_anonymous false\npassword_file " << dir_.File("passwords") << "\n";
      }
    }
    if (!options.user.empty()) {
      // The -c option creates the password file anew; a failure here ends Start without retrying.
      const auto r = RunProcess({FindProgram("mosquitto_passwd"), "-b", "-c", dir_.File("passwords"), options.user, options.password});
      if (r.exitCode != 0) {
        error_ = "mosquitto_passwd failed: " + r.err;
        return false;
      }
    }
    const std::string config = dir_.File("mosquitto.conf");
    const std::string log = dir_.File("broker.log");
    const pid_t pid = fork();
    if (pid == 0) {
      // In the child, stderr goes to broker.log in append mode, so output from every attempt is
      // kept for the final error text.
      FILE* out = std::freopen(log.c_str(), "a", stderr);
      (void)out;
      execl(program.c_str(), program.c_str(), "-c", config.c_str(), static_cast<char*>(nullptr));
      // Reached only if execl fails.
      _exit(127);
    }
    pid_ = pid;
    // Each attempt polls for up to five seconds, every 20 ms, for either the child's exit or an
    // accepting port.
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;  // ended: most likely the port was taken meanwhile
      }
      if (Accepts(port_)) return true;
      std::this_thread::sleep_for(20ms);
    }
    // Kills a broker that is still running but never accepted; after the child's exit pid_ is
    // already -1 and Stop does nothing.
    Stop();
  }
  // After three failed attempts the whole log becomes part of error_.
  std::ifstream in(dir_.File("broker.log"));
  std::stringstream text;
  text << in.rdbuf();
  error_ = "the broker did not start: " + text.str();
  return false;
}

void Broker::Stop() {
  // The guard makes Stop safe to call repeatedly, as Start, the destructor and callers may all do.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

Subscriber::Subscriber(int port, const std::string& filter, const std::string& user, const std::string& password)
    : filter_(filter) {
  mosquitto_lib_init();
  // A clean session, with this as the userdata that the static callbacks cast back to their
  // Subscriber.
  mosq_ = mosquitto_new(nullptr, true, this);
  if (!user.empty()) mosquitto_username_pw_set(mosq_, user.c_str(), password.c_str());
  mosquitto_connect_callback_set(mosq_, &OnConnect);
  mosquitto_message_callback_set(mosq_, &OnMessage);
  // A lost connection is retried every second.
  mosquitto_reconnect_delay_set(mosq_, 1, 1, false);
  // The connect finishes on the library's thread started by mosquitto_loop_start, where both
  // callbacks then run; that is why the shared fields take mutex_.
  mosquitto_connect_async(mosq_, "127.0.0.1", port, 30);
  mosquitto_loop_start(mosq_);
}

Subscriber::~Subscriber() {
  mosquitto_disconnect(mosq_);
  mosquitto_loop_stop(mosq_, false);
  mosquitto_destroy(mosq_);
}

void Subscriber::OnConnect(struct mosquitto* mosq, void* self, int rc) {
  auto* s = static_cast<Subscriber*>(self);
  // A refused connect leaves connected_ false, so WaitConnected reports failure.
  if (rc != 0) return;
  // Subscribing here, at QoS 1, means every reconnect subscribes again.
  mosquitto_subscribe(mosq, nullptr, s->filter_.c_str(), 1);
  std::lock_guard lock(s->mutex_);
  s->connected_ = true;
}

void Subscriber::OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* m) {
  auto* s = static_cast<Subscriber*>(self);
  std::lock_guard lock(s->mutex_);
  // The payload is copied by its length, so binary payloads and payloads without a trailing NUL
  // are kept whole.
  s->messages_.push_back(
      {m->topic, std::string(static_cast<const char*>(m->payload), static_cast<size_t>(m->payloadlen)), m->retain});
}

bool Subscriber::WaitConnected(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard lock(mutex_);
      // Connected, and the subscription has had time to reach the broker.
      if (connected_) break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // This pause happens even after a timeout, so WaitConnected can take up to limit plus 100 ms.
  std::this_thread::sleep_for(100ms);
  std::lock_guard lock(mutex_);
  return connected_;
}

bool Subscriber::WaitFor(const std::string& topic, size_t count, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // An empty topic counts all messages; a count of 0 returns true at once.
    if ((topic.empty() ? Messages().size() : On(topic).size()) >= count) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

bool Subscriber::WaitForPayload(const std::string& topic, const std::string& payload, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const auto& m : On(topic)) {
      if (m.payload == payload) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(10ms);
  }
}

std::vector<ReceivedMessage> Subscriber::Messages() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers can read it while the network thread keeps
  // appending.
  return messages_;
}

std::vector<ReceivedMessage> Subscriber::On(const std::string& topic) const {
  std::vector<ReceivedMessage> out;
  // Filters a copy, so mutex_ is not held during the loop.
  for (auto& m : Messages()) {
    if (m.topic == topic) out.push_back(m);
  }
  return out;
}

}  // namespace mt::test
