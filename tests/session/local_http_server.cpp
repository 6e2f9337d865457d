/*
 * Implements a loopback HTTP server for tests. The constructor binds an OS-chosen port, opens a
 * wake pipe and starts one thread running Serve. Serve polls the listener and the pipe and accepts
 * one connection at a time. Answer reads a single request, records it under mutex_, calls the
 * handler, then writes the response before the connection is closed. The destructor writes one
 * byte into the pipe; that byte ends Serve's loop and makes Stopping true, so an endless Stream
 * also ends before the descriptors are closed.
 */
#include "tests/session/local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace {

// Binding port 0 lets the kernel pick a free port, which getsockname then reads back into port.
// Any failure throws, with the socket closed first.
int ListenOnLoopback(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  // A backlog of 16 lets connections from concurrent clients wait while the single thread serves
  // one at a time.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

// Works byte by byte; the unsigned char parameter keeps tolower defined for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Status codes not listed here, such as 204, get the generic phrase "Status".
std::string Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 307:
      return "Temporary Redirect";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

// Loops because send may write only part of the data. Returns false on any error or zero-byte
// send.
bool SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL makes a send to a client that has closed return an error instead of raising
    // SIGPIPE, which would end the test process.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
  listener_ = ListenOnLoopback(&port_);
  // wake_[0] is polled by Serve and Stopping; wake_[1] is written only by the destructor.
  if (pipe(wake_) != 0) throw std::runtime_error("pipe");
  // Started last, because Serve uses the listener and the pipe, which must already exist.
  thread_ = std::thread([this] { Serve(); });
}

// The byte is never read back, so every later poll of wake_[0] still reports it.
LocalHttpServer::~LocalHttpServer() {
  const char stop = 'x';
  [[maybe_unused]] const ssize_t written = write(wake_[1], &stop, 1);
  // Joining before closing keeps the thread from touching descriptors that are already closed.
  thread_.join();
  close(listener_);
  close(wake_[0]);
  close(wake_[1]);
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<HttpRequest> LocalHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LocalHttpServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // A failed poll, for example one interrupted by a signal, is retried.
    if (poll(fds, 2, -1) < 0) continue;
    // Checked before accept, so once stopping, a connection that is still waiting is never
    // answered.
    if (fds[1].revents != 0) return;
    const int connection = accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    // Connections are served one at a time, so a handler that blocks holds up every later client.
    Answer(connection);
    close(connection);
  }
}

// Reads until the blank line that ends the headers. A client that closes first leaves no recorded
// request.
void LocalHttpServer::Answer(int connection) {
  std::string data;
  char chunk[4096];
  std::size_t headerEnd = std::string::npos;
  while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    // A closed or failed connection ends the answer with nothing sent.
    if (n <= 0) return;
    data.append(chunk, static_cast<std::size_t>(n));
  }

  HttpRequest request;
  const std::string head = data.substr(0, headerEnd);
  std::size_t lineEnd = head.find("\r\n");
  const std::string requestLine = head.substr(0, lineEnd);
  const std::size_t space1 = requestLine.find(' ');
  // For "POST /x?a=1 HTTP/1.1" this gives method "POST" and path "/x?a=1".
  const std::size_t space2 = requestLine.find(' ', space1 + 1);
  request.method = requestLine.substr(0, space1);
  request.path = requestLine.substr(space1 + 1, space2 - space1 - 1);
  // Walks the header lines after the request line; the last one has no trailing CRLF inside head.
  while (lineEnd != std::string::npos) {
    const std::size_t start = lineEnd + 2;
    lineEnd = head.find("\r\n", start);
    const std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const std::size_t colon = line.find(':');
    // Lines without a colon are skipped.
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    // Leading spaces of the value are trimmed but trailing ones are kept; a repeated header name
    // keeps its last value.
    request.headers[Lower(line.substr(0, colon))] = value;
  }
  const auto length = request.headers.find("content-length");
  const std::size_t bodyLength =
      length == request.headers.end() ? 0 : static_cast<std::size_t>(std::stoul(length->second));
  // The first reads may already hold body bytes past the blank line. Without Content-Length the
  // body is just those bytes.
  request.body = data.substr(headerEnd + 4);
  while (request.body.size() < bodyLength) {
    const ssize_t n = recv(connection, chunk, sizeof chunk, 0);
    if (n <= 0) return;
    request.body.append(chunk, static_cast<std::size_t>(n));
  }

  {
    // Recorded before the handler runs, so Requests shows the request even when the handler blocks
    // or the response cannot be sent.
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const HttpResponse response = handler_(request);
  std::string out = "HTTP/1.1 " + std::to_string(response.status) + " " + Reason(response.status) + "\r\n";
  // An endless answer has no length, so the client can find its end only by the data it reads.
  if (!response.endless) {
    out += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
  }
  // Each connection carries one request, and Serve closes it after Answer returns.
  out += "Connection: close\r\n";
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (response.endless) {
    Stream(connection, out, response.body);
    return;
  }
  out += response.body;
  SendAll(connection, out);
}

void LocalHttpServer::Stream(int connection, const std::string& head, const std::string& body) {
  // An empty body would loop without sending anything. streamed_ grows only by whole copies of the
  // body that were handed to the socket, until the client closes or the destructor signals.
  if (body.empty() || !SendAll(connection, head)) return;
  while (!Stopping() && SendAll(connection, body)) streamed_ += body.size();
}

bool LocalHttpServer::Stopping() const {
  pollfd wake = {wake_[0], POLLIN, 0};
  // A zero time-out makes this a check that never waits.
  return poll(&wake, 1, 0) > 0;
}

// The listening socket is closed right away, so nothing listens on the returned port.
int ClosedPort() {
  int port = 0;
  const int fd = ListenOnLoopback(&port);
  close(fd);
  return port;
}
