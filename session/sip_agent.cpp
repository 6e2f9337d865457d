#include "session/sip_agent.h"

#include <cstdlib>
#include <string_view>

#include "platform/core/gui_thread.h"
#include "session/session_state.h"

namespace {

// The agent is process-wide, like the stack it stands for.
struct AgentRecord {
  std::unique_ptr<sip::Engine> engine;
  bool running = false;
};

AgentRecord& Agent() {
  static AgentRecord record;
  return record;
}

}  // namespace

void InstallSipEngine(std::unique_ptr<sip::Engine> engine) {
  Agent().engine = std::move(engine);
  Agent().running = false;
}

sip::Engine* SipAgent() { return Agent().running ? Agent().engine.get() : nullptr; }

sip::EngineConfig SipStackConfig() {
  sip::EngineConfig config;
  config.userAgent = "KIVOLA 20110321";
  config.maxCalls = 3;
  config.clockRate = 16000;
  config.quality = 10;
  config.noVad = true;
  config.ecOptions = 1;
  config.ecTailMs = 100;
  // Tests and local runs keep every socket on one address.
  if (const char* bind = std::getenv("KIVOLA_SIP_BIND")) config.bindAddress = bind;
  // The engine's whole log, for whoever looks into a fault.
  if (const char* log = std::getenv("KIVOLA_ENGINE_LOG")) config.fullLog = std::string_view(log) == "1";
  // The fixed period the engine was once iterated at, to measure against.
  if (const char* period = std::getenv("KIVOLA_ENGINE_ITERATE_MS")) config.fixedIterateMs = std::atoi(period);
  // Every MESSAGE read by the engine, as the few that come while it reads
  // its socket are (tests).
  if (const char* road = std::getenv("KIVOLA_ENGINE_READS_MESSAGES"))
    config.leaveMessagesToEngine = std::string_view(road) == "1";
  // The echo as it comes back without a canceller, to measure it against.
  if (const char* bypass = std::getenv("KIVOLA_ECHO_BYPASS")) config.echoBypassed = std::string_view(bypass) == "1";
  return config;
}

void PrepareSipStack(std::function<void()> ready) {
  if (Agent().engine) {  // loaded before; running implies it too
    platform::PostToGui(nullptr, std::move(ready));
    return;
  }
  sip::Engine::LoadInBackground(std::move(ready));
}

bool StartSipStack(sip::Callbacks& callbacks) {
  AgentRecord& agent = Agent();
  if (agent.running) return true;
  if (!agent.engine) agent.engine = sip::Engine::Create();
  if (!agent.engine) return false;
  if (agent.engine->Init(SipStackConfig(), &callbacks) != 0) return false;
  int localAccount = -1;
  agent.engine->AddLocalAccount(true, &localAccount);
  if (agent.engine->Start() != 0) return false;
  agent.running = true;
  return true;
}

sip::AccountConfig ServiceAccountConfig() {
  sip::AccountConfig config;
  config.id = "<sip:" + g_session.sipUser + "@" + g_session.serverAddress + ">";
  config.registrarUri = "sip:" + g_session.serverAddress;
  config.realm = "*";
  config.scheme = "Digest";
  config.username = g_session.sipUser;
  config.password = g_session.sipPassword;
  config.allowContactRewrite = true;
  config.keepAliveSec = 10;
  config.regRetrySec = 120;
  return config;
}

bool AddServiceAccount() {
  sip::Engine* engine = SipAgent();
  if (!engine) return false;
  // A second login replaces the earlier service account rather than piling
  // up registrations.
  if (g_session.accountId != -1) engine->RemoveAccount(g_session.accountId);
  int accountId = -1;
  if (engine->AddAccount(ServiceAccountConfig(), true, &accountId) != 0) return false;
  g_session.accountId = accountId;
  return true;
}

void RegisterSipThread() {
  if (sip::Engine* engine = SipAgent()) engine->RegisterThread();
}

int DestroyRecorder(int recorderId) {
  sip::Engine* engine = SipAgent();
  return engine ? engine->RecorderDestroy(recorderId) : 1;
}

void DestroySipAgent() {
  AgentRecord& agent = Agent();
  if (!agent.running) return;
  agent.running = false;
  agent.engine->Destroy();
}
