// Instant messages of the liblinphone engine: commands out through the
// account, and every incoming MESSAGE reported with where it came from.
#include <memory>

#include "sip/linphone_engine.h"
#include "sip/sip_text.h"

namespace sip {

int LinphoneEngine::SendMessage(int accountId, const std::string& toUri, const std::string& body) {
  if (!Usable()) return 1;
  const auto it = accounts_.find(accountId < 0 ? defaultAccount_ : accountId);
  // The engine sends MESSAGE only through a server account.
  if (it == accounts_.end() || it->second.removed || !it->second.account) return 1;
  const AddressPtr peer = ParseAddress(toUri);
  if (!peer) return 1;
  const LinphoneAddress* local =
      linphone_account_params_get_identity_address(linphone_account_get_params(it->second.account.get()));
  LinphoneCore* core = core_.get();
  const DispatchScope scope(this);

  const ChatRoomParamsPtr params(linphone_core_create_default_chat_room_params(core));
  linphone_chat_room_params_set_backend(params.get(), LinphoneChatRoomBackendBasic);
  linphone_chat_room_params_enable_group(params.get(), FALSE);
  linphone_chat_room_params_enable_encryption(params.get(), FALSE);
  bctbx_list_t* participants = bctbx_list_new(peer.get());
  LinphoneChatRoom* room = linphone_core_search_chat_room(core, params.get(), local, peer.get(), participants);
  if (!room) room = linphone_core_create_chat_room_6(core, params.get(), local, participants);
  bctbx_list_free(participants);
  if (!room) return 1;

  const ChatMessagePtr message(linphone_chat_room_create_empty_message(room));
  if (!message) return 1;
  // The bytes go as they are: commands may be in code page 936.
  const ContentPtr content(linphone_factory_create_content(linphone_factory_get()));
  linphone_content_set_type(content.get(), "text");
  linphone_content_set_subtype(content.get(), "plain");
  linphone_content_set_buffer(content.get(), reinterpret_cast<const uint8_t*>(body.data()), body.size());
  linphone_chat_message_add_content(message.get(), content.get());
  // liblinphone looks a sent message up in its store at every change of its
  // delivery state (and warns when it is not there), so it is stored, in
  // memory only, until its answer came; then it is deleted.
  linphone_chat_message_set_to_be_stored(message.get(), TRUE);
  linphone_chat_message_add_callbacks(message.get(), sentMessageCbs_.get());
  // Held until its answer: liblinphone reports the states of a message to
  // the callbacks of the object the program holds, and drops them with it.
  LinphoneChatMessage* sent = message.get();
  messagesUnderWay_.emplace(sent, linphone_chat_message_ref(sent));
  linphone_chat_message_send(message.get());
  return 0;
}

void LinphoneEngine::HandleSentMessage(LinphoneChatMessage* message, LinphoneChatMessageState state) {
  if (destroyed_) return;
  if (state != LinphoneChatMessageStateDelivered && state != LinphoneChatMessageStateNotDelivered &&
      state != LinphoneChatMessageStateDeliveredToUser && state != LinphoneChatMessageStateDisplayed) {
    return;
  }
  const auto held = messagesUnderWay_.find(message);
  if (held == messagesUnderWay_.end()) return;  // reported final already
  // Deleted, and let go, not from inside its own report: once liblinphone
  // is off the stack.
  const std::shared_ptr<LinphoneChatMessage> sent(held->second.release(), linphone_chat_message_unref);
  messagesUnderWay_.erase(held);
  deferred_.push_back([this, sent] {
    LinphoneChatRoom* room = linphone_chat_message_get_chat_room(sent.get());
    if (!core_ || !room) return;
    const DispatchScope scope(this);
    linphone_chat_room_delete_message(room, sent.get());
  });
}

void LinphoneEngine::HandleMessage(LinphoneChatRoom* room, LinphoneChatMessage* message) {
  (void)room;
  lastAnswered_ = std::chrono::steady_clock::now();
  if (releaseAnswered_ && !releaseAnswered_->isActive()) releaseAnswered_->start(kAnsweredKeptMs);
  if (!callbacks_) return;
  PagerInfo info;
  if (const LinphoneAddress* from = linphone_chat_message_get_from_address(message)) {
    const char* user = linphone_address_get_username(from);
    const char* host = linphone_address_get_domain(from);
    info.from = SipUriText(user ? user : "", host ? host : "", linphone_address_get_port(from));
  }
  if (const LinphoneAddress* to = linphone_chat_message_get_to_address(message)) {
    const char* user = linphone_address_get_username(to);
    const char* host = linphone_address_get_domain(to);
    info.to = SipUriText(user ? user : "", host ? host : "", linphone_address_get_port(to));
  }
  if (const char* type = linphone_chat_message_get_content_type(message)) info.contentType = type;
  const bctbx_list_t* contents = linphone_chat_message_get_contents(message);
  if (contents && contents->data) {
    const auto* content = static_cast<const LinphoneContent*>(contents->data);
    const uint8_t* bytes = linphone_content_get_buffer(content);
    if (bytes) info.body.assign(reinterpret_cast<const char*>(bytes), linphone_content_get_size(content));
  }
  // The engine hands the top Via as it completed it on receipt; the
  // datagram's own source address is in it.
  if (const char* via = linphone_chat_message_get_custom_header(message, "Via")) info.viaAddresses = ViaAddresses(via);
  callbacks_->OnPager(info);
}

}  // namespace sip
