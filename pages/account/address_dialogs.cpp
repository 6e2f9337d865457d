#include "pages/account/address_dialogs.h"

#include "pages/account/main_address.h"

namespace {

ScriptedAddressDialogs*& Script() {
  static ScriptedAddressDialogs* current = nullptr;
  return current;
}

}  // namespace

ScriptedAddressDialogs::ScriptedAddressDialogs() : previous_(Script()) { Script() = this; }

ScriptedAddressDialogs::~ScriptedAddressDialogs() { Script() = previous_; }

void RunAddressAddDialog(QWidget* /*owner*/) {
  if (ScriptedAddressDialogs* script = Script()) {
    ++script->addRuns;
    if (script->add) script->add();
  }
  // CAddressAdd runs here, modally on a local object, once it exists.
}

void RunAddressFindDialog(QWidget* /*owner*/) {
  if (ScriptedAddressDialogs* script = Script()) {
    ++script->findRuns;
    if (script->findText) g_addressSearchText = *script->findText;
  }
  // CAddressFind runs here, modally on a local object, once it exists.
}
