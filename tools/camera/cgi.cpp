/*
 * Answers a camera's HTTP requests. HandleHttp() checks protocol, password and session in that
 * order, then opens a stream on the connection or appends one complete reply to its output. Other
 * paths go to AnswerCgi(), which applies the parameters to the settings or relays and returns the
 * status text. The session cookie ties these together: CGI replies and the root page hand it out,
 * and streams demand it.
 */
#include <algorithm>

#include "tools/camera/server.h"

namespace movra::sim {
namespace {

constexpr int kMaxJpegRate = 30;
constexpr int kSwitchRelay = 53;

std::string Reply(const std::string& status, const std::string& type, const std::string& body,
                  const std::string& headers = "") {
  // Extra headers must each end in CRLF, because the blank line that ends the header follows them
  // directly.
  return "HTTP/1.0 " + status + "\r\nContent-Type: " + type +
         "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers + "\r\n" + body;
}

std::string Refusal(const std::string& status, const std::string& headers = "") {
  return Reply(status, "text/plain", status + "\r\n", headers);
}

std::string Page(const std::string& headers = "") {
  return Reply("200 OK", "text/html", "<html><body>Movra camera</body></html>\r\n", headers);
}

std::string SetCookie(const std::string& cookie) {
  return "Set-Cookie: " + cookie + "; Path=/\r\n";
}

}  // namespace

// The port keeps one camera's cookie from passing at another.
std::string Server::Cookie() const {
  return "session=" + std::to_string(http.Port()) + "-" + std::to_string(session);
}

void Server::HandleHttp(Connection& connection, const Message& request) {
  const std::string path = request.target.substr(0, request.target.find('?'));
  // Without a '?' the path is the whole target, and substr() would throw for a start beyond its
  // end; min() makes the query empty instead. For "/a.cgi?x=1" the query starts at 7.
  const std::string query = request.target.substr(std::min(path.size() + 1, request.target.size()));
  const Parameters parameters = ParseParameters(request.method == "POST" ? request.body : query);
  const bool video = path == "/liveimg.cgi";
  const bool audio = path == "/cgi-bin/get_audio.cgi";
  const std::string cookies = request.Header("cookie");
  // The added semicolons make the end of the value count, so session=80-12 does not pass for
  // session=80-1.
  const bool inSession = (cookies + ";").find(Cookie() + ";") != std::string::npos;

  std::string& out = connection.output;
  if (!request.protocol.starts_with("HTTP/1.")) {
    out += Refusal("400 Bad Request");
  } else if (!IsAuthorized(request)) {
    out += Refusal("401 Unauthorized", "WWW-Authenticate: Basic realm=\"Movra\"\r\n");
  } else if (path == "/") {
    out += Page(SetCookie(Cookie()));
  } else if (!inSession && (video || audio || !cookies.empty())) {
    // An outdated cookie gets status 200 and no new cookie. The client has to ask for "/" or send
    // a CGI request without cookies.
    out += Page();
  } else if (video) {
    const int fps =
        std::clamp(IntParameter(parameters, "framerate", kMaxJpegRate), 1, kMaxJpegRate);
    connection.streams.push_back(OpenJpegStream(source, fps, now, out));
  } else if (audio && settings.AudioOn()) {
    connection.streams.push_back(OpenHttpAudioStream(source, now, out));
  } else if (const std::string text = AnswerCgi(path, parameters); !text.empty()) {
    // The parameters have already taken effect here, as AnswerCgi() ran in the condition; the
    // checks above must stay ahead of it.
    out += Reply("200 OK", "text/plain", text, SetCookie(Cookie()));
  } else {
    out += Refusal("404 Not Found");
  }
  connection.closing = connection.streams.empty();
}

// Empty when the camera has no such file.
std::string Server::AnswerCgi(const std::string& path, const Parameters& parameters) {
  constexpr std::string_view kFolder = "/cgi-bin/";
  constexpr std::string_view kExtension = ".cgi";
  if (!path.starts_with(kFolder) || !path.ends_with(kExtension)) return "";
  // "/cgi-bin/opecmd.cgi" gives 19 - 9 - 4 = 6 characters, "opecmd". Folder and extension cannot
  // overlap, so the length never goes below zero.
  const std::string file =
      path.substr(kFolder.size(), path.size() - kFolder.size() - kExtension.size());

  if (file == "opecmd") {
    const int port = IntParameter(parameters, "port", -1);
    const bool hasRelay = port == 0 || (port == 1 && options.family != 5);
    // A missing port reads as -1 and switches nothing. Any num other than 1 turns the relay off.
    if (IntParameter(parameters, "ope", 0) == kSwitchRelay && hasRelay) {
      relays[port] = IntParameter(parameters, "num", 0) == 1;
    }
  } else if (!settings.HasFile(file)) {
    return "";
  }
  for (const auto& [name, value] : parameters) settings.Write(file, name, value);
  return settings.Status(file);
}

}  // namespace movra::sim
