/*
 * Turns the service's two contact-list answers into Contact lists and keeps the user's rows of the
 * "address" table in step with them. ParseAddressList reads the XML answer after undoing its
 * escaped markup, and ParseAddrReply reads the comma-separated reply; either list can go to
 * ReplaceUserContacts, which swaps the user's rows inside one transaction. The page read, the
 * count and the single insert hold g_dbMutex, and CountContactsLocked relies on its caller holding
 * it. ContactsOf supplies the WHERE clause shared by the count and the page, so both filter the
 * same rows.
 */
#include "session/address_book.h"

#include <limits>
#include <mutex>

#include "platform/core/markup.h"
#include "session/database.h"
#include "session/reply_fields.h"
#include "session/service_text.h"

namespace {

// Only a mark at the very start of the answer is dropped.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The markup as the service meant it: only the three escapes of its markup
// are undone here, in one pass; references inside values are the XML reader's.
std::string UnescapeMarkup(std::string_view answer) {
  static constexpr std::pair<std::string_view, char> kEscapes[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
  if (answer.starts_with(kByteOrderMark)) answer.remove_prefix(kByteOrderMark.size());
  std::string text;
  text.reserve(answer.size());
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::size_t amp = answer.find('&', at);
    text.append(answer.substr(at, amp == std::string_view::npos ? std::string_view::npos : amp - at));
    if (amp == std::string_view::npos) break;
    at = amp + 1;
    // An "&" that starts none of the three escapes is kept, and scanning resumes just after it:
    // "&&lt;" gives "&<", while "&amp;lt;" comes through unchanged for the XML reader.
    char plain = '&';
    for (const auto& [escape, character] : kEscapes) {
      if (answer.substr(amp).starts_with(escape)) {
        plain = character;
        at = amp + escape.size();
        break;
      }
    }
    text.push_back(plain);
  }
  // The unescaped text then passes through FromServiceUtf8, the same conversion ParseAddrReply
  // applies to its reply.
  return FromServiceUtf8(std::move(text));
}

Contact SplitItem(std::string_view item) {
  const std::size_t bar = item.find('|');
  // Without a bar the whole item is the phone and the name is empty, so "13800" gives {"",
  // "13800"}.
  if (bar == std::string_view::npos) return {std::string(), std::string(item)};
  return {std::string(item.substr(0, bar)), std::string(item.substr(bar + 1))};
}

}  // namespace

std::optional<std::vector<Contact>> ParseAddressList(std::string_view answer) {
  platform::CMarkup markup;
  // An answer that does not parse, or has no top-level element, gives nothing rather than an empty
  // list; a document with no "User" children gives an empty list.
  if (!markup.SetDoc(UnescapeMarkup(answer)) || !markup.FindElem()) return std::nullopt;
  std::vector<Contact> contacts;
  while (markup.FindChildElem("User")) {
    contacts.push_back({markup.GetChildAttrib("name"), markup.GetChildAttrib("phone")});
  }
  return contacts;
}

std::vector<Contact> ParseAddrReply(std::string_view body) {
  // The keyword is the first field, however many commas lead it; every
  // other field is a contact.
  const std::vector<std::string> fields =
      SplitFields(FromServiceUtf8(std::string(body)), std::numeric_limits<std::size_t>::max());
  std::vector<Contact> contacts;
  // Starting at 1 skips the keyword: "addr,a|1,b|2" gives two contacts.
  for (std::size_t i = 1; i < fields.size(); ++i) contacts.push_back(SplitItem(fields[i]));
  return contacts;
}

bool ReplaceUserContacts(CDbSQLite& db, const std::string& user,
                         const std::vector<Contact>& contacts) {
  CDbTransaction transaction(db);
  if (!transaction.Begun()) return false;
  if (!db.ExecuteSql("DELETE FROM address WHERE username=?", {user})) return false;
  const std::unique_ptr<CSqlStatement> insert =
      db.Prepare("INSERT INTO address(name, phone, username) VALUES(?, ?, ?)");
  for (const Contact& contact : contacts) {
    if (!insert->Bind(1, contact.name) || !insert->Bind(2, contact.phone) ||
        !insert->Bind(3, user) || !insert->Execute()) {
      return false;
    }
  }
  return transaction.Commit();
}

namespace {

std::string ContactsOf(const std::optional<std::string>& name) {
  // Both clauses take the user as parameter 1 and, when a name is given, the name as parameter 2;
  // callers must bind in that order.
  return name ? " WHERE username=? AND name=?" : " WHERE username=?";
}

// The user's contacts (of that name, if given); the caller holds the lock.
int CountContactsLocked(CDbSQLite& db, const std::string& user, const std::optional<std::string>& name) {
  const std::unique_ptr<CSqlStatement> count =
      db.Prepare("SELECT COUNT(*) AS shu FROM address" + ContactsOf(name));
  count->Bind(1, user);
  if (name) count->Bind(2, *name);
  int total = 0;
  while (count->NextRow()) total = LeadingNumber<int>(count->ColumnText(0));
  return total;
}

}  // namespace

ContactPage ReadContactPage(CDbSQLite& db, const std::string& user,
                            const std::optional<std::string>& name, int start, int limit) {
  // A refill commits while holding the lock; reading this page under it too
  // keeps the count and the rows from two different books.
  const std::lock_guard lock(g_dbMutex);
  ContactPage page;
  page.count = CountContactsLocked(db, user, name);
  const std::string where = ContactsOf(name);
  const std::unique_ptr<CSqlStatement> rows =
      db.Prepare("SELECT * FROM address" + where + " ORDER BY id DESC LIMIT ? OFFSET ?");
  // next counts the parameter slots, so LIMIT and OFFSET land at 2 and 3 without a name and at 3
  // and 4 with one.
  int next = 1;
  rows->Bind(next++, user);
  if (name) rows->Bind(next++, *name);
  // For example, start 20 with limit 10 gives the 21st to 30th newest rows.
  rows->Bind(next++, std::to_string(limit));
  rows->Bind(next++, std::to_string(start));
  while (rows->NextRow()) {
    page.rows.push_back({rows->ColumnText(0), rows->ColumnText(1), rows->ColumnText(2)});
  }
  return page;
}

int CountContacts(CDbSQLite& db, const std::string& user) {
  const std::lock_guard lock(g_dbMutex);
  return CountContactsLocked(db, user, std::nullopt);
}

std::optional<std::string> InsertContact(CDbSQLite& db, const std::string& user,
                                         const Contact& contact) {
  const std::lock_guard lock(g_dbMutex);
  const std::unique_ptr<CSqlStatement> insert =
      db.Prepare("INSERT INTO address(name, phone, username) VALUES(?, ?, ?) RETURNING id");
  insert->Bind(1, contact.name);
  insert->Bind(2, contact.phone);
  insert->Bind(3, user);
  std::optional<std::string> id;
  while (insert->NextRow()) id = insert->ColumnText(0);
  return id;
}

bool DeleteContact(CDbSQLite& db, const std::string& id) {
  return db.ExecuteSql("DELETE FROM address WHERE id=?", {id});
}
