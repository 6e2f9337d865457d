// The address book's working copy: the in-memory table "address" of
// g_memDb, filled from the service's two lists and changed by the page. Text
// is UTF-8 throughout; the service's UTF-8 passes through code page 936 on
// arrival, as every reply of the service does.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CDbSQLite;

struct Contact {
  std::string name;
  std::string phone;

  friend bool operator==(const Contact&, const Contact&) = default;
};

// The answer of the "cmd=list" form: XML whose markup the service sends
// escaped ("&lt;", "&gt;", "&quot;"), often behind a byte-order mark. The
// first top-level element holds one "User" element per contact with the
// attributes "phone" and "name" (a missing one reads empty). Nothing when
// the answer is not a readable document.
std::optional<std::vector<Contact>> ParseAddressList(std::string_view answer);

// The items of an "addr" reply, keyword first: "name|phone" items joined by
// ","; empty items are skipped, the name ends at the first "|" and an item
// without one is all phone. Every item is read.
std::vector<Contact> ParseAddrReply(std::string_view body);

// Replaces all of the user's rows with `contacts`, in their order (the last
// one lists first), as one transaction: a listing sees the old book or the
// new one, never a part of either. False, with the old rows kept, when it
// fails.
bool ReplaceUserContacts(CDbSQLite& db, const std::string& user, const std::vector<Contact>& contacts);

struct ContactRow {
  std::string id;
  std::string name;
  std::string phone;
};

struct ContactPage {
  int count = 0;  // every matching contact, not only this page's
  std::vector<ContactRow> rows;
};

// The user's contacts, or only those whose name is exactly `name`, newest
// first: their count and the `limit` rows after the first `start`. Read
// as one consistent view of the table.
ContactPage ReadContactPage(CDbSQLite& db, const std::string& user, const std::optional<std::string>& name, int start,
                            int limit);

// How many contacts the user has.
int CountContacts(CDbSQLite& db, const std::string& user);

// A contact typed in by the user; its row id, or nothing when the insert
// failed.
std::optional<std::string> InsertContact(CDbSQLite& db, const std::string& user, const Contact& contact);
bool DeleteContact(CDbSQLite& db, const std::string& id);
