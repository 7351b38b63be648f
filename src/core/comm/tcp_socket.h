#pragma once
// The socket calls TcpTransport makes that differ between Linux and
// Windows, one file per system (tcp_transport_posix.cpp with POSIX sockets,
// tcp_transport_win32.cpp with winsock). The transport itself (how a
// connection is looked up, tried address by address within its limit,
// opened, written, read and dropped) is one piece of code over them
// (tcp_transport.cpp).
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#endif

#include "core/comm/open_error.h"
#include "core/comm/paced_read.h"
#include "core/comm/tcp_transport.h"

namespace mt::tcp {

using Socket = TcpTransport::Socket;
constexpr Socket kNoSocket = -1;

// Readies the system's sockets (winsock is started once per process);
// false when they cannot be used.
bool StartSockets();

// A failed name lookup (getaddrinfo's code): the system error behind it, or
// 0 when the host is simply unknown.
int LookupErrno(int code);

// Starts a non-blocking connect to one address and waits for it at most
// until `deadline` (TickMs). Returns the socket, or kNoSocket with `err` set
// to the system's error.
Socket ConnectOne(const addrinfo& address, int64_t deadline, int& err);

// What a failed connect's system error means to the technician.
OpenError ConnectError(int err);

// Closes the socket; false when the system reports a failure.
bool CloseSocket(Socket s);

// How a send ended.
enum class SendEnd { kSent, kTimedOut, kDropped };

// Sends all n bytes before `deadline` (TickMs). kTimedOut leaves the
// connection as it is; kDropped: the converter closed it or it failed.
SendEnd SendBefore(Socket s, const uint8_t* bytes, size_t n, int64_t deadline);

// Reads up to `max` bytes under the board link's read rule (PacedRead) until
// `deadline` at the most; `lost` when the converter closed the connection.
LineRead ReceiveBefore(Socket s, uint8_t* buffer, size_t max, int64_t deadline, uint32_t baud);

// Throws away whatever is waiting to be read; false when the connection
// ended (the converter closed it).
bool DropWaitingInput(Socket s);

}  // namespace mt::tcp
