// Opening pop-ups: one object per kind at a time, owned by the opener.
#include <gtest/gtest.h>

#include <QWidget>

#include "pages/popup_dialog.h"
#include "platform/toolkit/dialog.h"

namespace {

const platform::DialogTemplate kPopupTemplate = {901, "pop-up", 80, 40, "MS Shell Dlg", 9,
                                                 platform::kPopup, {}};

int g_alive = 0;

// A pop-up that clears its slot when it closes, as some pop-ups do.
class Popup : public platform::CDialog {
 public:
  static Popup** slot;
  Popup() : CDialog(kPopupTemplate) { ++g_alive; }
  ~Popup() override { --g_alive; }
  int inits = 0;

 protected:
  bool OnInitDialog() override {
    ++inits;
    return true;
  }
  void OnClose() override {
    *slot = nullptr;
    DefaultClose();
  }
};
Popup** Popup::slot = nullptr;

TEST(ShowPopupDialog, ReplacesTheEarlierPopUpOpenOrClosed) {
  QWidget opener;
  std::unique_ptr<Popup> owned;
  Popup* registrySlot = nullptr;
  Popup::slot = &registrySlot;

  Popup& first = ShowPopupDialog(owned, registrySlot, &opener);
  EXPECT_EQ(registrySlot, &first);
  EXPECT_EQ(first.inits, 1);
  EXPECT_TRUE(first.isVisible());
  EXPECT_EQ(first.parentWidget(), &opener);

  Popup& second = ShowPopupDialog(owned, registrySlot, &opener);  // the first is still open
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(registrySlot, &second);

  second.SendMessage(platform::WM_CLOSE);
  EXPECT_EQ(registrySlot, nullptr);
  EXPECT_EQ(g_alive, 1);  // kept until the next opening

  Popup& third = ShowPopupDialog(owned, registrySlot, &opener);
  EXPECT_EQ(g_alive, 1);
  EXPECT_EQ(registrySlot, &third);

  owned.reset();
  EXPECT_EQ(g_alive, 0);
}

}  // namespace
