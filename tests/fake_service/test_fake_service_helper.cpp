// The helper starts the service, reaches it, sees what the client sends and
// stops it again.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/support/fake_service.h"

namespace {

using kivola::test::FakeService;

constexpr const char* kFixture = R"({"accounts":[{"username":"demo","password":"demo123",
  "sip_user":"60001","sip_password":"pw"}]})";

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Write callback for libcurl: appends the size * count bytes to the std::string passed through
// CURLOPT_WRITEDATA, and returns that full count because returning less makes curl abort the
// transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::string PostLogin(const std::string& base, const std::string& body) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  const std::string url = base + "/service/sipualogin.php";
  std::string reply;
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // "*" exempts every host from a proxy, so a proxy set in the environment cannot intercept
  // requests to the local service.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  // Bounds a stalled service at 10 seconds, so the test fails instead of hanging.
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  // Any curl failure, such as a refused connection after Stop, collapses to "<no answer>", the
  // marker StopEndsTheService compares against.
  return curl_easy_perform(curl.get()) == CURLE_OK ? reply : "<no answer>";
}

// A MESSAGE to the control user at the service's own port, sent from a
// plain UDP socket.
void SendMessage(int sipPort, const std::string& body) {
  const std::string server = "127.0.0.1:" + std::to_string(sipPort);
  // Content-Length counts bytes, not characters: the test body "postchannel,60001,pw," plus four
  // raw bytes is declared as 25.
  const std::string text = "MESSAGE sip:tovrelbox@" + server +
                           " SIP/2.0\r\n"
                           "Via: SIP/2.0/UDP 127.0.0.1:5999;branch=z9hG4bKhelper1;rport\r\n"
                           "From: <sip:60001@127.0.0.1>;tag=1\r\nTo: <sip:tovrelbox@" +
                           server +
                           ">\r\n"
                           "Call-ID: helper-1\r\nCSeq: 1 MESSAGE\r\nContent-Type: text/plain\r\n"
                           "Content-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body;
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  // An ASSERT in a void helper returns only from the helper; the calling test goes on and then
  // fails when WaitForMessage finds nothing.
  ASSERT_GE(fd, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(sipPort));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const auto sent = sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // Closed before the size check, so a failed ASSERT below does not leak the socket.
  close(fd);
  ASSERT_EQ(sent, static_cast<ssize_t>(text.size()));
}

TEST(FakeServiceHelper, LoginAnswersFollowTheScript) {
  FakeService service;
  ASSERT_TRUE(service.Start(kFixture)) << service.LastError();
  // The fixture's account comes back with the service's own host and SIP port.
  const std::string ok =
      "1,ok,127.0.0.1," + std::to_string(service.SipPort()) + ",60001,pw,100.00,(null),(null),(null)";
  EXPECT_EQ(PostLogin(service.HttpBase(), "username=demo&password=demo123&version=2.1.2"), ok);
  service.ScriptLogin("demo", "word", {{"word", "userupdate"}});
  // The same correct credentials now draw the scripted answer instead of the fixture's account.
  EXPECT_EQ(PostLogin(service.HttpBase(), "username=demo&password=demo123&version=2.1.2"), "1,userupdate");
}

TEST(FakeServiceHelper, SeesTheClientsMessageByteForByte) {
  FakeService service;
  ASSERT_TRUE(service.Start(kFixture)) << service.LastError();
  const std::string body = "postchannel,60001,pw,\xd3\xef\xd2\xf4";  // code page 936 bytes
  SendMessage(service.SipPort(), body);
  const auto message = service.WaitForMessage([](const auto& m) { return m.body.startsWith("postchannel,"); });
  ASSERT_TRUE(message.has_value()) << service.Log();
  // Compared as raw bytes, so any re-encoding of the non-ASCII tail on the way through would fail
  // here.
  EXPECT_EQ(message->body, QByteArray::fromStdString(body));
  EXPECT_EQ(message->fromUser, QStringLiteral("60001"));
}

TEST(FakeServiceHelper, StopEndsTheService) {
  FakeService service;
  ASSERT_TRUE(service.Start()) << service.LastError();
  // Kept from before Stop so the second request goes to the same address.
  const std::string base = service.HttpBase();
  // Proves the service answered while running, so the later "<no answer>" comes from Stop and not
  // from a bad address.
  ASSERT_NE(PostLogin(base, "username=x&password=y"), "<no answer>");
  service.Stop();
  EXPECT_FALSE(service.Running());
  EXPECT_EQ(PostLogin(base, "username=x&password=y"), "<no answer>");
}

}  // namespace
