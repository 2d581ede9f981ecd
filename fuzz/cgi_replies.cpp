// The camera's replies to the requests of a device, from its start-up on. A step answers the next
// request: 'b' with a body behind a sound head, 's' as a sound camera would, and any other kind
// with its bare bytes and a close. The host's steps bring the setters into play.

#include "fuzz/support/plugin.h"

using namespace movra;
using namespace movra::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr std::string_view kRequest = " HTTP/1.0\r\n";
  Run run(data, size);
  Plugin plugin(run);
  GetPluginInstance()->SecondsPerConnect = 0;
  plugin.AddCamera();

  run.Play([&](const Step& step) {
    if (plugin.PostStep(step)) return;
    Peer* peer = run.Await(kRequest);
    if (!peer) return;
    if (step.kind == 's') {
      AnswerCgi(*peer, plugin.settings);
    } else {
      run.Feed(peer, step.kind == 'b' ? CgiReply(step.data) : step.data);
    }
    peer->fd.Close();
    run.Pass();
  });
  // The streams then run with whatever the replies have left in the model.
  run.Advance(std::chrono::minutes(1));
  plugin.Settle(false);
  plugin.CheckSavedFile();
  return 0;
}
