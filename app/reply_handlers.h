// The handlers of the service's replies, one per keyword or family. Each
// reads its fields, writes the session fields it names and touches a window
// only while that window is open.
#pragma once

#include <string_view>

#include "app/reply_windows.h"
#include "session/reply_fields.h"

// One reply: its body as received, less the line ends a sender may put at
// its end, and the body's fields.
struct ServiceReply {
  explicit ServiceReply(std::string_view text) : body(WithoutTrailingLineEnds(text)), fields(body) {}

  const std::string& operator[](std::size_t n) const { return fields[n]; }

  std::string_view body;
  ReplyFields fields;
};

void OnAddrReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnSetBindPhoneReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnPsadReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnUserInfoReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnPingReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnSendMsgReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnAdLinkReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnUserMoneyReply(const ServiceReply& reply, const ReplyWindows& windows);
// Any of the service's refusals; a keyword that is none of them is ignored.
void OnRefusalReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnStartMeetmeReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnMeetmeStatsReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnNoticeReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnCallbackStatsReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnStartCallbackReply(const ServiceReply& reply, const ReplyWindows& windows);
void OnUserLoginReply(const ServiceReply& reply, const ReplyWindows& windows);
