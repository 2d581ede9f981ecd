/*
 * Command-line program that starts a number of cameras with the same options and prints the
 * requests they get. ParseArguments() fills the options, and Run() blocks the stop signals,
 * creates the cameras, prints their ports and then alternates between waiting for a signal and
 * emptying each camera's request list. Bad arguments and cameras that fail to start arrive in
 * main() as exceptions, which become a message and exit code 1.
 */
#include <sys/resource.h>

#include <charconv>
#include <csignal>
#include <deque>
#include <iostream>
#include <stdexcept>

#include "tools/camera/camera.h"

namespace movra::sim {
namespace {

constexpr int kMaxCount = 1000;
// Also the longest that a request waits before the next round of printing begins.
constexpr timespec kLogInterval{.tv_sec = 0, .tv_nsec = 50'000'000};

constexpr const char* kUsage = R"(Usage: movra-camera [OPTION]...
Simulates Movra cameras on 127.0.0.1 until it is interrupted. The first line of output holds
their HTTP ports. Each later line is a request, after the HTTP port of the camera that got it.

  --family N         camera family, 1 to 5 (default 1)
  --codec NAME       jpeg (default) or h264; families 2 and 5 leave the choice to the client
  --pal              the PAL model (default NTSC)
  --no-audio         a model without audio
  --user NAME        default admin
  --password TEXT    default secret; an empty one lets everybody in
  --count N          number of cameras (default 1)
  --set KEY=VALUE    a setting to start with, by its key in the status replies
  --h264-clip FILE   raw H.264 with one slice per picture and no B-frames
  --jpeg-clip FILE   JPEG images, back to back
  --audio-clip FILE  raw A-law at 8 kHz
  --quiet            do not print requests
  --help             print this text
)";

struct Arguments {
  CameraOptions options;
  int count = 1;
  bool quiet = false;
  bool help = false;
};

int ParseNumber(const std::string& option, const std::string& text, int max) {
  int number = 0;
  const char* end = text.data() + text.size();
  // The error code needs no check of its own. For "12x" ptr stops short of the end; for an empty
  // text or a number too large for int, ptr is at the end but number is still 0, which the range
  // check refuses.
  if (std::from_chars(text.data(), end, number).ptr != end || number < 1 || number > max) {
    throw std::invalid_argument(option + " takes a number from 1 to " + std::to_string(max));
  }
  return number;
}

Arguments ParseArguments(int argc, char** argv) {
  Arguments arguments;
  CameraOptions& options = arguments.options;
  // Points into arguments, so the loop below can store a text option without a branch for each.
  const std::map<std::string, std::string*> texts = {{"--user", &options.user},
                                                     {"--password", &options.password},
                                                     {"--h264-clip", &options.h264Clip},
                                                     {"--jpeg-clip", &options.jpegClip},
                                                     {"--audio-clip", &options.audioClip}};
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // Moves i on to the value, so the loop's own step then goes past it. Whatever comes next is
    // taken, even if it looks like an option.
    const auto value = [&]() -> std::string {
      if (++i == argc) throw std::invalid_argument(option + " needs a value");
      return argv[i];
    };
    if (texts.contains(option)) {
      *texts.at(option) = value();
    } else if (option == "--family") {
      options.family = ParseNumber(option, value(), 5);
    } else if (option == "--count") {
      arguments.count = ParseNumber(option, value(), kMaxCount);
    } else if (option == "--codec") {
      const std::string name = value();
      if (name != "jpeg" && name != "h264")
        throw std::invalid_argument("--codec takes jpeg or h264");
      options.codec = name == "jpeg" ? Codec::Jpeg : Codec::H264;
    } else if (option == "--set") {
      const std::string setting = value();
      const size_t equals = setting.find('=');
      if (equals == std::string::npos) throw std::invalid_argument("--set takes KEY=VALUE");
      // Split at the first '=', so A=B=C sets A to "B=C", and A= sets an empty text. A repeated
      // key keeps the last value.
      options.settings[setting.substr(0, equals)] = setting.substr(equals + 1);
    } else if (option == "--pal") {
      options.pal = true;
    } else if (option == "--no-audio") {
      options.audio = false;
    } else if (option == "--quiet") {
      arguments.quiet = true;
    } else if (option == "--help") {
      // Parsing goes on, so a bad argument after --help is still an error.
      arguments.help = true;
    } else {
      throw std::invalid_argument("unknown option " + option + " (try --help)");
    }
  }
  return arguments;
}

// A few hundred cameras need more descriptors than the usual soft limit allows.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  // A process may raise its soft limit up to the hard one without privileges. If this fails, the
  // old limit simply stays.
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

void Run(const Arguments& arguments) {
  // Blocked before the cameras' thread starts, so that it inherits the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A blocked signal stays pending until sigtimedwait() takes it, instead of ending the process
  // before the cameras are destroyed.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  RaiseDescriptorLimit();

  // A Camera can be neither copied nor moved; a deque grows at its end without moving its
  // elements.
  std::deque<Camera> cameras;
  std::string ports;
  for (int i = 0; i < arguments.count; ++i) {
    ports +=
        (i == 0 ? "" : " ") + std::to_string(cameras.emplace_back(arguments.options).HttpPort());
  }
  // Printed once all cameras exist, and flushed, so a program reading the pipe can connect as soon
  // as it has the line.
  std::cout << ports << std::endl;

  for (bool stop = false; !stop;) {
    // Returns the signal's number, or -1 after 50 ms without one. Since stop is only tested at the
    // top of the loop, requests that came in before the signal are still printed.
    stop = sigtimedwait(&stopSignals, nullptr, &kLogInterval) > 0;
    if (arguments.quiet) continue;
    for (Camera& camera : cameras) {
      // A camera keeps its latest 1000 requests, so more than that between two rounds would leave
      // gaps in the log.
      for (const Request& request : camera.TakeRequests()) {
        std::cout << camera.HttpPort() << ' ' << request.ToString() << std::endl;
      }
    }
  }
}

}  // namespace
}  // namespace movra::sim

int main(int argc, char** argv) {
  try {
    const auto arguments = movra::sim::ParseArguments(argc, argv);
    if (arguments.help) {
      std::cout << movra::sim::kUsage;
    } else {
      movra::sim::Run(arguments);
    }
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "movra-camera: " << error.what() << '\n';
    return 1;
  }
}
