/*
 * Runs a plug-in from the command line, feeding it documents and recording what it sends. The
 * configuration is checked and the stop signals are blocked before the library loads, and the
 * output folder is entered before the plug-in starts. One loop then waits for either a signal or a
 * line of input, and sends each line as a configuration or a command. After a stop the plug-in is
 * closed and unloaded first, and the recordings are finished last.
 */
#include <poll.h>
#include <sys/signalfd.h>
#include <tinyxml.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "tools/host/host.h"
#include "tools/host/monitor.h"

namespace movra::standin {
namespace {

namespace fs = std::filesystem;

constexpr char kHelp[] = R"(Usage: movra-host [--verbose] LIBRARY CONFIG.xml OUTPUT_DIR

Loads the plug-in LIBRARY as a recording server would, sends it the configuration
CONFIG.xml, prints what it reports and records each channel until Ctrl-C.

OUTPUT_DIR gets the plug-in's MovraPI.xml and recordings that ffplay plays, such as
camera1.mjpeg, camera2.h264 and camera2.au. The recordings replace those of an
earlier run.

The plug-in first restores the cameras of a MovraPI.xml that OUTPUT_DIR holds from an
earlier run, and CONFIG.xml then changes that list: those cameras stay unless it removes
them (ipAddress=""), and restored H.264 cameras start with the 10 to 30 s pause of a
stream setting. Give a new OUTPUT_DIR to start without them.

Each line of standard input is a further document: a configuration if its root has
a Delta attribute, otherwise a command.

  --verbose  also print debug log lines
  --help     print this text
)";

bool IsConfiguration(const std::string& xml) {
  TiXmlDocument document;
  document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_LEGACY);
  return document.RootElement() && document.RootElement()->Attribute("Delta");
}

std::string ReadConfiguration(const std::string& path) {
  std::ostringstream text;
  // Inserting a stream buffer fails when it yields no characters, so a missing file and an empty
  // one both end here.
  if (!(text << std::ifstream(path, std::ios::binary).rdbuf())) {
    throw std::runtime_error("cannot read a document from " + path);
  }
  if (!IsConfiguration(text.str())) {
    throw std::runtime_error(path + " is not a configuration: it needs a root with Delta=\"1\"");
  }
  return text.str();
}

void EnterFolder(const std::string& path) {
  std::error_code error;
  fs::create_directories(path, error);
  // Each step runs only if those before it succeeded. The access check catches a folder that
  // exists but cannot be written to.
  if (!error) fs::current_path(path, error);
  if (!error && access(".", W_OK) != 0) error.assign(errno, std::generic_category());
  if (error) throw std::runtime_error("cannot use the folder " + path + ": " + error.message());
}

void Send(Host& host, const std::string& xml) {
  if (xml.find_first_not_of(" \t\r") == std::string::npos) return;
  if (!(IsConfiguration(xml) ? host.Configure(xml) : host.Write(xml))) {
    std::cerr << "movra-host: the plug-in refused a document" << std::endl;
  }
}

// A descriptor that SIGINT and SIGTERM make readable. Threads started later inherit the mask.
int CatchStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // Left unblocked, the signals would take their default action and end the process instead of
  // waiting in the descriptor.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  const int descriptor = signalfd(-1, &signals, SFD_CLOEXEC);
  if (descriptor < 0) throw std::system_error(errno, std::generic_category(), "signalfd");
  return descriptor;
}

void ForwardInputUntilStopped(Host& host, int stopSignals) {
  pollfd watched[] = {{stopSignals, POLLIN}, {STDIN_FILENO, POLLIN}};
  // These name the array's own entries, so setting input.fd to -1 below makes poll() pass over it
  // from then on.
  auto& [stop, input] = watched;
  std::string line;
  while (true) {
    if (poll(watched, std::size(watched), -1) < 0) continue;
    // Looked at before the input, so a stop wins over lines that are still waiting.
    if (stop.revents) return;
    char chunk[4096];
    const ssize_t count = read(input.fd, chunk, sizeof chunk);
    // The end of input also ends the last line.
    if (count <= 0) input.fd = -1;
    // A chunk may end anywhere in a line: after "one\ntw", the line "one" is sent and "tw" waits
    // for the next read.
    for (const char c : count > 0 ? std::string_view(chunk, count) : "\n") {
      if (c == '\n') {
        Send(host, line);
        line.clear();
      } else {
        line += c;
      }
    }
  }
}

int Run(const std::vector<std::string>& arguments) {
  bool verbose = false;
  std::vector<std::string> paths;
  for (const std::string& argument : arguments) {
    if (argument == "--help") {
      std::cout << kHelp;
      return EXIT_SUCCESS;
    }
    if (argument == "--verbose") {
      verbose = true;
    } else if (argument.starts_with('-')) {
      throw std::runtime_error("unknown option " + argument + " (try --help)");
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 3) {
    throw std::runtime_error("expected LIBRARY CONFIG.xml OUTPUT_DIR (try --help)");
  }

  // Read before the folder changes, so the path counts from the starting folder, and before the
  // library loads, so a bad document has no effect on it.
  const std::string configuration = ReadConfiguration(paths[1]);
  const int stopSignals = CatchStopSignals();
  // Declared before the host and so destroyed after it, since the host's destructor can still
  // bring packets.
  Monitor monitor(verbose);
  // Given a bare file name, dlopen would search the system's folders instead of this one.
  Host host(
      fs::current_path() / paths[0], [&](const Packet& packet) { monitor.OnPacket(packet); },
      Frames::Borrow);
  EnterFolder(paths[2]);
  host.Start();
  Send(host, configuration);
  ForwardInputUntilStopped(host, stopSignals);
  // Finish() closes the recordings, so the plug-in has to be shut down first.
  host.Close();
  host.Unload();
  return monitor.Finish() ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace
}  // namespace movra::standin

int main(int argc, char** argv) {
  try {
    // Catching here guarantees that the stack unwinds, so a host that exists still closes and
    // unloads.
    return movra::standin::Run({argv + 1, argv + argc});
  } catch (const std::exception& error) {
    std::cerr << "movra-host: " << error.what() << std::endl;
    return EXIT_FAILURE;
  }
}
