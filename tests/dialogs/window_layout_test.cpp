// Every window as the user sees it, in the program's font and skin: each
// dialog template of the registry built as a window, and the program's own
// windows built from them (the login window, the main window with each of
// its pages shown in turn, and the pop-ups as their openers open them). Each
// control lies inside its parent, no two
// controls overlap unless the template means them to (the list below), and
// every caption, the skin's included, fits its control, in focus and out.
//
// A new template is checked by being in the registry. Its controls are
// checked all at once, also those hidden at start: controls that take turns
// in one place, or that are never shown, belong in kMeantOverlaps.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <memory>
#include <sstream>
#include <vector>

#include "app/main_window.h"
#include "pages/account/address_dialogs.h"
#include "pages/account/bind.h"
#include "pages/account/info.h"
#include "pages/page_registry.h"
#include "platform/toolkit/dialog.h"
#include "platform/toolkit/skin.h"
#include "resources/dialogs/dialogs.h"
#include "tests/app/main_window_fixture.h"

namespace {

using platform::CDialog;
using platform::DialogTemplate;

constexpr int kUnderAnything = 0;

struct MeantOverlap {
  int dialogId;
  int control;
  int other;  // kUnderAnything: `control` is never shown
  const char* why;
};

constexpr MeantOverlap kMeantOverlaps[] = {
    {102, 1025, 1001, "the busy animation takes the login button's place while a login runs"},
    {102, 1016, kUnderAnything, "a decoration that stays hidden"},
    {129, 1036, 1018, "the login name's template place; it is moved at start"},
    {129, 1035, 1016, "the hide button's template place; it is moved at start"},
    {129, 1020, kUnderAnything, "a mark that stays hidden"},
    {130, 1023, 1013, "the answer button takes the call button's place during an incoming call"},
    {130, 1031, 1030, "the three-way link takes line 4's place during an outgoing call"},
    {130, 1016, kUnderAnything, "a button that stays hidden"},
    {130, 1028, kUnderAnything, "a button that stays hidden"},
    {130, 1029, kUnderAnything, "a button that stays hidden"},
    {131, 1003, 1002, "the hang-up button takes the start button's place while a callback runs"},
    {132, -1, kUnderAnything, "a title that stays hidden"},
    {134, 1019, kUnderAnything, "the bill link, which nothing on the page shows"},
    {134, 1001, kUnderAnything, "a mark that stays hidden"},
    {134, 1016, kUnderAnything, "a button that stays hidden"},
    {134, 1017, kUnderAnything, "a button that stays hidden"},
    {134, 1018, kUnderAnything, "a button that stays hidden"},
    {135, 1016, 1006, "the mark ends where the label begins; rounded to pixels they share one row"},
    {157, 1001, kUnderAnything, "a button that stays hidden"},
    {161, 1008, 1000, "the label's template place reaches one unit into its list"},
    {161, 1009, 1001, "the label's template place reaches one unit into its list"},
};

// Never shown, so its caption never has to fit.
bool NeverShown(int dialogId, int control) {
  for (const MeantOverlap& meant : kMeantOverlaps) {
    if (meant.dialogId == dialogId && meant.control == control && meant.other == kUnderAnything) return true;
  }
  return false;
}

bool OverlapIsMeant(int dialogId, int a, int b) {
  for (const MeantOverlap& meant : kMeantOverlaps) {
    if (meant.dialogId != dialogId) continue;
    if (meant.control == a && (meant.other == b || meant.other == kUnderAnything)) return true;
    if (meant.control == b && (meant.other == a || meant.other == kUnderAnything)) return true;
  }
  return false;
}

// The room a control leaves its caption, as the style (and the skin's box
// model) lays the control out.
QRect CaptionRoom(QWidget& widget) {
  QStyleOptionButton option;
  option.initFrom(&widget);
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    option.state |= button->isChecked() ? QStyle::State_On : QStyle::State_Off;
  }
  QStyle* style = widget.style();
  if (qobject_cast<QPushButton*>(&widget)) {
    return style->subElementRect(QStyle::SE_PushButtonContents, &option, &widget);
  }
  if (qobject_cast<QCheckBox*>(&widget)) {
    return style->subElementRect(QStyle::SE_CheckBoxContents, &option, &widget);
  }
  if (qobject_cast<QRadioButton*>(&widget)) {
    return style->subElementRect(QStyle::SE_RadioButtonContents, &option, &widget);
  }
  if (auto* label = qobject_cast<QLabel*>(&widget)) return label->contentsRect();
  return {};
}

