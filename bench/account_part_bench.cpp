// A part alone: the account pages with 10,000 rows in the bench's own
// process, not the running program: importing an address list of 10,000
// contacts (the HTTP list's XML and the "addr" reply), and the call-record
// page and the address book listing and paging through 10,000 rows. Prints
// the times; the targets are an import under 0.2 s, a listing under 0.2 s,
// and no listing step near a 16 ms frame.
// Run by hand: build/bench/account_part_bench
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "pages/account/main_address.h"
#include "pages/account/main_sms.h"
#include "platform/toolkit/message_box.h"
#include "session/address_book.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/session_state.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 10000;

double Milliseconds(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string EscapedList(int count) {
  std::string xml = "\xEF\xBB\xBF&lt;?xml version=&quot;1.0&quot; encoding=&quot;utf-8&quot;?&gt;&lt;userlist&gt;";
  for (int i = 0; i < count; ++i) {
    xml += "&lt;User phone=&quot;138" + std::to_string(10000000 + i) + "&quot; name=&quot;联系人" + std::to_string(i) +
           "&quot;/&gt;";
  }
  return xml + "&lt;/userlist&gt;";
}

std::string AddrReply(int count) {
  std::string body = "addr";
  for (int i = 0; i < count; ++i) {
    body += ",联系人" + std::to_string(i) + "|138" + std::to_string(10000000 + i);
  }
  return body;
}

// Times `step` over every page a paging walk visits; prints the slowest.
template <class Step>
void Walk(const char* what, int pages, Step step) {
  double total = 0;
  double slowest = 0;
  for (int page = 0; page < pages; ++page) {
    const double ms = Milliseconds(step);
    total += ms;
    slowest = std::max(slowest, ms);
  }
  std::printf("%-52s %8.3f ms per page, slowest %.3f ms (%d pages)\n", what, total / pages, slowest, pages);
}

}  // namespace

int main(int argc, char** argv) {
  std::printf(
      "account_part_bench measures the address import and the account pages in the bench's own process, not the "
      "running program\n");
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::RecordingMessageBoxes boxes;
  QTemporaryDir folder;
  QDir::setCurrent(folder.path());
  g_session.loginName = "alice";

  g_memDb.Open(":memory:");
  CreateAddressTable();
  const std::string list = EscapedList(kRows);
  const std::string reply = AddrReply(kRows);
  std::optional<std::vector<Contact>> parsed;
  const double parseList = Milliseconds([&] { parsed = ParseAddressList(list); });
  const double fillList = Milliseconds([&] { ReplaceUserContacts(g_memDb, "alice", *parsed); });
  std::vector<Contact> items;
  const double parseReply = Milliseconds([&] { items = ParseAddrReply(reply); });
  const double fillReply = Milliseconds([&] { ReplaceUserContacts(g_memDb, "alice", items); });
  std::printf("%-52s %8.1f ms (read %.1f, table %.1f)\n", "import 10,000 contacts from the HTTP list",
              parseList + fillList, parseList, fillList);
  std::printf("%-52s %8.1f ms (read %.1f, table %.1f)\n", "import 10,000 contacts from the addr reply",
              parseReply + fillReply, parseReply, fillReply);
  std::printf("%-52s %8.1f ms\n", "  of which a listing may wait for (the table)", std::max(fillList, fillReply));

  g_db.Open("db.s3db");
  // A user's database as the program keeps it: the call records indexed by
  // user name, as the call-record page makes sure they are.
  EnsureCallRecordIndex(g_db);
  {
    CDbTransaction transaction(g_db);
    const auto insert = g_db.Prepare(
        "INSERT INTO usercdr(callphone,username,lx,calldate,recordname,calltype) "
        "VALUES(?,?,'1','05-01 10:00',NULL,'soft')");
    for (int i = 0; i < 2 * kRows; ++i) {
      insert->Bind(1, "0201" + std::to_string(1000000 + i));
      insert->Bind(2, i % 2 ? "alice" : "bob");  // another user's records beside
      insert->Execute();
    }
    transaction.Commit();
  }

  CMainSms records;
  records.Create(nullptr);
  records.resize(206, 408);
  const double firstRecords = Milliseconds([&] { records.show(); });
  std::printf("%-52s %8.3f ms (%d records)\n", "call-record page shown: count and first page", firstRecords,
              g_recordTotal);
  Walk("call-record page, next through all 10,000", kRows / kRecordPageSize, [&] { records.OnStnClickedNextPage(); });

  CMainAddress book;
  book.Create(nullptr);
  book.resize(206, 408);
  const double firstBook = Milliseconds([&] { book.show(); });
  std::printf("%-52s %8.3f ms (%d contacts)\n", "address book shown: count and first page", firstBook, g_addressCount);
  Walk("address book, next through all 10,000", kRows / kAddressPageSize, [&] { book.OnStnClickedNextPage(); });

  g_db.Close();
  g_memDb.Close();
  return boxes.shown.empty() ? 0 : 1;
}
