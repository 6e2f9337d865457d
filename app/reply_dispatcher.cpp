#include "app/reply_dispatcher.h"

#include <array>

#include "app/reply_handlers.h"
#include "platform/core/gui_thread.h"
#include "session/reply_sender.h"
#include "session/session_state.h"

namespace {

using Handler = void (*)(const ServiceReply&, const ReplyWindows&);

struct KeywordHandler {
  std::string_view keyword;
  Handler handler;
};

// In the service's order; the first equal keyword decides.
constexpr std::array kHandlers = {
    KeywordHandler{"addr", OnAddrReply},
    KeywordHandler{"setbindphone", OnSetBindPhoneReply},
    KeywordHandler{"psad", OnPsadReply},
    KeywordHandler{"userinfo", OnUserInfoReply},
    KeywordHandler{"ping", OnPingReply},
    KeywordHandler{"sendmsg", OnSendMsgReply},
    KeywordHandler{"adlink", OnAdLinkReply},
    KeywordHandler{"usermoney", OnUserMoneyReply},
    KeywordHandler{"startmeetme", OnStartMeetmeReply},
    KeywordHandler{"meetmestats", OnMeetmeStatsReply},
    KeywordHandler{"warning", OnNoticeReply},
    KeywordHandler{"warningclose", OnNoticeReply},
    KeywordHandler{"close", OnNoticeReply},
    KeywordHandler{"callbackstats", OnCallbackStatsReply},
    KeywordHandler{"startcallback", OnStartCallbackReply},
    KeywordHandler{"userlogin", OnUserLoginReply},
};

}  // namespace

void DispatchServiceReply(std::string_view body, const ReplyWindows& windows) {
  const ServiceReply reply(body);
  const std::string& keyword = reply.fields.Keyword();
  for (const KeywordHandler& entry : kHandlers) {
    if (keyword == entry.keyword) {
      entry.handler(reply, windows);
      return;
    }
  }
  // The refusals' own table knows their keywords and where each is written.
  OnRefusalReply(reply, windows);
}

void on_pager(const sip::PagerInfo& message) {
  if (!platform::OnGuiThread()) {
    // The session record and the windows belong to the GUI thread; queued
    // replies keep the order the engine delivered them in.
    platform::PostToGui(nullptr, [message] { on_pager(message); });
    return;
  }
  if (!IsServiceReply(message, g_session)) return;
  DispatchServiceReply(message.body, OpenReplyWindows());
}
