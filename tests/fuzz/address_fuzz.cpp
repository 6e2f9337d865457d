// Fuzzes the reading of the service's two address lists: the HTTP list
// (escaped XML, often behind a byte-order mark) and the "addr" reply. Each
// input is read as both. What is read must be UTF-8 text; an "addr" item is
// split where the program splits it, so no name holds a "|" and neither a
// name nor a phone holds a ","; and a book goes into the in-memory table
// whole, so a listing counts every contact of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/address_book.h"
#include "session/database.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void Store(const std::vector<Contact>& contacts) {
  for (const Contact& contact : contacts) Require(IsUtf8(contact.name) && IsUtf8(contact.phone));
  Require(ReplaceUserContacts(g_memDb, "fuzz", contacts));
  const ContactPage page = ReadContactPage(g_memDb, "fuzz", std::nullopt, 0, 14);
  Require(page.count == static_cast<int>(contacts.size()));
  Require(page.rows.size() == std::min<std::size_t>(contacts.size(), 14));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzHarness& harness = FuzzHarness::Instance();
  static const bool opened = g_memDb.Open(":memory:") && CreateAddressTable();
  Require(opened);
  const std::string_view answer(reinterpret_cast<const char*>(data), size);

  if (const auto list = ParseAddressList(answer)) Store(*list);

  const std::vector<Contact> items = ParseAddrReply(answer);
  for (const Contact& item : items) {
    Require(item.name.find('|') == std::string::npos);
    Require(item.name.find(',') == std::string::npos && item.phone.find(',') == std::string::npos);
  }
  Store(items);
  harness.Settle();
  return 0;
}
