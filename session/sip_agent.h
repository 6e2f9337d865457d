// The process's SIP agent: its start with the program's settings, the service
// account, thread registration and the shutdown. One agent per run.
#pragma once

#include <functional>
#include <memory>

#include "sip/engine.h"

// Puts an engine in place before the start (tests put a fake one); without
// one, StartSipStack creates the real engine.
void InstallSipEngine(std::unique_ptr<sip::Engine> engine);

// The running agent, or nullptr before the start and after the shutdown.
sip::Engine* SipAgent();

// Gets the engine ready to start without holding the GUI thread: loads the
// engine's module on a thread of its own (nothing when an engine was put in
// place); `ready` then runs on the GUI thread, where StartSipStack finds the
// module loaded. StartSipStack before that waits for the load.
void PrepareSipStack(std::function<void()> ready);

// Starts the agent: user agent "KIVOLA 20110321", 3 calls, 16 kHz clock, no
// VAD, echo canceller with a 100 ms tail, UDP on a free port and a local
// default account. `callbacks` receives every event of the agent.
bool StartSipStack(sip::Callbacks& callbacks);

// The engine's settings as the program asks for them.
sip::EngineConfig SipStackConfig();

// Adds the service account from the session record as the default account
// and stores its id; a second call replaces the earlier service account.
// False when the engine refused the account (no registration will report).
bool AddServiceAccount();

// The account settings built from the session record.
sip::AccountConfig ServiceAccountConfig();

void RegisterSipThread();
// Stops the recorder: 0, or sip::kRecordingFailed when its file did not
// take the recording (1 without an agent or such a recorder).
int DestroyRecorder(int recorderId);

// Shuts the agent down; a second call does nothing.
void DestroySipAgent();
