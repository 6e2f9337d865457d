// Fuzzes the reading of the service's two address lists: the HTTP list
// (escaped XML, often behind a byte-order mark) and the "addr" reply. Each
// input is read as both. What is read must be UTF-8 text; an "addr" item is
// split where the program splits it, so no name holds a "|" and neither a
// name nor a phone holds a ","; and a book goes into the in-memory table
// whole, so a listing counts every contact of it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "session/address_book.h"
#include "session/database.h"
#include "tests/fuzz/fuzz_harness.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

bool IsUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3
                               : (lead >> 3) == 0x1E                ? 4
                                                                    : 0;
    if (length == 0 || at + length > text.size()) return false;
    for (std::size_t i = 1; i < length; ++i) {
      if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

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
