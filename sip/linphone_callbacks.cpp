/*
 * Bridges liblinphone's C callbacks to the engine object. MakeCoreCallbacks builds one callbacks
 * object whose user data is the engine. Each core callback recovers the engine from the core's
 * current callbacks, opens a dispatch scope marked as a callback entry, and forwards to the
 * matching Handle method. Chat rooms get a hook when they are instantiated, so none of their
 * messages is stored. InstallLogHandler adds, once per process, a log sink that passes every line
 * to LogGate, and on each call sets which levels the engine formats.
 */
#include "sip/linphone_callbacks.h"

#include <linphone/logging.h>

#include "sip/linphone_engine.h"
#include "sip/log_filter.h"

namespace sip {
namespace {

// The engine comes back from the user data that MakeCoreCallbacks set on the callbacks liblinphone
// is running now; with no current callbacks, nothing is forwarded.
LinphoneEngine* EngineOf(LinphoneCore* core) {
  LinphoneCoreCbs* cbs = linphone_core_get_current_callbacks(core);
  return cbs ? static_cast<LinphoneEngine*>(linphone_core_cbs_get_user_data(cbs)) : nullptr;
}

void OnCallState(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state, const char*) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    // While this scope is open, work the engine defers (account removals, conference joins, call
    // releases) waits until liblinphone is off the stack.
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleCallState(call, state);
  }
}

void OnRegistration(LinphoneCore* core, LinphoneAccount* account, LinphoneRegistrationState state, const char*) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleRegistration(account, state);
  }
}

void OnMessage(LinphoneCore* core, LinphoneChatRoom* room, LinphoneChatMessage* message) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleMessage(room, message);
  }
}

void OnTransfer(LinphoneCore* core, LinphoneCall* call, LinphoneCallState state) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleTransfer(call, state);
  }
}

void OnConference(LinphoneCore* core, LinphoneConference* conference, LinphoneConferenceState state) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleConference(conference, state);
  }
}

void OnSubscribe(LinphoneCore* core, LinphoneEvent* event, const char*, const LinphoneContent*) {
  if (LinphoneEngine* engine = EngineOf(core)) {
    const LinphoneEngine::DispatchScope scope(engine, LinphoneEngine::Entry::Callback);
    engine->HandleSubscribe(event);
  }
}

// Nothing the engine receives is kept: every chat room it sees is told not to
// store messages.
void OnShouldStore(LinphoneChatRoom*, LinphoneChatMessage* message) {
  linphone_chat_message_set_to_be_stored(message, FALSE);
}

void OnChatRoomState(LinphoneCore*, LinphoneChatRoom* room, LinphoneChatRoomState state) {
  // Later state changes of the room add nothing, so the hook is not stacked again on each change.
  if (state != LinphoneChatRoomStateInstantiated) return;
  const LinphonePtr<LinphoneChatRoomCbs, linphone_chat_room_cbs_unref> cbs(
      linphone_factory_create_chat_room_cbs(linphone_factory_get()));
  linphone_chat_room_cbs_set_chat_message_should_be_stored(cbs.get(), OnShouldStore);
  linphone_chat_room_add_callbacks(room, cbs.get());
}

// Gives the name LogGate writes for each engine level; any level not listed, debug included, reads
// as debug.
const char* LevelName(LinphoneLogLevel level) {
  switch (level) {
    case LinphoneLogLevelFatal:
      return "fatal";
    case LinphoneLogLevelError:
      return "error";
    case LinphoneLogLevelWarning:
      return "warning";
    case LinphoneLogLevelMessage:
      return "message";
    case LinphoneLogLevelTrace:
      return "trace";
    default:
      return "debug";
  }
}

// A null domain or message arrives at LogGate as an empty string, so it never sees a null pointer.
void OnLog(LinphoneLoggingService*, const char* domain, LinphoneLogLevel level, const char* message) {
  LogGate::Write(domain ? domain : "", LevelName(level), message ? message : "");
}

}  // namespace

// The engine pointer is stored as user data, which EngineOf reads back; the callbacks hold no
// other state.
CoreCbsPtr MakeCoreCallbacks(LinphoneFactory* factory, LinphoneEngine* engine) {
  CoreCbsPtr cbs(linphone_factory_create_core_cbs(factory));
  linphone_core_cbs_set_user_data(cbs.get(), engine);
  linphone_core_cbs_set_call_state_changed(cbs.get(), OnCallState);
  linphone_core_cbs_set_account_registration_state_changed(cbs.get(), OnRegistration);
  linphone_core_cbs_set_message_received(cbs.get(), OnMessage);
  linphone_core_cbs_set_transfer_state_changed(cbs.get(), OnTransfer);
  linphone_core_cbs_set_chat_room_state_changed(cbs.get(), OnChatRoomState);
  linphone_core_cbs_set_conference_state_changed(cbs.get(), OnConference);
  linphone_core_cbs_set_subscribe_received(cbs.get(), OnSubscribe);
  return cbs;
}

void InstallLogHandler(bool fullLog) {
  LinphoneLoggingService* service = linphone_logging_service_get();
  // The static initialiser runs once per process, so the sink is added only on the first call;
  // later calls only change the mask and LogGate's mode.
  static const bool installed = [service] {
    const LinphonePtr<LinphoneLoggingServiceCbs, linphone_logging_service_cbs_unref> cbs(
        linphone_factory_create_logging_service_cbs(linphone_factory_get()));
    linphone_logging_service_cbs_set_log_message_written(cbs.get(), OnLog);
    linphone_logging_service_add_callbacks(service, cbs.get());
    return true;
  }();
  (void)installed;
  // The engine formats no line below the mask: by default only errors.
  const unsigned errors = LinphoneLogLevelError | LinphoneLogLevelFatal;
  // With fullLog the mask holds every level, and LogGate is told the same mode.
  const unsigned all =
      errors | LinphoneLogLevelWarning | LinphoneLogLevelMessage | LinphoneLogLevelTrace | LinphoneLogLevelDebug;
  linphone_logging_service_set_log_level_mask(service, fullLog ? all : errors);
  LogGate::SetFullLog(fullLog);
}

}  // namespace sip