// The caption a control shows, with the flags it is drawn with; none for
// controls whose text is typed or chosen by the user.
bool Caption(QWidget& widget, QString* text, int* flags) {
  if (auto* label = qobject_cast<QLabel*>(&widget)) {
    *text = label->text();
    *flags = int(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return true;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
    *text = button->text();
    *flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    return true;
  }
  return false;
}

class LayoutCheck {
 public:
  // One window: `children` are the controls (and pages) it lays out itself;
  // `onlyVisible` leaves out of the places those hidden now.
  void Window(const QString& name, int dialogId, QWidget& parent, const std::vector<std::pair<int, QWidget*>>& children,
              bool onlyVisible) {
    std::vector<std::pair<int, QWidget*>> shown;
    for (const auto& [id, child] : children) {
      const QString where = name + QStringLiteral(" control %1").arg(id);
      // A hidden control's caption must fit too, for when it shows.
      child->ensurePolished();
      if (!NeverShown(dialogId, id)) FitsCaption(where, *child);
      // The skin draws the focus otherwise: the caption fits in focus too.
      if (!NeverShown(dialogId, id) && child->isVisible() && (child->focusPolicy() & Qt::TabFocus)) {
        QApplication::setActiveWindow(child->window());
        child->setFocus(Qt::TabFocusReason);
        if (child->hasFocus()) {
          FitsCaption(where + QStringLiteral(" in focus"), *child);
        } else {
          Fail(where, QStringLiteral("takes no focus"), child->geometry(), parent.rect());
        }
      }
      if (onlyVisible && child->isHidden()) continue;
      shown.emplace_back(id, child);
      if (!parent.rect().contains(child->geometry())) {
        Fail(where, QStringLiteral("lies outside its window"), child->geometry(), parent.rect());
      }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
      for (std::size_t j = i + 1; j < shown.size(); ++j) {
        const auto& [idA, a] = shown[i];
        const auto& [idB, b] = shown[j];
        if (!a->geometry().intersects(b->geometry())) continue;
        if (OverlapIsMeant(dialogId, idA, idB)) continue;
        Fail(name + QStringLiteral(" controls %1 and %2").arg(idA).arg(idB), QStringLiteral("overlap"), a->geometry(),
             b->geometry());
      }
    }
  }

  // The controls of a dialog built from its template, by id.
  static std::vector<std::pair<int, QWidget*>> Controls(const CDialog& dialog) {
    std::vector<std::pair<int, QWidget*>> controls;
    for (const platform::ControlSpec& control : dialog.Template().controls) {
      if (QWidget* widget = dialog.Item(control.id)) controls.emplace_back(control.id, widget);
    }
    return controls;
  }

  std::string Problems() const { return problems_.str(); }
  int Count() const { return count_; }

 private:
  void FitsCaption(const QString& where, QWidget& widget) {
    // Typed text needs its line and the box's frame.
    if (qobject_cast<QLineEdit*>(&widget) || qobject_cast<QComboBox*>(&widget)) {
      const int needed = QFontMetrics(widget.font()).height() + 4;
      if (widget.height() < needed) {
        Fail(where, QStringLiteral("is too low for a line of text"), widget.geometry(), QRect(0, 0, 0, needed));
      }
      return;
    }
    QString text;
    int flags = 0;
    if (!Caption(widget, &text, &flags) || text.isEmpty()) return;
    const QRect room = CaptionRoom(widget);
    const QRect needed = QFontMetrics(widget.font()).boundingRect(room, flags, text);
    if (needed.width() > room.width() || needed.height() > room.height()) {
      Fail(where + QStringLiteral(" \"%1\" in %2 px").arg(text).arg(widget.font().pixelSize()),
           QStringLiteral("caption does not fit"), needed, room);
    }
  }

  void Fail(const QString& where, const QString& what, const QRect& a, const QRect& b) {
    ++count_;
    auto rect = [](const QRect& r) {
      return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    };
    problems_ << (where + ": " + what + " (" + rect(a) + " / " + rect(b) + ")").toStdString() << "\n";
  }

  std::ostringstream problems_;
  int count_ = 0;
};

class WindowLayout : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The skin gives captions (qproperty-text) and fonts of its own.
    platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0);
  }
  void TearDown() override {
    MainWindowTest::TearDown();
    platform::dsExitSkin();
  }
};

