// Test helper that runs tools/fake-service/fake_service.py as a child process
// and drives it through its JSON control API on the HTTP port.
//
//   kivola::test::FakeService service;
//   ASSERT_TRUE(service.Start(R"({"accounts":[{"username":"u","password":"p"}]})"));
//   ... point the program at service.HttpBase() ...
//   auto msg = service.WaitForMessage([](const auto& m) { return m.body.startsWith("ping,"); });
//
// Every Wait* polls the service until the predicate holds or the bound passes;
// the bound only keeps a broken test from hanging, it is never what a test checks.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ready_bound.h"

namespace kivola::test {

// A MESSAGE the client sent to the service.
struct ServiceMessage {
  int seq = 0;
  QString fromUser;
  QString toUser;
  QString contentType;
  QByteArray body;  // exactly the bytes received
  double time = 0;  // seconds since the epoch
  QJsonObject raw;
};

struct Registration {
  QString user;
  QString contact;  // the client's Contact URI
  QString source;   // "ip:port" the REGISTER came from
  int count = 0;    // REGISTER requests seen, challenged ones included
  int lastStatus = 0;
  bool registered = false;
  QString userAgent;
};

struct CallRecord {
  int id = 0;
  QString direction;  // "outgoing": the client called; "incoming": the service called
  QString number;     // number called, or the caller of an incoming call
  QString user;       // the client's SIP user
  QString state;      // calling, ringing, confirmed, ended
  QString outcome;    // answered, busy, unknown, cancelled, declined, rejected, ...
  int finalStatus = 0;
  std::vector<int> responses;  // the client's answers to an incoming call
  QString codec;
  int rtpReceived = 0;
  int rtpSent = 0;
  QString dtmf;
  QString endedBy;  // client, service or empty
  QJsonObject raw;
};

struct SipRequest {
  QString method;
  QString uri;
  QString fromUser;
  QString toUser;
  QString userAgent;
  bool retransmission = false;
  QJsonObject raw;
};

// A page or form the client asked the service's HTTP side for.
struct HttpRequest {
  int seq = 0;
  QString method;
  QString path;
  QByteArray body;                           // exactly the bytes received
  std::map<std::string, QByteArray> fields;  // form fields, percent-decoded bytes
  QJsonObject raw;
};

class FakeService {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultWait = kReady;

  FakeService();
  ~FakeService();
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // Starts the service with this fixture (JSON text) in a fresh temporary
  // folder and waits, bounded, until it listens. False with LastError() set
  // when it does not come up.
  bool Start(const std::string& fixtureJson = "{}");
  void Stop();
  bool Running() const { return pid_ > 0; }
  int Pid() const { return pid_; }

  std::string HttpBase() const;  // "http://127.0.0.1:N"
  int HttpPort() const { return httpPort_; }
  int SipPort() const { return sipPort_; }
  std::filesystem::path Dir() const { return dir_; }
  std::string LastError() const { return lastError_; }
  std::string Log() const;  // the service's request log so far, for failure output

  // Raw control call: method "GET" or "POST", path below /_control/ ("messages").
  // Throws std::runtime_error when the service does not answer with 2xx.
  QJsonObject Control(const std::string& method, const std::string& path, const QJsonObject& body = {});

  std::vector<ServiceMessage> Messages();
  std::optional<ServiceMessage> WaitForMessage(const std::function<bool(const ServiceMessage&)>& predicate,
                                               std::chrono::milliseconds bound = kDefaultWait);
  void Clear();  // forgets messages, requests and ended calls

  std::vector<Registration> Registrations();
  std::optional<Registration> WaitForRegistration(const QString& user, std::chrono::milliseconds bound = kDefaultWait);

  std::vector<CallRecord> Calls();
  std::optional<CallRecord> WaitForCall(const std::function<bool(const CallRecord&)>& predicate,
                                        std::chrono::milliseconds bound = kDefaultWait);

  std::vector<SipRequest> Requests();

  std::vector<HttpRequest> HttpRequests();
  std::optional<HttpRequest> WaitForHttpRequest(const std::function<bool(const HttpRequest&)>& predicate,
                                                std::chrono::milliseconds bound = kDefaultWait);

  // Sends body as a MESSAGE to a registered client; fromUser other than
  // "tovrelbox" forges the sender. The body ends with CR LF unless extra's
  // "line_end" says otherwise (""). A hostile host is played with extra's
  // "source_host" (another loopback address, e.g. "127.0.0.2", to send from)
  // and "via" (the top Via as written; "{port}" is the sending port, ""
  // writes none). Returns the send's id.
  int SendMessageToClient(const QString& user, const QByteArray& body,
                          const QString& fromUser = QStringLiteral("tovrelbox"), const QJsonObject& extra = {});
  // The client's status for a message sent above, 0 while none has come.
  int SentMessageStatus(int id);

  // Scripts the login answer for one login name; mode is "word", "status",
  // "bom", "silent", "delay", "body" or "ok" (back to normal). Extra keys as
  // the control API takes them: word, status, body, delay_ms, bom, times.
  void ScriptLogin(const QString& username, const QString& mode, const QJsonObject& extra = {});
  // Answers every command whose first field is word with these bodies
  // ({1}, {2} ... stand for the command's fields). No bodies: back to normal.
  void ScriptReply(const QString& commandWord, const std::vector<QByteArray>& replyBodies, int delayMs = 0);
  // The start word gets no answer at all, as from a service that is down.
  void ScriptSilence(const QString& commandWord);
  // The callbacks and conferences the service runs ("service-calls").
  QJsonObject ServiceCalls();
  // Sets how a called number behaves: action answer, answer_after, ring,
  // busy, unknown, hangup_after; ms for the timed ones; rtp echo, tone,
  // noise (200 to 3400 Hz) or none.
  // Extra keys as the control API takes them, e.g. {"reinvite": "hold"}.
  void ScriptNumber(const QString& number, const QString& action, int ms = 0,
                    const QString& rtp = QStringLiteral("echo"), int toneHz = 440, const QJsonObject& extra = {});
  // Answers the re-INVITEs that calls to numbers scripted {"reinvite":
  // "hold"} keep waiting; returns how many there were.
  int ReleaseReinvites();
  // What the far end of call `callId` heard: 16-bit samples at 8 kHz.
  std::vector<std::int16_t> Heard(int callId);
  // The sound it sent (rtp "tone" or "noise"), likewise; its first sample
  // was due at the call's "rtp_first_sent_monotonic".
  std::vector<std::int16_t> Sent(int callId);
  // The fixed answer of a form endpoint, e.g. "/service/getaddress.php". A
  // null body leaves the wording to the service, for scripts that only bend
  // its answer (extra {"mode": "delay", "delay_ms": N}, {"bom": true}, ...).
  void ScriptForm(const QString& path, const QByteArray& body, const QJsonObject& extra = {});

  // Calls the registered client; returns the call's id (see Calls()).
  int IncomingCall(const QString& toUser, const QString& caller, const QString& displayName);
  void Hangup(int callId);  // BYE, or CANCEL while it rings

  // Polls condition until it holds or bound passes; returns its last value.
  static bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound = kDefaultWait);

 private:
  std::vector<std::int16_t> Sound(const std::string& what, int callId);

  std::filesystem::path dir_;
  int pid_ = -1;
  int httpPort_ = 0;
  int sipPort_ = 0;
  std::string lastError_;
};

// The path of fake_service.py: $KIVOLA_FAKE_SERVICE, else the build's own.
std::string FakeServiceScript();

}  // namespace kivola::test
