/*
 * Runs the simulator's line over TCP. OpenLine resolves the host, binds a nonblocking listener
 * (port 0 gets a free port, read back into port_) and opens an eventfd whose only job is to wake
 * the loop for a stop. Receive polls the eventfd, the listener and the current client together,
 * then either reads request bytes or accepts a connection, keeping at most one client and counting
 * the others as refused. Send paces the bytes out when a byte time is given. CloseClient and
 * DropLine swap client_ to -1 before closing it, so the answering thread and the stopping thread
 * do not close the same descriptor twice.
 */
#include "sim/tcp_simulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace mt::sim {

TcpSimulator::~TcpSimulator() { Stop(); }

std::string TcpSimulator::PortText() const {
  const bool v6 = host_.find(':') != std::string::npos;
  return "tcp://" + (v6 ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

bool TcpSimulator::OpenLine(std::string* error) {
  // Each failure closes whatever was opened so far; CloseLine skips descriptors still at -1.
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    CloseLine();
    return false;
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port_);
  const int gai = ::getaddrinfo(host_.c_str(), service.c_str(), &hints, &found);
  if (gai != 0 || !found) return fail("cannot listen on " + host_ + ": " + ::gai_strerror(gai));
  listen_ = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, found->ai_protocol);
  const int on = 1;
  if (listen_ >= 0) ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const bool bound = listen_ >= 0 && ::bind(listen_, found->ai_addr, found->ai_addrlen) == 0 && ::listen(listen_, 4) == 0;
  ::freeaddrinfo(found);
  if (!bound) return fail("cannot listen on " + host_ + ":" + service + ": " + std::strerror(errno));
  sockaddr_storage local{};
  socklen_t length = sizeof local;
  // With port 0 the kernel picks the port, and reading it back here is what makes Port() and
  // PortText() name the real one.
  if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
    port_ = ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_ < 0) return fail(std::string("eventfd: ") + std::strerror(errno));
  return true;
}

long TcpSimulator::Receive(uint8_t* buffer, size_t max, int64_t& arrivedUs) {
  const int client = client_.load();
  pollfd p[3] = {{wake_, POLLIN, 0}, {listen_, POLLIN, 0}, {client, POLLIN, 0}};
  // Without a client only the eventfd and the listener are polled; the timeout of -1 waits until
  // one of them is ready.
  const int ready = ::poll(p, client >= 0 ? 3 : 2, -1);
  // A stop (Running false or the eventfd written) returns -1, which ends Run's loop.
  if (!Running() || (ready > 0 && (p[0].revents & POLLIN))) return -1;
  if (ready <= 0) return 0;
  // The client first: a job that closed its connection and opened the next
  // one at once has both its end and its new connection waiting here.
  if (client >= 0 && (p[2].revents & (POLLIN | POLLHUP | POLLERR))) {
    const ssize_t r = ::read(client, buffer, max);
    arrivedUs = SimNowUs();
    if (r > 0) return static_cast<long>(r);
    // A read of 0 means the tool closed its end; EAGAIN and EINTR only mean there is nothing to
    // read yet, so the client is kept.
    if (r == 0 || (errno != EAGAIN && errno != EINTR)) CloseClient();  // the tool closed its end
  }
  if (p[1].revents & POLLIN) {
    const int incoming = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (incoming >= 0) {
      const int current = client_.load();
      uint8_t peek = 0;
      // A peek that returns 0 finds a client whose end is already closed but not yet noticed;
      // freeing it lets the new connection take the line instead of being refused.
      if (current >= 0 && ::recv(current, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) CloseClient();
      if (client_.load() >= 0) {
        // One client at a time: the converter is taken.
        ++refused_;
        ::close(incoming);
      } else {
        // TCP_NODELAY keeps paced single bytes from being held back and merged by Nagle's
        // algorithm.
        const int on = 1;
        ::setsockopt(incoming, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        client_ = incoming;
      }
    }
  }
  // Accepting or dropping a connection yields no request bytes, so 0 tells Run to go round again.
  return 0;
}

bool TcpSimulator::Send(std::span<const uint8_t> bytes, int64_t firstDueUs, int64_t byteUs) {
  SleepUntil(firstDueUs);
  for (size_t i = 0; i < bytes.size() && Running();) {
    const int client = client_.load();
    if (client < 0) return false;
    // Paced sends go one byte at a time, each after its due time; unpaced ones hand the rest over
    // in one call, which may take only part of it.
    const size_t chunk = byteUs ? 1 : bytes.size() - i;
    if (byteUs) SleepUntil(firstDueUs + static_cast<int64_t>(i + 1) * byteUs);
    const ssize_t w = ::send(client, bytes.data() + i, chunk, MSG_NOSIGNAL);
    if (w > 0) {
      i += static_cast<size_t>(w);
    } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
      CloseClient();
      return false;
    } else {
      // The socket buffer is full: wait up to 10 ms for room, then retry from the same offset.
      pollfd p{client, POLLOUT, 0};
      ::poll(&p, 1, 10);
    }
  }
  return true;
}

void TcpSimulator::CloseClient() {
  const int client = client_.exchange(-1);
  if (client >= 0) ::close(client);
}

void TcpSimulator::DropLine() {
  // The converter closes the connection: the tool sees the stream end.
  const int client = client_.exchange(-1);
  if (client >= 0) {
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }
}

void TcpSimulator::WakeForStop() {
  // Writing 1 to the eventfd makes the poll in Receive return, so the thread sees the stop.
  if (wake_ >= 0) {
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
  }
}

void TcpSimulator::CloseLine() {
  CloseClient();
  if (listen_ >= 0) ::close(listen_);
  if (wake_ >= 0) ::close(wake_);
  listen_ = wake_ = -1;
}

}  // namespace mt::sim
