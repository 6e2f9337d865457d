/*
 * Runs the fake service as a Python child process and drives it through its HTTP control path.
 * Start writes the fixture into a fresh temporary folder, spawns the interpreter with fixture,
 * ports-file and log paths, then waits until the child writes its ports file, which gives the HTTP
 * and SIP ports. Every query and script then goes through Control, which sends JSON to
 * /_control/<path> with libcurl and throws on a transport error or a non-2xx status. The list
 * queries turn reply arrays into plain records, and the WaitFor methods poll those lists until a
 * predicate matches. Stop ends the child and deletes the folder, and Start calls Stop first, so
 * one object can be started again.
 */
#include "tests/support/fake_service.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonValue>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace kivola::test {
namespace {

// The sleep between checks in WaitUntil.
constexpr std::chrono::milliseconds kPoll{20};

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// libcurl write callback: appends each chunk to the string given as WRITEDATA and returns the full
// size, since a shorter count makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// A missing or unreadable file reads as an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A missing key or a value of another type reads as an empty string or 0.
QString Str(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString(); }
int Int(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toInt(); }

// The body arrives base64-encoded. `raw` keeps the whole object, so a test can read fields not
// copied here.
ServiceMessage ToMessage(const QJsonObject& o) {
  ServiceMessage m;
  m.seq = Int(o, "seq");
  m.fromUser = Str(o, "from_user");
  m.toUser = Str(o, "to_user");
  m.contentType = Str(o, "content_type");
  m.body = QByteArray::fromBase64(Str(o, "body_b64").toLatin1());
  m.time = o.value(QLatin1String("time")).toDouble();
  m.raw = o;
  return m;
}

Registration ToRegistration(const QJsonObject& o) {
  Registration r;
  r.user = Str(o, "user");
  r.contact = Str(o, "contact");
  r.source = Str(o, "source");
  r.count = Int(o, "count");
  r.lastStatus = Int(o, "last_status");
  r.registered = o.value(QLatin1String("registered")).toBool();
  r.userAgent = Str(o, "user_agent");
  return r;
}

CallRecord ToCall(const QJsonObject& o) {
  CallRecord c;
  c.id = Int(o, "id");
  c.direction = Str(o, "direction");
  c.number = Str(o, "number");
  c.user = Str(o, "user");
  c.state = Str(o, "state");
  c.outcome = Str(o, "outcome");
  c.finalStatus = Int(o, "final_status");
  // Each response status is kept in the order the reply lists it.
  for (const QJsonValue v : o.value(QLatin1String("responses")).toArray()) c.responses.push_back(v.toInt());
  c.codec = Str(o, "codec");
  c.rtpReceived = Int(o, "rtp_received");
  c.rtpSent = Int(o, "rtp_sent");
  c.dtmf = Str(o, "dtmf");
  c.endedBy = Str(o, "ended_by");
  c.raw = o;
  return c;
}

SipRequest ToRequest(const QJsonObject& o) {
  SipRequest r;
  r.method = Str(o, "method");
  r.uri = Str(o, "uri");
  r.fromUser = Str(o, "from_user");
  r.toUser = Str(o, "to_user");
  r.userAgent = Str(o, "user_agent");
  r.retransmission = o.value(QLatin1String("retransmission")).toBool();
  r.raw = o;
  return r;
}

// Form fields as the service's forms read them (it records each field's
// decoded bytes; keys are in Latin-1, one character a byte).
std::map<std::string, QByteArray> FormFields(const QJsonObject& rawFields) {
  std::map<std::string, QByteArray> fields;
  for (auto field = rawFields.begin(); field != rawFields.end(); ++field) {
    // Keys become byte strings through Latin-1, and values are base64-decoded into the raw field
    // bytes.
    fields.emplace(field.key().toLatin1().toStdString(), QByteArray::fromBase64(field.value().toString().toLatin1()));
  }
  return fields;
}

HttpRequest ToHttpRequest(const QJsonObject& o) {
  HttpRequest r;
  r.seq = Int(o, "seq");
  r.method = Str(o, "method");
  r.path = Str(o, "path");
  r.body = QByteArray::fromBase64(Str(o, "body_b64").toLatin1());
  r.fields = FormFields(o.value(QLatin1String("form_raw_b64")).toObject());
  r.raw = o;
  return r;
}

template <typename T, typename F>
std::vector<T> ListOf(const QJsonObject& reply, const char* key, F convert) {
  // A missing key gives an empty list.
  std::vector<T> out;
  for (const QJsonValue v : reply.value(QLatin1String(key)).toArray()) out.push_back(convert(v.toObject()));
  return out;
}

// Polls fetch() until an element satisfies predicate or the bound passes.
template <typename T>
std::optional<T> WaitForElement(const std::function<std::vector<T>()>& fetch,
                                const std::function<bool(const T&)>& predicate, std::chrono::milliseconds bound) {
  // Keeps the first match from the latest fetch; stays empty when the bound passes. An exception
  // from fetch ends the wait.
  std::optional<T> found;
  FakeService::WaitUntil(
      [&] {
        for (const T& item : fetch()) {
          if (predicate(item)) {
            found = item;
            return true;
          }
        }
        return false;
      },
      bound);
  return found;
}

}  // namespace

