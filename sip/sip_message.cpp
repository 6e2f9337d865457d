/*
 * Reads UDP datagrams as SIP through belle-sip and builds replies with it. Parse pairs belle-sip's
 * parsed head with a body cut to its Content-Length, ResponseTo copies a request's routing headers
 * into a new answer, and WireText serialises a message with a Content-Length that matches its
 * body. The Via helpers collect every address a top Via names, and CompleteTopVia adds the source
 * address and port a receiving stack records. AddressWithoutPort writes a From or To as a URI
 * without its port.
 */
#include "sip/sip_message.h"

#include <strings.h>

#include <random>

namespace sip {
namespace {

// A To tag. belle-sip's own random tags share one generator with the engine,
// which runs on another thread.
std::string RandomTag() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // The generator is per thread, so callers on different threads never share its state. It is
  // seeded once per thread from random_device.
  thread_local std::mt19937 generator{std::random_device{}()};
  // The range 0 to 35 indexes only the 36 digits and never the array's trailing NUL.
  std::uniform_int_distribution<int> digit(0, 35);
  std::string tag(10, '0');
  for (char& c : tag) c = kDigits[digit(generator)];
  return tag;
}

std::string Unbracketed(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') return text.substr(1, text.size() - 2);
  return text;
}

}  // namespace

std::optional<SipMessage> SipMessage::Parse(std::string_view datagram) {
  // belle-sip's parser reads a C string: the copy ends in a NUL.
  const std::string text(datagram);
  size_t headLength = 0;
  SipMessage message;
  message.message_ = BelleRef<belle_sip_message_t>(belle_sip_message_parse_raw(text.c_str(), text.size(), &headLength));
  // This also rejects a head length that belle-sip reports beyond the text, so the substr below
  // cannot throw.
  if (!message.message_ || headLength > text.size()) return std::nullopt;
  const std::string_view rest = std::string_view(text).substr(headLength);
  if (const auto* length = message.Header<belle_sip_header_content_length_t>()) {
    const size_t bodyLength = belle_sip_header_content_length_get_content_length(length);
    // A body longer than Content-Length is cut to that length. A shorter one rejects the whole
    // datagram.
    if (bodyLength > rest.size()) return std::nullopt;
    message.body_ = std::string(rest.substr(0, bodyLength));
  } else {
    message.body_ = std::string(rest);  // a datagram ends where its body does
  }
  return message;
}

bool IsMessageRequest(std::string_view datagram) { return datagram.starts_with("MESSAGE "); }

bool SipMessage::IsResponse() const { return belle_sip_message_is_response(message_.get()) != 0; }

// Casting only after the response check keeps BELLE_SIP_REQUEST from being applied to a response.
belle_sip_request_t* SipMessage::Request() const { return IsResponse() ? nullptr : BELLE_SIP_REQUEST(message_.get()); }

int SipMessage::Status() const {
  return IsResponse() ? belle_sip_response_get_status_code(BELLE_SIP_RESPONSE(message_.get())) : 0;
}

std::string SipMessage::TopBranch() const {
  const auto* via = Header<belle_sip_header_via_t>();
  const char* branch = via ? belle_sip_header_via_get_branch(via) : nullptr;
  return branch ? branch : "";
}

std::string BelleText(void* object) {
  char* text = belle_sip_object_to_string(object);
  std::string copy = text ? text : "";
  belle_sip_free(text);
  return copy;
}

