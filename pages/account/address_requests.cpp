#include "pages/account/address_requests.h"

#include <QPointer>

#include "pages/form_request.h"
#include "platform/gui_thread.h"
#include "platform/workers.h"
#include "session/account_forms.h"
#include "session/database.h"
#include "session/http_post.h"
#include "session/session_state.h"
#include "session/web_pages.h"

std::string AddAddressResultText(AddAddressResult result) {
  switch (result) {
    case AddAddressResult::Confirmed:
      return {};
    case AddAddressResult::Refused:
      return "服务器拒绝增加此联系人!";
    case AddAddressResult::Failed:
      return "与服务器通信异常!";
  }
  return {};
}

bool AddContact(QObject* asker, const Contact& contact,
                std::function<void(AddAddressResult)> done) {
  const std::optional<std::string> rowId = InsertContact(g_memDb, g_session.loginName, contact);
  if (!rowId) return false;
  AddAddressThread(asker, contact, *rowId, std::move(done));
  return true;
}

void AddAddressThread(QObject* asker, Contact contact, std::string rowId,
                      std::function<void(AddAddressResult)> done) {
  platform::Workers::Instance().Start(
      [asker = QPointer<QObject>(asker), contact = std::move(contact), rowId = std::move(rowId),
       done = std::move(done), url = WebPages::AddressForm(), loginName = g_session.loginName,
       password = g_session.loginPassword](const std::atomic<bool>& abort) {
        std::string answer;
        const bool answered = HttpPost(
            url, AddressAddForm(loginName, password, contact.name, contact.phone), &answer, &abort);
        if (abort) return;
        const AddAddressResult result = !answered          ? AddAddressResult::Failed
                                        : IsOkAnswer(answer) ? AddAddressResult::Confirmed
                                                             : AddAddressResult::Refused;
        if (result != AddAddressResult::Confirmed) DeleteContact(g_memDb, rowId);
        if (done) platform::PostWhileAlive(asker, [done, result] { done(result); });
      });
}

void DeleteAddressThread(QObject* asker, Contact contact, std::function<void()> failed) {
  PostFormFor(asker, WebPages::AddressForm(),
              AddressDeleteForm(g_session.loginName, g_session.loginPassword, contact.name,
                                contact.phone),
              [failed = std::move(failed)](bool answered, const std::string&) {
                if (!answered && failed) failed();
              });
}