std::string FakeServiceScript() {
  // A non-empty environment variable overrides the path built into the tests.
  if (const char* env = std::getenv("KIVOLA_FAKE_SERVICE"); env != nullptr && *env != '\0') return env;
  return KIVOLA_FAKE_SERVICE;
}

// Each object initializes libcurl globally, and its destructor cleans up, so the two stay paired.
FakeService::FakeService() { curl_global_init(CURL_GLOBAL_DEFAULT); }

FakeService::~FakeService() {
  Stop();
  curl_global_cleanup();
}

bool FakeService::Start(const std::string& fixtureJson) {
  // Stopping first means a second Start does not leave the old child or folder behind.
  Stop();
  lastError_.clear();
  std::string pattern = (std::filesystem::temp_directory_path() / "kivola-fake-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so `pattern` becomes the folder's path.
  if (mkdtemp(pattern.data()) == nullptr) {
    lastError_ = "cannot make a temporary folder";
    return false;
  }
  dir_ = pattern;
  const auto fixture = dir_ / "fixture.json";
  const auto ports = dir_ / "ports.json";
  const auto output = dir_ / "output.txt";
  // The fixture must exist before the child starts and reads it.
  std::ofstream(fixture, std::ios::binary) << fixtureJson;

  const std::string script = FakeServiceScript();
  const std::string fixtureArg = fixture.string();
  const std::string portsArg = ports.string();
  const std::string logArg = (dir_ / "service.log").string();
  std::vector<std::string> args = {KIVOLA_PYTHON, script,  "--fixture", fixtureArg,          "--ports-file",
                                   portsArg,      "--log", logArg,      "--exit-with-parent"};
  std::vector<char*> argv;
  // These pointers point into `args`, which must stay alive and unchanged until posix_spawn
  // returns.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // stdin is /dev/null. stdout goes to output.txt, and stderr is copied onto it, so the child's
  // startup messages can be put into lastError_.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  // KIVOLA_PYTHON is used as a path, with no PATH search. A non-zero result covers only a spawn
  // that failed.
  const int rc = posix_spawn(&pid, KIVOLA_PYTHON, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    lastError_ = std::string("cannot start ") + KIVOLA_PYTHON;
    return false;
  }
  pid_ = pid;

  bool exited = false;
  // Checks for an exit before the ports file, so a child that dies is caught at once instead of at
  // the end of the bound. Reaping it here with WNOHANG also collects its status.
  const bool up = WaitUntil([&] {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited = true;
      return true;
    }
    return std::filesystem::exists(ports);
  });
  // A reaped child's pid is cleared so Stop does not signal a pid that may belong to another
  // process.
  if (exited) pid_ = -1;
  if (!up || exited) {
    // output.txt is read before Stop deletes the folder.
    lastError_ =
        std::string(exited ? "the fake service exited: " : "the fake service did not come up: ") + ReadFile(output);
    Stop();
    return false;
  }
  const QJsonObject p = QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(ports))).object();
  // A missing key leaves a port at 0.
  httpPort_ = Int(p, "http");
  sipPort_ = Int(p, "sip");
  return true;
}

