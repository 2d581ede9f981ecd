// The multipart JPEG stream of each family. A step of kind 'i' is an image with its footer behind
// sound part headers, 'x' closes the connection, and any other kind is bytes on it.

#include "camera/input.h"
#include "fuzz/support/camera.h"

using namespace movra;
using namespace movra::fuzz;

namespace {

std::string Part(std::string_view image) {
  return "--myboundary\r\nContent-Type: image/jpeg\r\nContent-Length: " +
         std::to_string(image.size()) + "\r\n\r\n" + std::string(image) + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Run run(data, size);
  StartedDevice device({.family = ChooseCamera(run.script).family}, false);
  // The camera's replies can leave any footer size, and no frame rate.
  const int footerSizes[] = {device.Input().footerSize, 0, 31, -1, INT_MAX};
  device.Input().footerSize = footerSizes[run.script.Choose(std::size(footerSizes))];
  if (run.script.Flag()) device.Input().framerate = 0;

  run.Drive(device);
  run.Play([&](const Step& step) {
    Peer* peer = run.Await("GET /liveimg.cgi");
    Require(peer, "the stream was not requested");
    if (step.kind == 'x') {
      peer->fd.Close();
    } else {
      run.Feed(peer, step.kind == 'i' ? Part(step.data) : step.data);
    }
  });
  return 0;
}
