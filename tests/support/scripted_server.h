#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/descriptor.h"

namespace movra::test {

// A TCP peer on 127.0.0.1, with one connection at a time, that a test drives between passes. No
// call waits, so each of the questions suits PumpUntil().
class ScriptedServer {
 public:
  // Throws std::system_error.
  ScriptedServer();

  uint16_t port() const { return listenPort; }

  // True if a new connection was waiting. It replaces the former one and what that had received.
  bool Accept();

  // Whether it holds a connection, which the client may have closed. False after Close() and
  // Reset() until the next one is accepted.
  bool HasConnection() const { return connection.IsOpen(); }

  // What has arrived and was not yet taken. Accepts first if there is no connection.
  const std::string& Received();
  bool HasReceived(std::string_view text) { return Received().find(text) != std::string::npos; }
  std::string TakeReceived();

  // Whether the client has closed or reset the connection.
  bool PeerClosed();

  // Returns how much was sent: less than all only if the client has some megabytes left to read.
  size_t Send(std::string_view bytes);

  // Whether the client's system holds all that was sent, so that one read of the client's gets
  // it. Until then a pass of the client's may find only part of it.
  bool Delivered() const;

  void Close();
  void Reset();

  // Ends the connection and then resets it, so that the client's next send fails with EPIPE.
  void BreakPipe();

  // Connections are refused from now on. The port stays taken, so that no other test's server
  // can come to listen on it.
  void StopListening();

 private:
  Descriptor listener;
  Descriptor placeholder;  // holds the port once the listener is gone
  Descriptor connection;
  uint16_t listenPort = 0;
  std::string received;
  bool peerClosed = false;
};

}  // namespace movra::test
