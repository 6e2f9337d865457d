#include "session/address_book.h"

#include <mutex>

#include "platform/markup.h"
#include "session/database.h"
#include "session/reply_fields.h"
#include "session/service_text.h"

namespace {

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
  return FromServiceUtf8(std::move(text));
}

Contact SplitItem(std::string_view item) {
  const std::size_t bar = item.find('|');
  if (bar == std::string_view::npos) return {std::string(), std::string(item)};
  return {std::string(item.substr(0, bar)), std::string(item.substr(bar + 1))};
}

}  // namespace

std::optional<std::vector<Contact>> ParseAddressList(std::string_view answer) {
  platform::CMarkup markup;
  if (!markup.SetDoc(UnescapeMarkup(answer)) || !markup.FindElem()) return std::nullopt;
  std::vector<Contact> contacts;
  while (markup.FindChildElem("User")) {
    contacts.push_back({markup.GetChildAttrib("name"), markup.GetChildAttrib("phone")});
  }
  return contacts;
}

std::vector<Contact> ParseAddrReply(std::string_view body) {
  const std::string text = FromServiceUtf8(std::string(body));
  std::string_view rest = text;
  // The keyword is the first field, however many commas lead it.
  const std::size_t keyword = rest.find_first_not_of(',');
  if (keyword == std::string_view::npos) return {};
  rest.remove_prefix(keyword);
  const std::size_t afterKeyword = rest.find(',');
  rest = afterKeyword == std::string_view::npos ? std::string_view() : rest.substr(afterKeyword);

  std::vector<Contact> contacts;
  std::size_t at = 0;
  while (at < rest.size()) {
    const std::size_t comma = rest.find(',', at);
    const std::size_t end = comma == std::string_view::npos ? rest.size() : comma;
    if (end > at) contacts.push_back(SplitItem(rest.substr(at, end - at)));
    at = end + 1;
  }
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

ContactPage ReadContactPage(CDbSQLite& db, const std::string& user,
                            const std::optional<std::string>& name, int start, int limit) {
  // A refill commits while holding the lock; reading this page under it too
  // keeps the count and the rows from two different books.
  const std::lock_guard lock(g_dbMutex);
  ContactPage page;
  const std::string where = name ? " WHERE username=? AND name=?" : " WHERE username=?";
  {
    const std::unique_ptr<CSqlStatement> count =
        db.Prepare("SELECT COUNT(*) AS shu FROM address" + where);
    count->Bind(1, user);
    if (name) count->Bind(2, *name);
    while (count->NextRow()) page.count = LeadingNumber<int>(count->ColumnText(0));
  }
  const std::unique_ptr<CSqlStatement> rows =
      db.Prepare("SELECT * FROM address" + where + " ORDER BY id DESC LIMIT ? OFFSET ?");
  int next = 1;
  rows->Bind(next++, user);
  if (name) rows->Bind(next++, *name);
  rows->Bind(next++, std::to_string(limit));
  rows->Bind(next++, std::to_string(start));
  while (rows->NextRow()) {
    page.rows.push_back({rows->ColumnText(0), rows->ColumnText(1), rows->ColumnText(2)});
  }
  return page;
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
