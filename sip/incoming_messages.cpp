#include "sip/incoming_messages.h"

#include <QRandomGenerator>

#include <charconv>
#include <vector>

#include "sip/sip_text.h"

namespace sip {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool Is(std::string_view name, std::string_view full, std::string_view compact = {}) {
  const auto equal = [](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
      const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
  };
  return equal(name, full) || (!compact.empty() && equal(name, compact));
}

// What the answer and the report need of a request, as received.
struct Request {
  std::string_view method;
  std::vector<std::string_view> vias;  // each Via line's value, in order
  std::string_view from, to, callId, cseq, contentType;
  std::string_view body;
};

// The request in `datagram`; nothing when it is not one this file reads in
// full (a response, a folded or malformed head): the engine reads those.
std::optional<Request> ParseRequest(std::string_view datagram) {
  if (IsSipResponse(datagram)) return std::nullopt;
  Request request;
  std::string_view contentLength;
  bool lengthGiven = false;
  size_t at = 0;
  bool first = true;
  while (true) {
    const size_t end = datagram.find('\n', at);
    if (end == std::string_view::npos) return std::nullopt;  // no end of the head
    std::string_view line = datagram.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (first) {
      first = false;
      const size_t space = line.find(' ');
      if (space == std::string_view::npos || line.substr(line.size() >= 8 ? line.size() - 8 : 0) != " SIP/2.0") {
        return std::nullopt;
      }
      request.method = line.substr(0, space);
      continue;
    }
    if (line.empty()) break;
    if (line.front() == ' ' || line.front() == '\t') return std::nullopt;  // folded: the engine's
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = Trim(line.substr(0, colon));
    const std::string_view value = Trim(line.substr(colon + 1));
    if (Is(name, "Via", "v")) {
      request.vias.push_back(value);
    } else if (Is(name, "From", "f")) {
      request.from = value;
    } else if (Is(name, "To", "t")) {
      request.to = value;
    } else if (Is(name, "Call-ID", "i")) {
      request.callId = value;
    } else if (Is(name, "CSeq")) {
      request.cseq = value;
    } else if (Is(name, "Content-Type", "c")) {
      request.contentType = value;
    } else if (Is(name, "Content-Length", "l")) {
      contentLength = value;
      lengthGiven = true;
    }
  }
  request.body = datagram.substr(at);
  if (lengthGiven) {
    size_t length = 0;
    const auto [end, error] =
        std::from_chars(contentLength.data(), contentLength.data() + contentLength.size(), length);
    if (error != std::errc() || end != contentLength.data() + contentLength.size() || length > request.body.size()) {
      return std::nullopt;
    }
    request.body = request.body.substr(0, length);
  }
  return request;
}

// True when a From or To value has the header parameter `name` ("tag" in
// "<sip:a@b>;tag=x").
bool HasParameter(std::string_view value, std::string_view name) {
  const size_t close = value.rfind('>');
  std::string_view params = value.substr(close == std::string_view::npos ? 0 : close);
  for (size_t semicolon = params.find(';'); semicolon != std::string_view::npos;
       semicolon = params.find(';', semicolon + 1)) {
    const std::string_view param = Trim(params.substr(semicolon + 1, params.find(';', semicolon + 1) - semicolon - 1));
    if (Is(Trim(param.substr(0, param.find('='))), name)) return true;
  }
  return false;
}

// The URI of a From or To value: inside its angle brackets, else up to its
// header parameters.
std::string_view UriOf(std::string_view value) {
  const size_t open = value.find('<');
  if (open != std::string_view::npos) {
    const size_t close = value.find('>', open);
    return close == std::string_view::npos ? std::string_view{} : value.substr(open + 1, close - open - 1);
  }
  return value.substr(0, value.find(';'));
}

// "sip:user@host" of a From or To, the port left out as the engine gave it;
// a URI of another scheme stays as it is.
std::string AddressText(std::string_view value) {
  const std::string_view uri = Trim(UriOf(value));
  if (uri.size() < 4 || !Is(uri.substr(0, 4), "sip:")) return std::string(uri);
  std::string_view rest = uri.substr(4);
  rest = rest.substr(0, rest.find_first_of(";?"));
  const size_t at = rest.rfind('@');
  const std::string_view user = at == std::string_view::npos ? std::string_view{} : rest.substr(0, at);
  std::string_view hostPort = at == std::string_view::npos ? rest : rest.substr(at + 1);
  const std::string_view host = !hostPort.empty() && hostPort.front() == '['
                                    ? hostPort.substr(0, hostPort.find(']') + 1)
                                    : hostPort.substr(0, hostPort.find(':'));
  return SipUriText(user, host, 0);
}

// The top Via as a receiving stack completes it (RFC 3261 18.2.1, RFC 3581):
// "received" with the source address when the sent-by host is another, and
// "rport" with the source port when the sender asked for it.
std::string CompletedVia(std::string_view via, const std::string& sourceHost, int sourcePort) {
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t semicolon = via.find(';', start);
    parts.push_back(
        Trim(via.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start)));
    if (semicolon == std::string_view::npos) break;
    start = semicolon + 1;
  }
  const std::string_view sentBy = Trim(parts[0].substr(
      parts[0].find_first_of(" \t") == std::string_view::npos ? parts[0].size() : parts[0].find_first_of(" \t")));
  std::string_view host = !sentBy.empty() && sentBy.front() == '[' ? sentBy.substr(1, sentBy.find(']') - 1)
                                                                   : sentBy.substr(0, sentBy.find(':'));
  const bool otherHost = host != sourceHost;
  std::string text(parts[0]);
  bool received = false;
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view name = Trim(parts[i].substr(0, parts[i].find('=')));
    if (Is(name, "received") && otherHost) {
      text += ";received=" + sourceHost;
      received = true;
    } else if (Is(name, "rport")) {
      text += ";rport=" + std::to_string(sourcePort);
    } else {
      text += ';';
      text += parts[i];
    }
  }
  if (otherHost && !received) text += ";received=" + sourceHost;
  return text;
}

