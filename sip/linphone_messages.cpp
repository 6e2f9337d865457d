// Instant messages of the liblinphone engine: commands out through the
// account (sent by the program itself, see outgoing_messages.h), and every
// incoming MESSAGE reported with where it came from: the program takes them
// off the socket itself (incoming_messages.h), and the engine reads only
// those that come while it reads its socket.
#include <cstring>

#include "sip/engine_reads.h"
#include "sip/linphone_engine.h"
#include "sip/log_filter.h"
#include "sip/outgoing_messages.h"
#include "sip/sip_text.h"

namespace sip {

int LinphoneEngine::SendMessage(int accountId, const std::string& toUri, const std::string& body) {
  if (!Usable() || !outgoing_) return 1;
  const auto it = accounts_.find(accountId < 0 ? defaultAccount_ : accountId);
  // Messages go only through a server account.
  if (it == accounts_.end() || it->second.removed || !it->second.account || !it->second.credentials) return 1;
  const AddressPtr peer = ParseAddress(toUri);
  if (!peer || linphone_address_get_scheme(peer.get()) == nullptr ||
      strcasecmp(linphone_address_get_scheme(peer.get()), "sip") != 0) {
    return 1;
  }
  const LinphoneAccountParams* params = linphone_account_get_params(it->second.account.get());
  const LinphoneAddress* identity = linphone_account_params_get_identity_address(params);
  const LinphoneAddress* server = linphone_account_params_get_server_address(params);
  if (!identity || !server || !linphone_address_get_domain(server)) return 1;
  MessageAccount account;
  account.identity = UriOnly(identity);
  account.serverHost = linphone_address_get_domain(server);
  account.serverPort = linphone_address_get_port(server) > 0 ? linphone_address_get_port(server) : 5060;
  const LinphoneAuthInfo* credentials = it->second.credentials.get();
  if (const char* user = linphone_auth_info_get_username(credentials)) account.username = user;
  if (const char* password = linphone_auth_info_get_password(credentials)) account.password = password;
  // The URI as the engine writes it, port kept: nothing of the caller's text
  // that is no part of a URI reaches the request.
  outgoing_->Send(account, UriOnly(peer.get()), body);
  return 0;
}

namespace {

// A MESSAGE as the engine hands it on: without its source.
PagerInfo WhatTheEngineTells(LinphoneChatMessage* message) {
  PagerInfo info;
  if (const LinphoneAddress* from = linphone_chat_message_get_from_address(message)) {
    const char* user = linphone_address_get_username(from);
    const char* host = linphone_address_get_domain(from);
    info.from = SipUriText(user ? user : "", host ? host : "", 0);
  }
  if (const LinphoneAddress* to = linphone_chat_message_get_to_address(message)) {
    const char* user = linphone_address_get_username(to);
    const char* host = linphone_address_get_domain(to);
    info.to = SipUriText(user ? user : "", host ? host : "", 0);
  }
  if (const char* type = linphone_chat_message_get_content_type(message)) info.contentType = type;
  const bctbx_list_t* contents = linphone_chat_message_get_contents(message);
  if (contents && contents->data) {
    const auto* content = static_cast<const LinphoneContent*>(contents->data);
    const uint8_t* bytes = linphone_content_get_buffer(content);
    if (bytes) info.body.assign(reinterpret_cast<const char*>(bytes), linphone_content_get_size(content));
  }
  if (const char* via = linphone_chat_message_get_custom_header(message, "Via")) {
    info.viaAddresses = ViaAddresses(std::string_view(via));
  }
  return info;
}

}  // namespace

std::optional<IncomingMessages::Taken> LinphoneEngine::SortEngineRead(const char* callId, PagerInfo* info) {
  if (!socket_ || !incoming_ || !callId) return std::nullopt;
  // The engine reports a request inside the read that brought it: the
  // latest read is the one, but for a report that came later.
  for (const Datagram& read : LatestReads(socket_->Descriptor())) {
    std::optional<SipMessage> request = SipMessage::Parse(read.bytes);
    if (!request || request->IsResponse()) continue;
    const auto* id = request->Header<belle_sip_header_call_id_t>();
    const char* readId = id ? belle_sip_header_call_id_get_call_id(id) : nullptr;
    if (!readId || std::strcmp(readId, callId) != 0) continue;
    const IncomingMessages::Taken taken = incoming_->NoteEngineRead(*request, read, info);
    if (taken == IncomingMessages::Taken::No) return std::nullopt;
    return taken;
  }
  return std::nullopt;
}

void LinphoneEngine::HandleMessage(LinphoneChatRoom* room, LinphoneChatMessage* message) {
  (void)room;
  NoteAnswered();
  if (!callbacks_) return;
  PagerInfo info;
  const std::optional<IncomingMessages::Taken> sorted =
      SortEngineRead(linphone_chat_message_get_call_id(message), &info);
  if (sorted && *sorted != IncomingMessages::Taken::New) return;  // obeyed once already
  if (!sorted) {
    // What the engine tells: no source, so the sender check hears none of it.
    if (!sourcelessNoticed_) {
      sourcelessNoticed_ = true;
      LogGate::Write("kivola", "error",
                     socket_ && !ReadsSeen(socket_->Descriptor())
                         ? "the engine reads its SIP socket around the program: a request it reads itself has no "
                           "known source, and its sender is not heard"
                         : "a request the engine read itself was not among its latest reads: its sender is not "
                           "heard");
    }
    info = WhatTheEngineTells(message);
  }
  callbacks_->OnPager(info);
}

void LinphoneEngine::HandleSubscribe(LinphoneEvent* event) {
  // The program serves no event package: every subscription is refused with
  // 489, as RFC 6665 wants for an event the notifier does not know.
  linphone_event_deny_subscription(event, LinphoneReasonBadEvent);
}

}  // namespace sip
