// Fuzzes the reply split, the sender check and the dispatcher. Each input is
// a MESSAGE body; it is split and checked against what a split must give,
// read as a From value, and dispatched into a full set of offscreen windows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/reply_dispatcher.h"
#include "session/reply_fields.h"
#include "session/session_state.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

// What every split must hold: no empty field, no comma, at most the limit,
// and together the body's non-empty runs in order.
void CheckSplit(std::string_view body) {
  const ReplyFields fields(body);
  if (fields.Count() > ReplyFields::kMaxFields) std::abort();
  if (!fields[0].empty() || !fields[fields.Count() + 1].empty()) std::abort();
  std::size_t at = 0;
  for (std::size_t n = 1; n <= fields.Count(); ++n) {
    const std::string& field = fields[n];
    if (field.empty() || field.find(',') != std::string::npos) std::abort();
    while (at < body.size() && body[at] == ',') ++at;
    if (body.substr(at, field.size()) != field) std::abort();
    at += field.size();
  }
  if (fields.Count() < ReplyFields::kMaxFields && body.substr(at).find_first_not_of(',') != std::string_view::npos) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHarness& harness = FuzzHarness::Instance();
  const std::string_view body(reinterpret_cast<const char*>(data), size);

  CheckSplit(body);
  static_cast<void>(IsFromControlUser(body, "10.0.0.5", {}, {"10.0.0.5"}));

  g_session = SessionState{};
  g_session.channelFlag = size % 2 == 0 ? "00" : "01";
  DispatchServiceReply(body, harness.Windows().All());
  DispatchServiceReply(body, ReplyWindows{});
  // The boxes and close requests that the handlers queued.
  harness.Settle();
  return 0;
}
