// A tiny HTTP/1.1 server on 127.0.0.1 for exercising HttpPost: one thread,
// one request per connection, answers from a handler the test supplies.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct HttpRequest {
  std::string method;
  std::string path;                            // with the query
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct HttpResponse {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sends the body over and over, without a length, until the client goes.
  bool endless = false;
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit LocalHttpServer(Handler handler);
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int Port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<HttpRequest> Requests() const;
  // Body bytes handed to the socket by endless answers.
  std::uint64_t BytesStreamed() const { return streamed_; }

 private:
  void Serve();
  void Answer(int connection);
  void Stream(int connection, const std::string& head, const std::string& body);
  bool Stopping() const;

  Handler handler_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
  std::atomic<std::uint64_t> streamed_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort();