std::string ToTag() {
  std::string tag(12, '0');
  for (char& c : tag) c = "0123456789abcdef"[QRandomGenerator::global()->bounded(16)];
  return tag;
}

}  // namespace

IncomingMessages::IncomingMessages(const SipSocket& socket, std::string userAgent)
    : socket_(socket), userAgent_(std::move(userAgent)) {}

IncomingMessages::Taken IncomingMessages::Take(const Datagram& datagram, PagerInfo* report) {
  const std::optional<Request> request = ParseRequest(datagram.bytes);
  if (!request || request->method != "MESSAGE" || request->vias.empty() || request->from.empty() ||
      request->to.empty() || request->callId.empty() || HasParameter(request->to, "tag")) {
    return Taken::No;
  }
  const std::string_view cseq = request->cseq;
  if (Trim(cseq.substr(cseq.find_first_of(" \t") == std::string_view::npos ? cseq.size()
                                                                           : cseq.find_first_of(" \t"))) != "MESSAGE") {
    return Taken::No;
  }
  const std::optional<Endpoint> source = Endpoint::Numeric(datagram.sourceHost, datagram.sourcePort);
  if (!source) return Taken::No;
  const auto now = Clock::now();
  Forget(now);

  const std::string_view topLine = request->vias.front();
  const std::string_view top = Trim(topLine.substr(0, topLine.find(',')));
  const std::string key = std::string(TopViaBranch(datagram.bytes)) + '|' + std::string(top.substr(0, top.find(';'))) +
                          '|' + std::string(request->callId) + '|' + std::string(cseq);
  if (const auto repeat = answers_.find(key); repeat != answers_.end()) {
    socket_.SendTo(repeat->second, *source);
    return Taken::Repeat;
  }

  const std::string completed = CompletedVia(top, datagram.sourceHost, datagram.sourcePort);
  std::string answer = "SIP/2.0 200 OK\r\nVia: " + completed;
  if (const size_t comma = topLine.find(','); comma != std::string_view::npos)
    answer += std::string(topLine.substr(comma));
  answer += "\r\n";
  for (size_t i = 1; i < request->vias.size(); ++i) answer += "Via: " + std::string(request->vias[i]) + "\r\n";
  answer += "From: " + std::string(request->from) + "\r\n";
  answer += "To: " + std::string(request->to) + ";tag=" + ToTag() + "\r\n";
  answer += "Call-ID: " + std::string(request->callId) + "\r\n";
  answer += "CSeq: " + std::string(cseq) + "\r\n";
  answer += "User-Agent: " + userAgent_ + "\r\n";
  answer += "Content-Length: 0\r\n\r\n";
  socket_.SendTo(answer, *source);

  answers_.emplace(key, std::move(answer));
  order_.push_back({key, now + kKept});
  if (order_.size() > kMostKept) {
    answers_.erase(order_.front().key);
    order_.pop_front();
  }

  report->from = AddressText(request->from);
  report->to = AddressText(request->to);
  report->contentType = std::string(request->contentType);
  report->body = std::string(request->body);
  report->viaAddresses = ViaAddresses(completed);
  report->sourceHost = datagram.sourceHost;
  report->sourcePort = datagram.sourcePort;
  return Taken::New;
}

void IncomingMessages::ForgetExpired() { Forget(Clock::now()); }

void IncomingMessages::Forget(std::chrono::steady_clock::time_point now) {
  while (!order_.empty() && order_.front().until <= now) {
    answers_.erase(order_.front().key);
    order_.pop_front();
  }
}

}  // namespace sip
