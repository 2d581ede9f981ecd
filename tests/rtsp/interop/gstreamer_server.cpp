// Usage: gstreamer_server PIPELINE FIRST_UDP_PORT LAST_UDP_PORT
//
// Serves the pipeline at rtsp://127.0.0.1:PORT/live, and prints the PORT that the system picked.

#include <gst/rtsp-server/rtsp-server.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kLoopback = "127.0.0.1";

// No frame is delivered before the first sender report, which would otherwise take some seconds.
void ReportOften(GstRTSPMedia* media) {
  for (guint i = 0; i < gst_rtsp_media_n_streams(media); ++i) {
    GObject* session = gst_rtsp_stream_get_rtpsession(gst_rtsp_media_get_stream(media, i));
    g_object_set(session, "rtcp-min-interval", guint64{200 * GST_MSECOND}, nullptr);
    g_object_unref(session);
  }
}

void OnMedia(GstRTSPMediaFactory*, GstRTSPMedia* media) {
  g_signal_connect(media, "prepared", G_CALLBACK(ReportOften), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return EXIT_FAILURE;
  gst_init(nullptr, nullptr);

  GstRTSPAddressPool* ports = gst_rtsp_address_pool_new();
  gst_rtsp_address_pool_add_range(ports, kLoopback, kLoopback, std::atoi(argv[2]),
                                  std::atoi(argv[3]), 0);
  GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
  gst_rtsp_media_factory_set_launch(factory, argv[1]);
  gst_rtsp_media_factory_set_address_pool(factory, ports);
  g_signal_connect(factory, "media-configure", G_CALLBACK(OnMedia), nullptr);

  GstRTSPServer* server = gst_rtsp_server_new();
  gst_rtsp_server_set_address(server, kLoopback);
  gst_rtsp_server_set_service(server, "0");
  gst_rtsp_mount_points_add_factory(gst_rtsp_server_get_mount_points(server), "/live", factory);
  if (gst_rtsp_server_attach(server, nullptr) == 0) return EXIT_FAILURE;
  std::printf("%d\n", gst_rtsp_server_get_bound_port(server));
  std::fflush(stdout);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
