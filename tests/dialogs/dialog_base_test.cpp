// The dialog base: controls by id, the message map, timers by id, the key
// filter and the close road.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include "platform/toolkit/controls.h"
#include "platform/toolkit/dialog.h"
#include "tests/support/user_input.h"

namespace {

using namespace platform;
using enum ControlKind;

constexpr ControlSpec kControls[] = {
    {1, PushButton, "go", 4, 4, 40, 14, kNone},  {2, ComboBox, "", 4, 22, 80, 14, kNone},
    {3, Static, "link", 4, 40, 40, 10, kNotify}, {4, RadioButton, "", 4, 52, 20, 10, kGroup},
    {5, RadioButton, "", 30, 52, 20, 10, kNone}, {6, Edit, "", 4, 64, 60, 12, kPassword | kHidden},
};
// At 9 points this 120 x 90 unit template becomes 210 x 169 pixels: 120 * 7 / 4 = 210 and 90 * 15
// / 8 = 168.75, rounded to 169, as the units test expects.
const DialogTemplate kTemplate = {900, "test", 120, 90, "MS Shell Dlg", 9, kPopup, kControls};

// A message number outside the controls' commands, routed only through the Message entry of
// Probe's map to OnPrivate.
constexpr unsigned kPrivate = 12345;

// Counts and records every handler call so the tests can see which paths the dialog base took and
// how often.
class Probe : public CDialog {
 public:
  Probe() : CDialog(kTemplate) {}
  int clicks = 0, linkClicks = 0, selections = 0, privates = 0, closes = 0;
  std::vector<int> timers;
  std::vector<int> keys;
  // When set, PreTranslateMessage consumes the letter keys A to Z before the focused control sees
  // them.
  bool swallowLetters = false;
  // When cleared, OnClose still counts the request but refuses it by skipping DefaultClose.
  bool allowClose = true;

  void OnGo() { ++clicks; }
  void OnLink() { ++linkClicks; }
  void OnSel() { ++selections; }
  // Returns the new count, so a first SendMessage on the GUI thread yields 1.
  long OnPrivate() { return ++privates; }

