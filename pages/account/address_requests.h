// The address book's requests to the service: a contact added here is sent
// with "cmd=add" (AddAddressThread), a deleted one with "cmd=del"
// (DeleteAddressThread). Each worker takes its own copy of the contact and
// of the login when it starts; its result reaches the window that asked on
// the GUI thread.
#pragma once

#include <QObject>
#include <functional>
#include <optional>
#include <string>

#include "session/address_book.h"

enum class AddAddressResult {
  Confirmed,  // the service answered "ok"
  Refused,    // it answered something else
  Failed,     // no answer
};

// What an add dialog shows for a result; empty for a confirmed one.
std::string AddAddressResultText(AddAddressResult result);
// What a box says of a result that came after the add dialog had closed;
// empty for a confirmed one.
std::string AddAddressLateResultText(AddAddressResult result, const Contact& contact);

// Inserts the contact into the address table and starts AddAddressThread
// for it; the new row's id, or nothing when the local insert failed (nothing
// is sent then). The add dialog calls this after its checks, with itself as
// `asker`: on Confirmed it closes, otherwise it shows AddAddressResultText
// in its message line.
std::optional<std::string> AddContact(QObject* asker, const Contact& contact,
                                      std::function<void(AddAddressResult)> done);

// Sends the contact of local row `rowId`. A refusal removes the row again
// (the service keeps no such contact); with no answer the row stays, since
// the service may well have it. `done` gets the result while `asker` exists;
// once it has gone, a refusal or a lost request is told in a box that names
// the contact, and a refused contact leaves the address page's list.
void AddAddressThread(QObject* asker, Contact contact, std::string rowId, std::function<void(AddAddressResult)> done);

// Sends a contact deleted locally; `failed` runs when no answer came, so the
// contact is still on the service (and returns at the next login).
void DeleteAddressThread(QObject* asker, Contact contact, std::function<void()> failed);

// The text of a delete the service did not receive.
inline constexpr const char* kAddressDeleteFailedText = "删除联系人失败:与服务器通信异常!";
