#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <string>

#include "platform/descriptor.h"

namespace movra {

// A non-blocking IPv4 socket for talking to `host`, or a closed descriptor after a log line. A TCP
// connect is under way on return; the socket turns writable when it ends. `peerOut`, which may be
// null, gets the resolved address. Resolving a name blocks.
Descriptor CreateSocket(const char* host, uint16_t port, bool tcp, sockaddr_in* peerOut);

// The same, bound to `localPort` on every local address.
Descriptor CreateBoundSocket(const char* host, uint16_t remotePort, uint16_t localPort, bool tcp,
                             sockaddr_in* peerOut);

// The socket's pending error, or -1 if it cannot be read.
int GetSocketError(int fd);
int GetLastSocketError();
int CloseSocket(int fd);

// The socket's own address in dotted form. False, with `address` unchanged, if it has none.
bool GetSocketAddress(int fd, std::string& address);

}  // namespace movra
