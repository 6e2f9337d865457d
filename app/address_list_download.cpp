#include "app/address_list_download.h"

#include "platform/core/workers.h"
#include "session/account_forms.h"
#include "session/address_book.h"
#include "session/database.h"
#include "session/http_post.h"
#include "session/session_state.h"
#include "session/web_pages.h"

void StartAddressListDownload() {
  platform::Workers::Instance().Start(
      [loginName = g_session.loginName, password = g_session.loginPassword](
          const std::atomic<bool>& abort) { DownloadAddressList(loginName, password, &abort); });
}

bool DownloadAddressList(const std::string& loginName, const std::string& password,
                         const std::atomic<bool>* abort) {
  std::string answer;
  if (!HttpPost(WebPages::AddressForm(), AddressListForm(loginName, password), &answer, abort)) {
    return false;
  }
  const std::optional<std::vector<Contact>> contacts = ParseAddressList(answer);
  if (!contacts || (abort && *abort)) return false;
  // The service's book replaces the one held, whichever of the two lists
  // arrives last, so no contact is listed twice.
  return ReplaceUserContacts(g_memDb, loginName, *contacts);
}