TEST_F(WindowLayout, EveryControlLiesInsideApartFromTheOthersAndShowsItsWholeCaption) {
  ASSERT_FALSE(platform::LoadedSkinFolder().isEmpty());
  LayoutCheck check;

  for (const DialogTemplate* dialogTemplate : resources::AllDialogTemplates()) {
    CDialog bare(*dialogTemplate);
    bare.Create(nullptr);
    bare.show();
    check.Window(QStringLiteral("template %1").arg(dialogTemplate->id), dialogTemplate->id, bare,
                 LayoutCheck::Controls(bare), false);
  }

  login_->Create(nullptr);
  login_->show();
  check.Window(QStringLiteral("login window"), 102, *login_, LayoutCheck::Controls(*login_), true);
  login_->hide();

  CMain& main = OpenMain();
  for (CDialog* page : {static_cast<CDialog*>(&main.m_mainPhone), static_cast<CDialog*>(&main.m_mainCallback),
                        static_cast<CDialog*>(&main.m_mainMeetm), static_cast<CDialog*>(&main.m_mainSms),
                        static_cast<CDialog*>(&main.m_mainFax), static_cast<CDialog*>(&main.m_mainAcct),
                        static_cast<CDialog*>(&main.m_mainAddress)}) {
    main.ShowOnlyPage(*page);
    const int pageId = page->Template().id;
    std::vector<std::pair<int, QWidget*>> frame = LayoutCheck::Controls(main);
    frame.emplace_back(-pageId, page);  // the page in its frame, as one more child
    check.Window(QStringLiteral("main window showing page %1").arg(pageId), 129, main, frame, true);
    check.Window(QStringLiteral("page %1 in the main window").arg(pageId), pageId, *page, LayoutCheck::Controls(*page),
                 true);
  }

  // The pop-ups, opened as the user opens them and holding the longest
  // texts they show.
  main.OnBnClickedAccountInfo();
  ASSERT_NE(g_pages.info, nullptr);
  ShowAccountInfo(*g_pages.info, {"kivola_user01", 123456.78, "全时标准套餐", "2030-12-31 23:59:59", "已有保护",
                                  "255.255.255.255", "2026-12-01 10:00:00", "2023-06-01 08:00:00", "100"});
  check.Window(QStringLiteral("account information"), 166, *g_pages.info, LayoutCheck::Controls(*g_pages.info), true);

  main.ShowOnlyPage(main.m_mainCallback);
  main.m_mainCallback.OnStnClickedBindPhone();
  ASSERT_NE(g_pages.bind, nullptr);
  g_pages.bind->SetItemText(IDC_BIND_PHONE, QStringLiteral("13800138000"));
  g_pages.bind->SetItemText(IDC_BIND_MESSAGE, QStringLiteral("您要绑定的手机已被占用!"));
  check.Window(QStringLiteral("mobile binding"), 168, *g_pages.bind, LayoutCheck::Controls(*g_pages.bind), true);

  CAddressAdd add;
  add.Create(&main);
  add.show();
  add.SetItemText(IDC_ADDRESS_DIALOG_MESSAGE, QStringLiteral("最多支持80人,超过限制!"));
  check.Window(QStringLiteral("add contact"), 163, add, LayoutCheck::Controls(add), true);

  CAddressFind find;
  find.Create(&main);
  find.show();
  check.Window(QStringLiteral("find"), 164, find, LayoutCheck::Controls(find), true);

  EXPECT_EQ(check.Count(), 0) << check.Problems();
}

}  // namespace
