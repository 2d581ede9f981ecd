/*
 * Plays the server's end of a TCP connection on loopback with non-blocking sockets. Received()
 * does the reading: without a connection it first tries to accept a client, then it empties the
 * socket and updates `peerClosed`; the other questions about input go through it. After a
 * connection is closed its text stays readable until Accept() takes the next client and clears it.
 */
#include "support/scripted_server.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <system_error>
#include <utility>

namespace movra::test {
namespace {

constexpr int kSocketFlags = SOCK_NONBLOCK | SOCK_CLOEXEC;

// A TCP socket that may share its port with the listener; the system refuses connections to a
// port on which no socket listens.
Descriptor PortSharingSocket() {
  Descriptor shared(socket(AF_INET, SOCK_STREAM | kSocketFlags, 0));
  const int on = 1;
  if (setsockopt(shared.Get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0) {
    throw std::system_error(errno, std::generic_category(), "SO_REUSEPORT");
  }
  return shared;
}

}  // namespace

ScriptedServer::ScriptedServer() : listener(PortSharingSocket()) {
  sockaddr_in address{.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
  auto* generic = reinterpret_cast<sockaddr*>(&address);
  socklen_t size = sizeof address;
  // The address leaves the port at 0, so the system picks a free one, which getsockname() writes
  // back into `address`.
  if (bind(listener.Get(), generic, size) != 0 || listen(listener.Get(), SOMAXCONN) != 0 ||
      getsockname(listener.Get(), generic, &size) != 0) {
    throw std::system_error(errno, std::generic_category(), "listen");
  }
  listenPort = ntohs(address.sin_port);
}

bool ScriptedServer::Accept() {
  Descriptor accepted(accept4(listener.Get(), nullptr, nullptr, kSocketFlags));
  if (!accepted.IsOpen()) return false;
  const int on = 1;
  // Without this the system could hold back a small Send() until earlier data is acknowledged.
  setsockopt(accepted.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  connection = std::move(accepted);
  received.clear();
  peerClosed = false;
  return true;
}

const std::string& ScriptedServer::Received() {
  if (!connection.IsOpen() && !Accept()) return received;
  char block[4096];
  ssize_t count;
  while ((count = recv(connection.Get(), block, sizeof block, 0)) > 0) {
    received.append(block, count);
  }
  // A count of 0 means that the client has ended its side. EAGAIN says that nothing more has come
  // yet; any other error, such as ECONNRESET, counts as closed.
  if (count == 0 || errno != EAGAIN) peerClosed = true;
  return received;
}

std::string ScriptedServer::TakeReceived() {
  Received();
  return std::exchange(received, {});
}

bool ScriptedServer::PeerClosed() {
  Received();
  return peerClosed;
}

size_t ScriptedServer::Send(std::string_view bytes) {
  const ssize_t count = send(connection.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return count < 0 ? 0 : count;
}

bool ScriptedServer::Delivered() const {
  int unacknowledged = 0;
  return ioctl(connection.Get(), SIOCOUTQ, &unacknowledged) == 0 && unacknowledged == 0;
}

void ScriptedServer::Close() {
  // Closing with unread bytes would reset the connection.
  if (connection.IsOpen()) Received();
  connection.Close();
}

void ScriptedServer::Reset() {
  // A linger time of zero makes the close send a reset in place of the usual end of stream.
  const linger atOnce{.l_onoff = 1, .l_linger = 0};
  setsockopt(connection.Get(), SOL_SOCKET, SO_LINGER, &atOnce, sizeof atOnce);
  connection.Close();
}

void ScriptedServer::StopListening() {
  // Takes the port before the listener lets go of it, so that it is not free in between. Both
  // sockets need SO_REUSEPORT for that.
  placeholder = PortSharingSocket();
  const sockaddr_in address{AF_INET, htons(listenPort), {htonl(INADDR_LOOPBACK)}};
  if (bind(placeholder.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    throw std::system_error(errno, std::generic_category(), "bind");
  }
  listener.Close();
}

void ScriptedServer::BreakPipe() {
  // The client's system must see the end of stream first: a reset after it gives EPIPE, a reset
  // alone ECONNRESET.
  shutdown(connection.Get(), SHUT_WR);
  Reset();
}

}  // namespace movra::test
