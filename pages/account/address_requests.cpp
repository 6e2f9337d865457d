/*
 * Builds the add dialog's result texts and runs the address book's add and delete requests.
 * AddContact inserts the local row first and only then starts AddAddressThread. Its worker posts
 * the form, deletes the row on a refusal and posts the result to the GUI thread. There a QPointer
 * decides whether the dialog's callback receives the result or ReportLateResult tells the user.
 * Deletes go through PostFormFor and report only a missing answer.
 */
#include "pages/account/address_requests.h"

#include <QPointer>

#include "pages/account/main_address.h"
#include "pages/form_request.h"
#include "pages/page_host.h"
#include "pages/page_registry.h"
#include "platform/core/gui_thread.h"
#include "platform/toolkit/message_box.h"
#include "platform/core/workers.h"
#include "session/account_forms.h"
#include "session/database.h"
#include "session/http_post.h"
#include "session/session_state.h"
#include "session/web_pages.h"

namespace {

// The add dialog has closed: the user hears of the contact all the same.
void ReportLateResult(AddAddressResult result, const Contact& contact) {
  // A confirmed contact needs no notice once the dialog is gone.
  if (result == AddAddressResult::Confirmed) return;
  // A refused contact is no longer in the table; the page shows it no more.
  if (result == AddAddressResult::Refused && g_pages.host) g_pages.host->AddressPage().ListAgain();
  // The box names the contact, because no dialog is left to show which one it was.
  platform::MessageBoxLater(QString::fromStdString(AddAddressLateResultText(result, contact)));
}

}  // namespace

std::string AddAddressResultText(AddAddressResult result) {
  switch (result) {
    case AddAddressResult::Confirmed:
      return {};
    case AddAddressResult::Refused:
      return "服务器拒绝增加此联系人!";
    case AddAddressResult::Failed:
      return "与服务器通信异常!";
  }
  // Reached only for a value outside the three enumerators.
  return {};
}

std::string AddAddressLateResultText(AddAddressResult result, const Contact& contact) {
  // Built before the switch even for Confirmed, which then discards it.
  const std::string named = "联系人“" + contact.name + "”(" + contact.phone + ")";
  switch (result) {
    case AddAddressResult::Confirmed:
      return {};
    case AddAddressResult::Refused:
      return "服务器拒绝增加" + named + "!";
    case AddAddressResult::Failed:
      return named + "未能保存到服务器:与服务器通信异常!";
  }
  return {};
}

std::optional<std::string> AddContact(QObject* asker, const Contact& contact,
                                      std::function<void(AddAddressResult)> done) {
  // With no row id, nothing is sent and `done` is never called.
  std::optional<std::string> rowId = InsertContact(g_memDb, g_session.loginName, contact);
  if (rowId) AddAddressThread(asker, contact, *rowId, std::move(done));
  return rowId;
}

void AddAddressThread(QObject* asker, Contact contact, std::string rowId,
                      std::function<void(AddAddressResult)> done) {
  // Everything the worker needs, including the login, is copied into the lambda here on the
  // calling thread. A later change of session or contact therefore does not alter this request.
  platform::Workers::Instance().Start(
      [asker = QPointer<QObject>(asker), contact = std::move(contact), rowId = std::move(rowId),
       done = std::move(done), url = WebPages::AddressForm(), loginName = g_session.loginName,
       password = g_session.loginPassword](const std::atomic<bool>& abort) {
        std::string answer;
        const bool answered = HttpPost(
            url, AddressAddForm(loginName, password, contact.name, contact.phone), &answer, &abort);
        // An aborted worker posts nothing: neither `done` nor the late report runs, and the row
        // stays in the table.
        if (abort) return;
        const AddAddressResult result = !answered          ? AddAddressResult::Failed
                                        : IsOkAnswer(answer) ? AddAddressResult::Confirmed
                                                             : AddAddressResult::Refused;
        // The refused row is deleted here on the worker, before the result is posted. Both the
        // dialog and ListAgain in ReportLateResult therefore find it gone.
        if (result == AddAddressResult::Refused) DeleteContact(g_memDb, rowId);
        // Whether the dialog is still there is looked at on the GUI thread,
        // where it closes.
        platform::PostToGui(nullptr, [asker, done, result, contact] {
          // The QPointer reads null once the dialog has been destroyed.
          if (!asker) {
            ReportLateResult(result, contact);
          } else if (done) {
            done(result);
          }
        });
      });
}

void DeleteAddressThread(QObject* asker, Contact contact, std::function<void()> failed) {
  PostFormFor(asker, WebPages::AddressForm(),
              AddressDeleteForm(g_session.loginName, g_session.loginPassword, contact.name,
                                contact.phone),
              [failed = std::move(failed)](bool answered, const std::string&) {
                // An answer of any content counts as received; only a missing answer runs
                // `failed`.
                if (!answered && failed) failed();
              });
}
