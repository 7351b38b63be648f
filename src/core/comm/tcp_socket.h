#pragma once
// The socket calls TcpTransport makes that differ between Linux and
// Windows, one file per system (tcp_transport_posix.cpp with POSIX sockets,
// tcp_transport_win32.cpp with winsock). How a connection is looked up,
// tried address by address within its time limit, and opened is one piece
// of code over them (tcp_transport.cpp).
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <netinet/in.h>
#endif

#include "core/comm/open_error.h"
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

}  // namespace mt::tcp
