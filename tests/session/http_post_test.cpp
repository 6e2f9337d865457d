#include "session/http_post.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>

#include "tests/session/local_http_server.h"

namespace {

// Adds no extra headers and defaults to an empty body, which the 204 test relies on.
HttpResponse Reply(int status, std::string body = {}) { return {status, std::move(body), {}}; }

TEST(HttpPostTest, AppendsA2xxAnswerAndSendsTheFormHeaders) {
  const std::string body(2048, 'k');
  LocalHttpServer server([&](const HttpRequest&) { return Reply(200, body); });
  // The reply starts non-empty, so the later check shows the answer is appended rather than
  // written over the old text.
  std::string reply = "before:";
  ASSERT_TRUE(HttpPost(server.Url("/service/sipualogin.php"), {{"username", "u"}, {"v", "1"}}, &reply));
  EXPECT_EQ(reply, "before:" + body);

  // Requests returns a copy taken under the server's mutex, so the test can index it while the
  // server thread keeps running.
  const std::vector<HttpRequest> requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/service/sipualogin.php");
  EXPECT_EQ(requests[0].body, "username=u&v=1");
  // The server stores header names in lower case, so the lower-case name is looked up whatever
  // case the client sent.
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[0].headers.at("accept"), "*/*");
}

TEST(HttpPostTest, AnEmpty2xxAnswerIsStillAnAnswer) {
  LocalHttpServer server([](const HttpRequest&) { return Reply(204); });
  std::string reply;
  EXPECT_TRUE(HttpPost(server.Url("/"), {}, &reply));
  EXPECT_EQ(reply, "");
}

TEST(HttpPostTest, AnAnswerUpToTheLimitIsReadWholeAndALongerOneIsNoAnswer) {
  // Checks both sides of the limit: exactly kMaxAnswerBytes succeeds with the whole body, and one
  // byte more fails with the reply left empty.
  for (const std::size_t size : {kMaxAnswerBytes, kMaxAnswerBytes + 1}) {
    LocalHttpServer server([size](const HttpRequest&) { return Reply(200, std::string(size, 'a')); });
    std::string reply;
    EXPECT_EQ(HttpPost(server.Url("/"), {}, &reply), size == kMaxAnswerBytes) << size;
    EXPECT_EQ(reply.size(), size == kMaxAnswerBytes ? size : 0u) << size;
  }
}

TEST(HttpPostTest, AnEndlessAnswerIsCutOffAtTheLimit) {
  LocalHttpServer server([](const HttpRequest&) {
    // An endless answer has no Content-Length and repeats these 64 KiB until the client closes or
    // the server stops, so only a read limit can end the post early.
    HttpResponse endless = Reply(200, std::string(64 * 1024, 'x'));
    endless.endless = true;
    return endless;
  });
  std::string reply = "kept";
  EXPECT_FALSE(HttpPost(server.Url("/"), {}, &reply));
  EXPECT_EQ(reply, "kept");
  // Reading stopped at the limit: the server got out no more than that and
  // what the sockets hold between the two, not what the time-out would let in.
  constexpr std::uint64_t kSocketBuffers = 64 * 1024 * 1024;
  // The allowance is 64 MiB on top of the limit, for what the client and server socket buffers may
  // hold.
  EXPECT_LT(server.BytesStreamed(), kMaxAnswerBytes + kSocketBuffers);
}

TEST(HttpPostTest, OtherStatusesAreNoAnswerAndLeaveTheReply) {
  // The 302 reply carries no Location header, so every status here is a plain non-2xx answer.
  for (const int status : {404, 500, 302}) {
    LocalHttpServer server([status](const HttpRequest&) { return Reply(status, "error page"); });
    std::string reply;
    EXPECT_FALSE(HttpPost(server.Url("/x"), {{"a", "b"}}, &reply)) << status;
    EXPECT_EQ(reply, "") << status;
  }
}

TEST(HttpPostTest, ConnectionRefusedIsNoAnswer) {
  std::string reply = "kept";
  // ClosedPort returns a port that was bound and then released, so connecting to it is expected to
  // be refused.
  EXPECT_FALSE(HttpPost("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", {}, &reply));
  EXPECT_EQ(reply, "kept");
}

TEST(HttpPostTest, RejectsAddressesThatAreNotHttp) {
  LocalHttpServer server([](const HttpRequest&) { return Reply(200, "ok"); });
  const std::string port = std::to_string(server.Port());
  // The cases are another scheme, a file URL, text that is no URL at all and an empty string.
  for (const std::string& url : {std::string("ftp://127.0.0.1:") + port + "/x", std::string("file:///etc/hostname"),
                                 std::string("not a url"), std::string("")}) {
    std::string reply;
    EXPECT_FALSE(HttpPost(url, {}, &reply)) << url;
    EXPECT_EQ(reply, "") << url;
  }
  // None of these addresses reached the server, so each one was refused before any connection was
  // made.
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpPostTest, FollowsARedirectOnTheSameHostOnly) {
  // Atomic because the handler reads it on the server thread, while this thread stores it only
  // after the server has been built and its port is known.
  std::atomic<int> port{0};
  LocalHttpServer server([&port](const HttpRequest& request) -> HttpResponse {
    if (request.path == "/same") return {307, "", {{"Location", "/target"}}};
    if (request.path == "/elsewhere") {
      // Same machine, another host name: not the host the program was given.
      return {307, "", {{"Location", "http://localhost:" + std::to_string(port) + "/target"}}};
    }
    // Echoes the method and the body, so after a 307 the reply shows that the follow-up was still
    // a POST carrying the same form.
    return Reply(200, "arrived:" + request.method + ":" + request.body);
  });
  port = server.Port();

  std::string reply;
  EXPECT_TRUE(HttpPost(server.Url("/same"), {{"k", "v"}}, &reply));
  EXPECT_EQ(reply, "arrived:POST:k=v");

  reply.clear();
  // Counting from here isolates the second post: one recorded request means the server saw only
  // the first hop, although "localhost" points at the same server.
  const std::size_t before = server.Requests().size();
  EXPECT_FALSE(HttpPost(server.Url("/elsewhere"), {{"k", "v"}}, &reply));
  EXPECT_EQ(reply, "");
  EXPECT_EQ(server.Requests().size(), before + 1);  // the redirect was not followed
}

