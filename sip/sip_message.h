// SIP read and written with belle-sip, the engine's own SIP stack: the
// program's MESSAGE road reads every datagram it looks at and builds every
// request and answer it sends with belle-sip's message API, never by hand.
// Only the backend and the tests that speak SIP include this.
#pragma once

#include <belle-sip/belle-sip.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sip {

// A belle-sip object this scope holds. belle-sip's objects are reference
// counted and come floating (no one holds them yet).
template <typename T>
class BelleRef {
 public:
  BelleRef() = default;
  explicit BelleRef(T* object) : object_(object) {
    if (object_) belle_sip_object_ref(object_);
  }
  ~BelleRef() {
    if (object_) belle_sip_object_unref(object_);
  }
  BelleRef(BelleRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  BelleRef& operator=(BelleRef&& other) noexcept {
    if (this != &other) {
      if (object_) belle_sip_object_unref(object_);
      object_ = std::exchange(other.object_, nullptr);
    }
    return *this;
  }
  BelleRef(const BelleRef&) = delete;
  BelleRef& operator=(const BelleRef&) = delete;

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// belle-sip's type id of each header type the road reads.
template <typename T>
struct HeaderTypeId;
#define KIVOLA_HEADER_TYPE_ID(type)                                       \
  template <>                                                             \
  struct HeaderTypeId<type> {                                             \
    static constexpr belle_sip_type_id_t value = BELLE_SIP_TYPE_ID(type); \
  };
KIVOLA_HEADER_TYPE_ID(belle_sip_header_via_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_from_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_to_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_call_id_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_cseq_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_content_type_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_content_length_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_user_agent_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_www_authenticate_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_proxy_authenticate_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_authorization_t)
KIVOLA_HEADER_TYPE_ID(belle_sip_header_proxy_authorization_t)
#undef KIVOLA_HEADER_TYPE_ID

// One datagram read as SIP: the head as belle-sip parses it, the body as its
// Content-Length delimits it (all that follows the head when it has none).
class SipMessage {
 public:
  // Nothing when belle-sip reads no SIP message in it (a keep-alive line
  // end, garbage), or when its body is shorter than its Content-Length says.
  static std::optional<SipMessage> Parse(std::string_view datagram);

  belle_sip_message_t* get() const { return message_.get(); }
  bool IsResponse() const;
  belle_sip_request_t* Request() const;  // null for a response
  int Status() const;                    // 0 for a request
  const std::string& Body() const { return body_; }

  // The first header of its kind, e.g. Header<belle_sip_header_cseq_t>().
  template <typename T>
  T* Header() const {
    return reinterpret_cast<T*>(_belle_sip_message_get_header_by_type_id(message_.get(), HeaderTypeId<T>::value));
  }
  // The branch of the top Via; empty when it has none.
  std::string TopBranch() const;

 private:
  BelleRef<belle_sip_message_t> message_;
  std::string body_;
};

// True when `datagram` is a MESSAGE request by its method, the first token of
// the request line (RFC 3261 7.1: Method SP Request-URI SP SIP-Version; the
// method is case-sensitive). This one comparison is the only look at raw
// bytes beside belle-sip, and it stands because belle-sip's full read costs
// some 24 million instructions a MESSAGE (its lexer's token pools), far too
// much to spend on the GUI thread, or inside the engine's read of its socket,
// just to tell whose a datagram is; the engine's stack dispatches a request
// on the same token. belle-sip then reads the datagram in full, on the
// program's reader thread, and drops it when it reads no MESSAGE in it.
bool IsMessageRequest(std::string_view datagram);

// An answer to `request` (RFC 3261 8.2.6.2): its Vias, From, To, Call-ID
// and CSeq, and a To tag of our own when its To has none. Safe on any
// thread, for a request no other thread uses.
BelleRef<belle_sip_response_t> ResponseTo(belle_sip_request_t* request, int status, const char* reason);

// The datagram that carries `message`: belle-sip's text of its head, with a
// Content-Length of `body`, then `body`.
std::string WireText(belle_sip_message_t* message, std::string_view body);

// Every address the top Via holds: the sent-by host first, then its
// "received" and "maddr" values, IPv6 brackets dropped. A receiving stack
// writes the datagram's source into "received" whenever the sent-by host
// differs from it (CompleteTopVia), so the source is always among them: a
// sender can add addresses, never hide its own.
std::vector<std::string> ViaAddresses(const belle_sip_header_via_t* via);
// The same for the first Via of a Via header's value
// ("SIP/2.0/UDP host;..."); empty when belle-sip reads no Via in it.
std::vector<std::string> ViaAddresses(std::string_view via);

// The top Via of a received request as the receiving stack completes it
// (RFC 3261 18.2.1, RFC 3581): "received" with the source address when the
// sent-by host is another, "rport" with the source port when the sender
// asked for it.
void CompleteTopVia(belle_sip_request_t* request, const std::string& sourceHost, int sourcePort);

// "sip:user@host" of a From or To, its port left out (an IPv6 host in
// brackets); a URI of another scheme as belle-sip writes it.
std::string AddressWithoutPort(belle_sip_header_address_t* address);

// The text of a belle-sip object as belle-sip writes it.
std::string BelleText(void* object);

}  // namespace sip