BelleRef<belle_sip_response_t> ResponseTo(belle_sip_request_t* request, int status, const char* reason) {
  BelleRef<belle_sip_response_t> response(belle_sip_response_new());
  belle_sip_response_set_status_code(response.get(), status);
  belle_sip_response_set_reason_phrase(response.get(), reason);
  auto* message = BELLE_SIP_MESSAGE(response.get());
  const auto copy = [message](void* header) {
    if (header)
      belle_sip_message_add_header(message, BELLE_SIP_HEADER(belle_sip_object_clone(BELLE_SIP_OBJECT(header))));
  };
  // belle-sip keeps the values of one Via line chained to the first, and
  // lists each too: a value that is the one before's next comes with it.
  const belle_sip_header_t* chained = nullptr;
  // For example, with Vias [a, b, c] where a's next is b: a is copied and carries b with it, b is
  // skipped, and c is copied because b has no next. Without the skip, b would appear twice in the
  // answer.
  for (const belle_sip_list_t* node = belle_sip_message_get_headers(BELLE_SIP_MESSAGE(request), "Via"); node;
       node = node->next) {
    auto* via = BELLE_SIP_HEADER(node->data);
    if (via != chained) copy(via);
    chained = belle_sip_header_get_next(via);
  }
  copy(belle_sip_message_get_header_by_type(request, belle_sip_header_from_t));
  copy(belle_sip_message_get_header_by_type(request, belle_sip_header_to_t));
  copy(belle_sip_message_get_header_by_type(request, belle_sip_header_call_id_t));
  copy(belle_sip_message_get_header_by_type(request, belle_sip_header_cseq_t));
  auto* to = belle_sip_message_get_header_by_type(message, belle_sip_header_to_t);
  // A To tag the request already carries is kept as it is, so a response inside an existing dialog
  // keeps that dialog's tag.
  if (to && !belle_sip_header_to_get_tag(to)) belle_sip_header_to_set_tag(to, RandomTag().c_str());
  return response;
}

std::string WireText(belle_sip_message_t* message, std::string_view body) {
  // Setting rather than adding the header replaces any Content-Length the message already had, so
  // exactly one value is sent and it matches `body`.
  belle_sip_message_set_header(message, BELLE_SIP_HEADER(belle_sip_header_content_length_create(body.size())));
  std::string text = BelleText(message);
  text += body;
  return text;
}

std::vector<std::string> ViaAddresses(const belle_sip_header_via_t* via) {
  if (!via || !belle_sip_header_via_get_host(via)) return {};
  std::vector<std::string> addresses{Unbracketed(belle_sip_header_via_get_host(via))};
  if (const char* received = belle_sip_header_via_get_received(via)) addresses.push_back(Unbracketed(received));
  // Parameter names compare without case: whatever spelling a sender chose,
  // an address it names is counted.
  const auto* parameters = BELLE_SIP_PARAMETERS(via);
  for (const belle_sip_list_t* name = belle_sip_parameters_get_parameter_names(parameters); name; name = name->next) {
    const char* text = static_cast<const char*>(name->data);
    if (strcasecmp(text, "received") != 0 && strcasecmp(text, "maddr") != 0) continue;
    const char* value = belle_sip_parameters_get_parameter(parameters, text);
    addresses.push_back(Unbracketed(value ? value : ""));
  }
  return addresses;
}

std::vector<std::string> ViaAddresses(std::string_view via) {
  const std::string line = "Via: " + std::string(via);
  // belle-sip's Via parser reads a whole header line, so the bare value is given a "Via: " prefix
  // first.
  const BelleRef<belle_sip_header_via_t> parsed(belle_sip_header_via_parse(line.c_str()));
  return ViaAddresses(parsed.get());
}

void CompleteTopVia(belle_sip_request_t* request, const std::string& sourceHost, int sourcePort) {
  auto* via = belle_sip_message_get_header_by_type(request, belle_sip_header_via_t);
  if (!via) return;
  const char* host = belle_sip_header_via_get_host(via);
  // The comparison is textual. A Via with no host at all also gets "received".
  if (!host || sourceHost != host) belle_sip_header_via_set_received(via, sourceHost.c_str());
  // Only a sender that put "rport" in its Via gets its source port written back.
  if (belle_sip_parameters_has_parameter(BELLE_SIP_PARAMETERS(via), "rport")) {
    belle_sip_header_via_set_rport(via, sourcePort);
  }
}

std::string AddressWithoutPort(belle_sip_header_address_t* address) {
  if (!address) return {};
  belle_sip_uri_t* uri = belle_sip_header_address_get_uri(address);
  if (!uri) {
    belle_generic_uri_t* other = belle_sip_header_address_get_absolute_uri(address);
    return other ? BelleText(other) : std::string();
  }
  // A secure URI is returned as belle-sip writes it, port and all.
  if (belle_sip_uri_is_secure(uri)) return BelleText(uri);
  std::string text = "sip:";
  if (const char* user = belle_sip_uri_get_user(uri)) {
    text += user;
    text += '@';
  }
  const std::string host = belle_sip_uri_get_host(uri) ? belle_sip_uri_get_host(uri) : "";
  // A host containing a colon is IPv6 and gets brackets, for example "sip:bob@[::1]".
  text += host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return text;
}

}  // namespace sip