 protected:
  // The map is a function-local static so the entries outlive each call; a key with no entry here
  // is reported as unhandled.
  MessageMap GetMessageMap() const override {
    static const MessageMapEntry map[] = {
        On(Command(1, Notify::Clicked), &Probe::OnGo),
        On(Command(3, Notify::Clicked), &Probe::OnLink),
        On(Command(2, Notify::SelChange), &Probe::OnSel),
        On(Message(kPrivate), &Probe::OnPrivate),
    };
    return map;
  }
  void OnTimer(int id) override { timers.push_back(id); }
  // Every close request, whether from close() or WM_CLOSE, lands here; only DefaultClose hides the
  // dialog and emits Closed.
  void OnClose() override {
    ++closes;
    if (allowClose) DefaultClose();
  }
  // Sees each key once, before the focused control; returning true swallows it.
  bool PreTranslateMessage(QKeyEvent& event) override {
    keys.push_back(event.key());
    return swallowLetters && event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z;
  }
};

TEST(DialogBase, BuildsControlsFromTheTemplateAndFindsThemById) {
  Probe dlg;
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.windowTitle(), "test");
  ASSERT_NE(dlg.Item<QPushButton>(1), nullptr);
  EXPECT_EQ(dlg.ItemText(1), "go");
  ASSERT_NE(dlg.Item<QLineEdit>(6), nullptr);
  EXPECT_EQ(dlg.Item<QLineEdit>(6)->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(dlg.IsItemVisible(6));
  EXPECT_EQ(dlg.Item(99), nullptr);
  // Dialog units scale with the font; the control keeps its proportions.
  const QRect place = dlg.Item(1)->geometry();
  // At 9 points, 40 x 14 units map to 70 pixels wide (40 * 7 / 4), so the button grows with the
  // font.
  EXPECT_EQ(place, dlg.MapDialogRect(4, 4, 40, 14));
  EXPECT_GT(place.width(), 40);
}

TEST(DialogBase, DialogUnitsAreTheDesktopsWhateverTheFontMeasures) {
  // 9 points: 7 x 15 pixels per 4 x 8 units; 8 points: 6 x 13. Rounded to
  // the nearest pixel.
  const platform::DialogUnits nine = platform::DialogUnitsFor(9);
  // 145 * 7 / 4 = 253.75 rounds to 254 and 279 * 15 / 8 = 523.125 rounds to 523.
  EXPECT_EQ(nine.Map(0, 0, 145, 279), QRect(0, 0, 254, 523)) << "the main window's client";
  EXPECT_EQ(nine.Map(113, 8, 31, 11), QRect(198, 15, 54, 21));
  const platform::DialogUnits eight = platform::DialogUnitsFor(8);
  // 137 * 6 / 4 = 205.5 rounds to 206 and 246 * 13 / 8 = 399.75 rounds to 400.
  EXPECT_EQ(eight.Map(0, 0, 137, 246), QRect(0, 0, 206, 400)) << "a page fills the main window's frame";
  EXPECT_EQ(platform::DialogUnitsFor(0).baseY, nine.baseY) << "no font named counts as 9 points";
  EXPECT_EQ(platform::DialogFont(8).pixelSize(), 11);
  EXPECT_EQ(platform::DialogFont(9).pixelSize(), 12);

  Probe dlg;  // a 9-point template
  dlg.Create();
  EXPECT_EQ(dlg.size(), QSize(210, 169));
  const QRect combo = dlg.Item(2)->geometry();
  EXPECT_EQ(combo.topLeft(), dlg.MapDialogRect(4, 22, 80, 14).topLeft());
  // The template's 14 units would include the drop-down list; the box gets the closed height the
  // font needs.
  EXPECT_EQ(combo.height(), platform::ClosedComboHeight(dlg.font())) << "the closed box, not its list";
}

TEST(DialogBase, ClicksAndNotificationsReachTheirHandlers) {
  Probe dlg;
  dlg.Create();
  dlg.show();
  dlg.Item<QPushButton>(1)->click();
  QTest::mouseClick(dlg.Item(3), Qt::LeftButton);
  auto* combo = dlg.Item<QComboBox>(2);
  combo->addItem("a");
  // Emitting activated directly stands for a user's choice and reaches the SelChange entry.
  emit combo->activated(0);
  EXPECT_EQ(dlg.clicks, 1);
  EXPECT_EQ(dlg.linkClicks, 1);
  EXPECT_EQ(dlg.selections, 1);
  // Control 4 has no DoubleClick entry in the map, so SendCommand reports false.
  EXPECT_FALSE(dlg.SendCommand(4, Notify::DoubleClick)) << "unmapped keys are not handled";
}

TEST(DialogBase, RadioButtonsOfOneGroupExcludeEachOther) {
  Probe dlg;
  dlg.Create();
  dlg.Item<QRadioButton>(4)->click();
  dlg.Item<QRadioButton>(5)->click();
  EXPECT_FALSE(dlg.IsItemChecked(4));
  EXPECT_TRUE(dlg.IsItemChecked(5));
}

TEST(DialogBase, PrivateMessagesSentFromAnotherThreadRunOnTheGuiThread) {
  Probe dlg;
  dlg.Create();
  EXPECT_EQ(dlg.SendMessage(kPrivate), 1) << "sent on the GUI thread: runs at once";
  // PostMessage from the worker only queues the message; OnPrivate waits for the GUI thread's
  // event loop.
  QThread* worker = QThread::create([&dlg] { dlg.PostMessage(kPrivate); });
  worker->start();
  worker->wait();
  // The thread is joined before it is deleted.
  delete worker;
  EXPECT_EQ(dlg.privates, 1) << "posted: not yet run";
  // Running the GUI thread's pending events delivers the posted message.
  QCoreApplication::processEvents();
  EXPECT_EQ(dlg.privates, 2);
}

TEST(DialogBase, TimersAreKeyedByIdAndCanBeFiredWithoutWaiting) {
  Probe dlg;
  dlg.Create();
  dlg.SetTimer(7, 20000);
  EXPECT_TRUE(dlg.IsTimerArmed(7));
  EXPECT_EQ(dlg.TimerInterval(7), 20000);
  // FireTimer calls OnTimer at once and reports whether the id was armed; after KillTimer it
  // returns false and OnTimer is not called.
  EXPECT_TRUE(dlg.FireTimer(7));
  EXPECT_TRUE(dlg.IsTimerArmed(7)) << "a timer repeats until killed";
  dlg.KillTimer(7);
  EXPECT_FALSE(dlg.FireTimer(7));
  EXPECT_EQ(dlg.timers, std::vector<int>{7});
}

TEST(DialogBase, KeysPassTheFilterOnceAndEscNeverEndsTheDialog) {
  Probe dlg;
  dlg.Create();
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  auto* combo = dlg.Item<QComboBox>(2);
  combo->setFocus();
  dlg.swallowLetters = true;
  QTest::keyClick(combo, Qt::Key_X);
  QTest::keyClick(combo, Qt::Key_1);
  // Escape passes the filter like any key, yet the dialog stays shown.
  QTest::keyClick(combo, Qt::Key_Escape);
  EXPECT_EQ(combo->currentText(), "1") << "the swallowed letter never reached the box";
  EXPECT_EQ(dlg.keys, (std::vector<int>{Qt::Key_X, Qt::Key_1, Qt::Key_Escape}));
  EXPECT_TRUE(dlg.isVisible());
}

TEST(DialogBase, TheCloseBoxGoesThroughTheDialogsOwnCloseHandling) {
  Probe dlg;
  dlg.Create();
  dlg.show();
  dlg.allowClose = false;
  dlg.close();
  EXPECT_EQ(dlg.closes, 1);
  EXPECT_TRUE(dlg.isVisible()) << "refused";
  int closed = 0;
  QObject::connect(&dlg, &CDialog::Closed, [&closed] { ++closed; });
  dlg.allowClose = true;
  // WM_CLOSE takes the same road as the close box, through OnClose and DefaultClose, so Closed
  // fires once.
  dlg.SendMessage(WM_CLOSE);
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(closed, 1);
}

// A form: a caption mark that does nothing, an edit, a label, a list, the
// link and the button that act, and a button shown only later.
constexpr ControlSpec kFormControls[] = {
    {10, PushButton, "", 0, 0, 40, 12, kNone},          {11, Edit, "", 4, 16, 60, 12, kNone},
    {16, Static, "label", 70, 16, 40, 10, kNone},       {12, ComboList, "", 4, 30, 60, 40, kNone},
    {15, Static, "link", 70, 30, 40, 10, kNotify},      {13, PushButton, "ok", 4, 46, 40, 14, kNone},
    {14, PushButton, "later", 50, 46, 40, 14, kHidden},
};
// An 8-point template, so its units map at 6 x 13 pixels per 4 x 8.
const DialogTemplate kFormTemplate = {901, "form", 120, 70, "MS Shell Dlg", 8, kPopup, kFormControls};

class Form : public CDialog {
 public:
  Form() : CDialog(kFormTemplate) {}
  int oks = 0, laters = 0, links = 0;
  void OnOk() { ++oks; }
  void OnLater() { ++laters; }
  void OnLink() { ++links; }