TEST(HttpPostTest, TheServerReceivesPercentEncodedValues) {
  LocalHttpServer server([](const HttpRequest&) { return Reply(200, "ok"); });
  std::string reply;
  ASSERT_TRUE(HttpPost(server.Url("/f"), {{"name", "a&b=c+d e"}, {"text", "中"}}, &reply));
  EXPECT_EQ(server.Requests().at(0).body, "name=a%26b%3Dc%2Bd%20e&text=%E4%B8%AD");
}

TEST(HttpPostTest, EncodeFormEncodesEveryReservedByte) {
  struct Case {
    HttpForm form;
    std::string body;
  };
  // Every byte other than ASCII letters, digits and -._~ becomes an upper-case %XX, in keys as
  // well as values. The empty form gives an empty body, and an empty value still keeps its "=".
  const Case cases[] = {
      {{}, ""},
      {{{"k", ""}}, "k="},
      {{{"a", "&"}, {"b", "="}, {"c", "+"}}, "a=%26&b=%3D&c=%2B"},
      {{{"k", "Az09-._~"}}, "k=Az09-._~"},
      {{{"k", "中文"}}, "k=%E4%B8%AD%E6%96%87"},
      {{{"k", "\xD6\xD0"}}, "k=%D6%D0"},  // code page 936 bytes pass as bytes
      {{{"k", "%/?#\n"}}, "k=%25%2F%3F%23%0A"},
      {{{"a b", "1"}}, "a%20b=1"},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeForm(c.form), c.body);
}

TEST(HttpPostTest, LoopbackIsReachedDirectlyDespiteAProxySetting) {
  LocalHttpServer server([](const HttpRequest&) { return Reply(200, "direct"); });
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ClosedPort());
  // The value is copied into saved because a later setenv may make the pointer getenv returned
  // invalid.
  const char* previous = std::getenv("http_proxy");
  const std::string saved = previous ? previous : "";
  // The proxy points at a closed port, so a post that went through it would fail; success shows
  // the loopback address was reached directly.
  setenv("http_proxy", proxy.c_str(), 1);
  std::string reply;
  const bool answered = HttpPost(server.Url("/"), {}, &reply);
  // The environment is restored before the checks, so later tests in the process see the original
  // setting.
  if (previous) {
    setenv("http_proxy", saved.c_str(), 1);
  } else {
    unsetenv("http_proxy");
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(reply, "direct");
}

TEST(HttpPostTest, AnAbortedPostIsNoAnswer) {
  LocalHttpServer server([](const HttpRequest&) { return Reply(200, "ok"); });
  // The abort flag is already set before the call, so HttpPost must give up without an answer.
  const std::atomic<bool> abort{true};
  std::string reply;
  EXPECT_FALSE(HttpPost(server.Url("/"), {}, &reply, &abort));
  EXPECT_EQ(reply, "");
}

TEST(HttpPostTest, AServerThatNeverAnswersEndsInTheTotalTimeOut) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The handler blocks the server's only thread until release is set, so the client never gets a
  // byte of response.
  LocalHttpServer server([released](const HttpRequest&) {
    released.wait();
    return Reply(200, "late");
  });
  std::string reply;
  // Keeps the test short: the post must fail within these time-outs rather than wait on the
  // server.
  const HttpTimeouts timeouts{std::chrono::milliseconds(1000), std::chrono::milliseconds(200)};
  EXPECT_FALSE(HttpPost(server.Url("/"), {}, &reply, nullptr, timeouts));
  EXPECT_EQ(reply, "");
  // Must come before the server is destroyed: the destructor joins the server thread, which is
  // still waiting inside the handler.
  release.set_value();
}

TEST(HttpPostTest, PostsFromManyThreadsAtOnce) {
  LocalHttpServer server([](const HttpRequest& request) { return Reply(200, request.body); });
  std::vector<std::future<std::string>> posts;
  for (int i = 0; i < 8; ++i) {
    // Eight posts run at once, each with its own value. The server answers them one connection at
    // a time, so each reply must come back matched to its own request.
    posts.push_back(std::async(std::launch::async, [&server, i] {
      std::string reply;
      return HttpPost(server.Url("/"), {{"n", std::to_string(i)}}, &reply) ? reply : "failed";
    }));
  }
  for (int i = 0; i < 8; ++i) EXPECT_EQ(posts[i].get(), "n=" + std::to_string(i));
}

}  // namespace