void FakeService::Stop() {
  if (pid_ > 0) {
    // SIGTERM first, with 5 seconds to exit; then SIGKILL and a blocking wait, so the child is
    // reaped either way.
    kill(pid_, SIGTERM);
    const pid_t pid = pid_;
    const bool ended =
        WaitUntil([pid] { return waitpid(pid, nullptr, WNOHANG) == pid; }, std::chrono::milliseconds(5000));
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing, including from the destructor.
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
  // With httpPort_ at 0, Control throws until the next Start.
  httpPort_ = sipPort_ = 0;
}

std::string FakeService::HttpBase() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

// Empty once stopped, since the log is removed with the folder.
std::string FakeService::Log() const { return dir_.empty() ? std::string() : ReadFile(dir_ / "service.log"); }

QJsonObject FakeService::Control(const std::string& method, const std::string& path, const QJsonObject& body) {
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  // Throws rather than returning an empty object, so a test that calls this before Start fails
  // loudly.
  if (!curl || httpPort_ == 0) throw std::runtime_error("fake service is not running");
  const std::string url = HttpBase() + "/_control/" + path;
  const std::string payload = QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString();
  std::string reply;
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, "Content-Type: application/json"));
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  // "*" keeps proxy settings in the environment from routing the loopback request.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &reply);
  // Only "POST" sends the body and the JSON header. Any other method string becomes a plain GET,
  // and `body` is ignored.
  if (method == "POST") {
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  }
  const CURLcode rc = curl_easy_perform(curl.get());
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  // The thrown message includes the reply text, so the service's own error shows in the test
  // output.
  if (rc != CURLE_OK || status < 200 || status > 299) {
    throw std::runtime_error(
        "control " + method + " " + path +
        " failed: " + (rc != CURLE_OK ? std::string(curl_easy_strerror(rc)) : std::to_string(status)) + " " + reply);
  }
  // A reply that is not a JSON object gives an empty object.
  return QJsonDocument::fromJson(QByteArray::fromStdString(reply)).object();
}

std::vector<ServiceMessage> FakeService::Messages() {
  return ListOf<ServiceMessage>(Control("GET", "messages"), "messages", ToMessage);
}

std::optional<ServiceMessage> FakeService::WaitForMessage(const std::function<bool(const ServiceMessage&)>& predicate,
                                                          std::chrono::milliseconds bound) {
  return WaitForElement<ServiceMessage>([this] { return Messages(); }, predicate, bound);
}

void FakeService::Clear() { Control("POST", "clear"); }

std::vector<Registration> FakeService::Registrations() {
  return ListOf<Registration>(Control("GET", "registrations"), "registrations", ToRegistration);
}

std::optional<Registration> FakeService::WaitForRegistration(const QString& user, std::chrono::milliseconds bound) {
  return WaitForElement<Registration>([this] { return Registrations(); },
                                      [&user](const Registration& r) { return r.user == user && r.registered; }, bound);
}

std::vector<CallRecord> FakeService::Calls() { return ListOf<CallRecord>(Control("GET", "calls"), "calls", ToCall); }

std::optional<CallRecord> FakeService::WaitForCall(const std::function<bool(const CallRecord&)>& predicate,
                                                   std::chrono::milliseconds bound) {
  return WaitForElement<CallRecord>([this] { return Calls(); }, predicate, bound);
}

std::vector<SipRequest> FakeService::Requests() {
  return ListOf<SipRequest>(Control("GET", "requests"), "requests", ToRequest);
}

std::vector<HttpRequest> FakeService::HttpRequests() {
  // This endpoint lists its entries under "requests".
  return ListOf<HttpRequest>(Control("GET", "http-requests"), "requests", ToHttpRequest);
}

std::optional<HttpRequest> FakeService::WaitForHttpRequest(const std::function<bool(const HttpRequest&)>& predicate,
                                                           std::chrono::milliseconds bound) {
  return WaitForElement<HttpRequest>([this] { return HttpRequests(); }, predicate, bound);
}

int FakeService::SendMessageToClient(const QString& user, const QByteArray& body, const QString& fromUser,
                                     const QJsonObject& extra) {
  QJsonObject args = extra;
  args.insert("to_user", user);
  args.insert("body_b64", QString::fromLatin1(body.toBase64()));
  args.insert("from_user", fromUser);
  return Int(Control("POST", "send-message", args), "id");
}