 protected:
  MessageMap GetMessageMap() const override {
    static const MessageMapEntry map[] = {
        On(Command(13, Notify::Clicked), &Form::OnOk),
        On(Command(14, Notify::Clicked), &Form::OnLater),
        On(Command(15, Notify::Clicked), &Form::OnLink),
    };
    return map;
  }
};

TEST(DialogBase, TabStopsAtEveryShownControlThatActsInTheTemplatesOrderAndSpacePressesAButton) {
  Form dlg;
  dlg.Create();
  dlg.show();
  // Starting from the edit: id 10 and the label 16 are not stops, and 14 is not while hidden.
  EXPECT_EQ(user_input::TabOrder(dlg, 11), (std::vector<int>{11, 12, 15, 13})) << "the mark and the label are no stops";
  dlg.ShowItem(14, true);
  EXPECT_EQ(user_input::TabOrder(dlg, 11), (std::vector<int>{11, 12, 15, 13, 14}));

  dlg.Item(13)->setFocus(Qt::TabFocusReason);
  user_input::PressKey(Qt::Key_Return);
  user_input::PressKey(Qt::Key_Enter);
  // Neither Return nor Enter presses the focused button; Space does.
  EXPECT_EQ(dlg.oks, 0) << "Enter is the key filter's, never a default button's";
  user_input::PressKey(Qt::Key_Space);
  EXPECT_EQ(dlg.oks, 1);
  user_input::PressKey(Qt::Key_Tab);
  user_input::PressKey(Qt::Key_Space);
  EXPECT_EQ(dlg.laters, 1);

  // A click presses the button and leaves the typing where it was.
  dlg.Item(11)->setFocus(Qt::MouseFocusReason);
  // The mouse press clicks the button without moving the focus off the edit.
  QTest::mouseClick(dlg.Item(13), Qt::LeftButton);
  EXPECT_EQ(dlg.oks, 2);
  EXPECT_EQ(QApplication::focusWidget(), dlg.Item(11));
}

TEST(DialogBase, ALinkIsClickedBySpaceAndEnterOnceAPressAndAMouseClickLeavesTheFocus) {
  Form dlg;
  dlg.Create();
  dlg.show();
  QApplication::setActiveWindow(&dlg);
  QWidget* link = dlg.Item(15);
  link->setFocus(Qt::TabFocusReason);
  ASSERT_EQ(QApplication::focusWidget(), link);

  user_input::PressKey(Qt::Key_Space);
  EXPECT_EQ(dlg.links, 1);
  // Where the dialog lets Enter through, Enter clicks too.
  user_input::PressKey(Qt::Key_Return);
  user_input::PressKey(Qt::Key_Enter);
  EXPECT_EQ(dlg.links, 3);

  // A held key repeats: still one click.
  QTest::sendKeyEvent(QTest::Press, link, Qt::Key_Space, ' ', Qt::NoModifier);
  for (int repeat = 0; repeat < 3; ++repeat) {
    // The last argument marks the event as auto-repeated, so the link must not click again.
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QApplication::sendEvent(link, &again);
  }
  QTest::sendKeyEvent(QTest::Release, link, Qt::Key_Space, ' ', Qt::NoModifier);
  EXPECT_EQ(dlg.links, 4);
  // Space that went down on the link and comes up after the focus moved on
  // clicks nothing.
  QTest::sendKeyEvent(QTest::Press, link, Qt::Key_Space, ' ', Qt::NoModifier);
  dlg.Item(11)->setFocus(Qt::TabFocusReason);
  // The release arrives after the focus left the link, so no click fires and the count stays at 4.
  QTest::sendKeyEvent(QTest::Release, link, Qt::Key_Space, ' ', Qt::NoModifier);
  EXPECT_EQ(dlg.links, 4);

  // A click acts and leaves the typing where it was; the label takes no focus.
  QTest::mouseClick(link, Qt::LeftButton);
  EXPECT_EQ(dlg.links, 5);
  EXPECT_EQ(QApplication::focusWidget(), dlg.Item(11));
  // The plain label takes no focus at all, unlike the notifying link.
  EXPECT_EQ(dlg.Item(16)->focusPolicy(), Qt::NoFocus);
}

}  // namespace
