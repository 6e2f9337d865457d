// MESSAGE both ways, the user agent text, and what the engine leaves behind
// (files, log lines), against sipp on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>

#include <mutex>

#include "tests/sip/engine_probe.h"
#include "tests/sip/engine_test_support.h"
#include "tests/sip/sipp_peer.h"
#include "tests/support/ready_bound.h"

using kivola::test::kReadyMs;

namespace siptest {
namespace {

// The tests use this as the account's password and inside a command, then check that it never
// shows up in the engine's log.
constexpr char kPassword[] = "s3cret-Pw";

// The body of the first request `method` in a sipp message log.
std::string RequestBody(const std::string& log, const std::string& method) {
  // The request line must start a line, for example "\nMESSAGE sip:". The body starts after the
  // first blank line, either "\r\n\r\n" or a bare "\n\n" if that comes sooner, and gap is that
  // separator's length. The function returns an empty string when the request, its Content-Length
  // or the blank line is not found.
  const size_t start = log.find("\n" + method + " sip:");
  if (start == std::string::npos) return {};
  const size_t lengthAt = log.find("Content-Length:", start);
  size_t bodyAt = log.find("\r\n\r\n", start);
  size_t gap = 4;
  if (bodyAt == std::string::npos || log.find("\n\n", start) < bodyAt) {
    bodyAt = log.find("\n\n", start);
    gap = 2;
  }
  if (lengthAt == std::string::npos || bodyAt == std::string::npos) return {};
  // The count is 15 characters after the start of "Content-Length:", read from up to 12
  // characters; std::stoi skips the space and stops at the line end, so "Content-Length: 26\r\n"
  // gives 26.
  const int length = std::stoi(log.substr(lengthAt + 15, 12));
  return log.substr(bodyAt + gap, static_cast<size_t>(length));
}

// The search covers the whole log, so it returns the value of every message's header, in log
// order; each value runs up to the next CR or LF.
std::vector<std::string> HeaderValues(const std::string& log, const std::string& name) {
  std::vector<std::string> values;
  const std::string key = "\n" + name + ": ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t end = log.find_first_of("\r\n", at + key.size());
    values.push_back(log.substr(at + key.size(), end - at - key.size()));
  }
  return values;
}

QStringList FilesUnder(const QString& folder) {
  QStringList files;
  // Directories and hidden entries count too, at every depth. The list keeps the iterator's order,
  // and the check at the end of the file compares two such lists exactly.
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  return files;
}

// The mutex lets the sink add lines while Contains reads them.
struct LogCapture {
  std::mutex mutex;
  std::vector<std::string> lines;
  LogSinkGuard restore;  // last: the sink goes before what it writes into
  // The sink captures this, so the LogCapture must outlive the engine; each test declares it
  // before the scope that holds the engine.
  sip::EngineConfig Config() {
    sip::EngineConfig config = TestConfig();
    config.logSink = [this](const std::string& line) {
      const std::lock_guard lock(mutex);
      lines.push_back(line);
    };
    return config;
  }
  bool Contains(const std::string& text) {
    const std::lock_guard lock(mutex);
    for (const std::string& line : lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

TEST(EngineMessages, CommandArrivesByteExactThroughTheAccount) {
  // A command as the program sends it: code page 936 bytes, the password.
  const std::string command =
      std::string("postchannel,1001,") + kPassword + ",\xd3\xef\xd2\xf4\xcd\xa8\xb5\xc0\x30\x33";
  LogCapture log;
  SippPeer server("service.xml", "", 2);
  ASSERT_TRUE(server.started());
  {
    EngineProbe probe;
    EngineUnderTest engine(&probe, log.Config());
    const int account = engine.AddServiceAccount(server.address(), "1001", kPassword);
    ASSERT_TRUE(PumpUntil([&] { return !probe.registrations.empty(); }));
    ASSERT_TRUE(probe.registrations[0].registered);
    ASSERT_EQ(engine->SendMessage(account, "sip:tovrelbox@" + server.address(), command), 0);
    ASSERT_TRUE(server.WaitForSuccess(kReadyMs)) << server.Errors();
  }
  const std::string messages = server.Messages();
  EXPECT_EQ(RequestBody(messages, "MESSAGE"), command);
  for (const std::string& agent : HeaderValues(messages, "User-Agent")) EXPECT_EQ(agent, "KIVOLA 20110321");
  // The loop above passes trivially when no User-Agent is present; this line makes sure there was
  // at least one.
  EXPECT_FALSE(HeaderValues(messages, "User-Agent").empty());
  // Neither the password nor the command's text may reach any log line.
  EXPECT_FALSE(log.Contains(kPassword));
  EXPECT_FALSE(log.Contains("postchannel"));
}

// The engine keeps a sent message's delivery state in its store: a message
// it may not store makes it warn at every answer ("Unable to get event from
// invalid storage ID -1" with every ping).
TEST(EngineMessages, SendingCommandsLeavesNoWarningInTheFullLog) {
  LogCapture log;
  SippPeer server("service.xml", "", 2);
  ASSERT_TRUE(server.started());
  {
    EngineProbe probe;
    sip::EngineConfig config = log.Config();
    config.fullLog = true;
    EngineUnderTest engine(&probe, config);
    const int account = engine.AddServiceAccount(server.address(), "1001", kPassword);
    ASSERT_TRUE(PumpUntil([&] { return !probe.registrations.empty(); }));
    ASSERT_EQ(engine->SendMessage(account, "sip:tovrelbox@" + server.address(), "ping,1001"), 0);
    ASSERT_TRUE(server.WaitForSuccess(kReadyMs)) << server.Errors();
    PumpFor(200);  // the answer's state report
  }
  // This line proves the full log really was written, so the missing "storage ID" warning below
  // means something.
  EXPECT_TRUE(log.Contains("sip[")) << "the full log is on";
  EXPECT_FALSE(log.Contains("storage ID"));
  EXPECT_FALSE(log.Contains(kPassword));
}

TEST(EngineMessages, IncomingMessageReachesThePagerAsReceived) {
  EngineProbe probe;
  EngineUnderTest engine(&probe);
  SippPeer sender("uac_message.xml", engine.address(), 1);
  ASSERT_TRUE(sender.started());
  ASSERT_TRUE(PumpUntil([&] { return !probe.pagers.empty(); }));
  EXPECT_TRUE(sender.WaitForSuccess(kReadyMs)) << sender.Errors();
  EXPECT_EQ(probe.pagers[0].from, "sip:tovrelbox@127.0.0.1");
  EXPECT_EQ(probe.pagers[0].viaAddresses, std::vector<std::string>{"127.0.0.1"});
  EXPECT_EQ(probe.pagers[0].body, RequestBody(sender.Messages(), "MESSAGE"));
  // The first 14 bytes are compared as raw bytes: 7 bytes of "notice,", 4 non-ASCII bytes, then
  // ",ok". This shows the body reaches the pager without any code-page conversion.
  EXPECT_EQ(probe.pagers[0].body.substr(0, 14), "notice,\xc4\xe3\xba\xc3,ok");
}

TEST(EngineFiles, NothingUnderHomeAndNothingLeftAfterDestroy) {
  // A file made and then removed during the test passes; only entries left under home after the
  // engine ends make the lists differ.
  const QString home = QDir::homePath();
  const QStringList before = FilesUnder(home);
  {
    EngineProbe probe;
    EngineUnderTest engine(&probe);
    SippPeer sender("uac_message.xml", engine.address(), 1);
    ASSERT_TRUE(PumpUntil([&] { return !probe.pagers.empty(); }));
  }
  EXPECT_EQ(FilesUnder(home), before);
}

}  // namespace
}  // namespace siptest