int FakeService::SentMessageStatus(int id) {
  for (const QJsonValue v : Control("GET", "sent-messages").value(QLatin1String("messages")).toArray()) {
    const QJsonObject m = v.toObject();
    // Returns 0 when the id is not in the list.
    if (Int(m, "id") == id) return Int(m, "status");
  }
  return 0;
}

void FakeService::ScriptLogin(const QString& username, const QString& mode, const QJsonObject& extra) {
  QJsonObject body = extra;
  body.insert("username", username);
  body.insert("mode", mode);
  Control("POST", "script-login", body);
}

void FakeService::ScriptReply(const QString& commandWord, const std::vector<QByteArray>& replyBodies, int delayMs) {
  QJsonObject body{{"command_word", commandWord}, {"delay_ms", delayMs}};
  // Empty replyBodies leaves out the key altogether, unlike ScriptSilence, which sends an empty
  // array.
  if (!replyBodies.empty()) {
    QJsonArray bodies;
    for (const QByteArray& b : replyBodies) bodies.append(QJsonObject{{"body_b64", QString::fromLatin1(b.toBase64())}});
    body.insert("reply_bodies", bodies);
  }
  Control("POST", "script-reply", body);
}

void FakeService::ScriptNumber(const QString& number, const QString& action, int ms, const QString& rtp, int toneHz,
                               const QJsonObject& extra) {
  QJsonObject args = extra;
  // These named arguments overwrite any entries with the same keys in `extra`.
  for (const auto& [key, value] : {std::pair<QString, QJsonValue>{"number", number},
                                   {"action", action},
                                   {"ms", ms},
                                   {"rtp", rtp},
                                   {"tone_hz", toneHz}}) {
    args.insert(key, value);
  }
  Control("POST", "script-number", args);
}

// Returns the reply's "released" field, or 0 when it is absent.
int FakeService::ReleaseReinvites() { return Int(Control("POST", "release-reinvites", QJsonObject{}), "released"); }

std::vector<std::int16_t> FakeService::Heard(int callId) { return Sound("heard", callId); }

std::vector<std::int16_t> FakeService::Sent(int callId) { return Sound("sent", callId); }

std::vector<std::int16_t> FakeService::Sound(const std::string& what, int callId) {
  const QByteArray pcm =
      QByteArray::fromBase64(Control("GET", what + "?id=" + std::to_string(callId))["pcm_b64"].toString().toLatin1());
  // An odd trailing byte is dropped.
  std::vector<std::int16_t> samples(static_cast<std::size_t>(pcm.size()) / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const auto low = static_cast<std::uint8_t>(pcm[static_cast<qsizetype>(2 * i)]);
    const auto high = static_cast<std::uint8_t>(pcm[static_cast<qsizetype>(2 * i + 1)]);
    // Little-endian: bytes 0x34, 0x12 give 0x1234 (4660), and 0x00, 0x80 give −32768.
    samples[i] = static_cast<std::int16_t>(low | (high << 8));
  }
  return samples;
}

void FakeService::ScriptSilence(const QString& commandWord) {
  Control("POST", "script-reply", {{"command_word", commandWord}, {"reply_bodies", QJsonArray()}});
}

QJsonObject FakeService::ServiceCalls() { return Control("GET", "service-calls"); }

void FakeService::ScriptForm(const QString& path, const QByteArray& body, const QJsonObject& extra) {
  QJsonObject args = extra;
  args.insert("path", path);
  // A null body leaves out body_b64; an empty, non-null one sends an empty string.
  if (!body.isNull()) args.insert("body_b64", QString::fromLatin1(body.toBase64()));
  Control("POST", "script-form", args);
}

int FakeService::IncomingCall(const QString& toUser, const QString& caller, const QString& displayName) {
  return Int(Control("POST", "incoming-call", {{"to_user", toUser}, {"caller", caller}, {"display_name", displayName}}),
             "id");
}

void FakeService::Hangup(int callId) { Control("POST", "hangup", {{"id", callId}}); }

// The condition is checked before the deadline, so it runs at least once even with a zero bound.
// This blocks the calling thread and processes no events while it sleeps.
bool FakeService::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (true) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace kivola::test
