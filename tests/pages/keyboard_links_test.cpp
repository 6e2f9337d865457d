// Every link a window acts on, from the keyboard. Each window and pop-up is
// opened as its opener opens it and walked round by Tab: the links met are
// exactly the shown static controls whose click its message map answers, in
// the template's order (those kept hidden stay hidden and off the way), and
// Space on each does what a click does: something the user or the outside
// sees changes. The links are found from the templates and the message maps,
// so a new one is walked without being named here.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/toolkit/controls.h"
#include "resources/resource.h"
#include "tests/app/login_fixture.h"
#include "tests/pages/program_windows.h"
#include "tests/support/user_input.h"

namespace {

using platform::CDialog;
using platform::ControlKind;

// More stops than any window has: a walk that goes on past it is caught.
constexpr int kMaxStops = 80;

// The controls Tab visits in `window`, once round from its first stop.
std::vector<QWidget*> TabRound(QWidget& window) {
  QApplication::setActiveWindow(&window);
  QWidget* first = user_input::FirstTabStop(window);
  if (!first) return {};
  first->setFocus(Qt::TabFocusReason);
  QWidget* const start = QApplication::focusWidget();
  std::vector<QWidget*> round{start};
  for (int press = 0; press < kMaxStops; ++press) {
    user_input::PressKey(Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == start || !window.isAncestorOf(focus)) break;
    round.push_back(focus);
  }
  return round;
}

// The static controls of `dialog` among `round`, by id, in the order met.
std::vector<int> LinksMet(const CDialog& dialog, const std::vector<QWidget*>& round) {
  std::vector<int> met;
  for (QWidget* widget : round) {
    if (qobject_cast<platform::StaticLabel*>(widget) && widget->parentWidget() == &dialog) {
      met.push_back(widget->property("controlId").toInt());
    }
  }
  return met;
}

std::set<QWidget*> ShownWindows() {
  std::set<QWidget*> shown;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) shown.insert(window);
  }
  return shown;
}

// What every shown window shows: captions, texts, marks, list rows.
QStringList ScreenText() {
  QStringList lines;
  for (QWidget* window : ShownWindows()) {
    lines << window->windowTitle();
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      if (!widget->isVisible()) continue;
      if (auto* label = qobject_cast<QLabel*>(widget)) {
        lines << label->text();
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        lines << button->text() + (button->isChecked() ? QStringLiteral(" [x]") : QString());
      } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        lines << edit->text();
      } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        lines << multi->toPlainText();
      } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        lines << box->currentText() + QStringLiteral(" of %1").arg(box->count());
      } else if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
        for (int row = 0; row < list->topLevelItemCount(); ++row) {
          const QTreeWidgetItem* item = list->topLevelItem(row);
          QStringList cells;
          for (int column = 0; column < item->columnCount(); ++column) cells << item->text(column);
          lines << cells.join('|') + (item->isSelected() ? QStringLiteral(" [x]") : QString());
        }
      }
    }
  }
  return lines;
}

// Closes each modal dialog a link runs (the address book's add and find) as
// the user does with its close box, and counts them; `keep` is the modal
// window being walked.
class ModalCloser {
 public:
  explicit ModalCloser(QWidget* keep) : keep_(keep) {
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == keep_ || !modal->isVisible() || qobject_cast<QMessageBox*>(modal)) return;
      ++closed;
      modal->close();
    });
    poll_.start(5);
  }
  int closed = 0;

 private:
  QPointer<QWidget> keep_;
  QTimer poll_;
};

// What the user and the outside see: boxes, opened pages and folders,
// commands, sounds, dialogs run, and the screen's text.
struct Seen {
  std::size_t boxes = 0, pages = 0, folders = 0, commands = 0, sounds = 0;
  int dialogs = 0;
  QStringList screen;
  friend bool operator==(const Seen&, const Seen&) = default;
};
using Look = std::function<Seen(const ModalCloser&)>;

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.boxes << " boxes, " << seen.pages << " pages, " << seen.folders << " folders, " << seen.commands
       << " commands, " << seen.sounds << " sounds, " << seen.dialogs << " dialogs, screen:\n  "
       << seen.screen.join(QStringLiteral("\n  ")).toStdString();
}

// Walks `dialog`'s window round by Tab and presses Space on each of its
// links in turn.
void WalkLinks(CDialog& dialog, const Look& look, QWidget* keep = nullptr, const std::vector<int>& shownHere = {}) {
  SCOPED_TRACE("dialog " + std::to_string(dialog.Template().id));
  for (const platform::ControlSpec& control : dialog.Template().controls) {
    const bool shown = std::find(shownHere.begin(), shownHere.end(), control.id) != shownHere.end();
    if (control.kind == ControlKind::Static && (control.style & platform::kHidden) && !shown) {
      EXPECT_FALSE(dialog.IsItemVisible(control.id)) << "link " << control.id << " stays hidden";
    }
  }
  const std::vector<int> links = ActingLinks(dialog);
  EXPECT_EQ(LinksMet(dialog, TabRound(*dialog.window())), links) << "Tab meets every link that acts, in order";

  ModalCloser closer(keep);
  for (const int id : links) {
    QWidget* link = dialog.Item(id);
    ASSERT_TRUE(user_input::TabTo(*link)) << "link " << id;
    const std::set<QWidget*> before = ShownWindows();
    const Seen seen = look(closer);
    user_input::PressKey(Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_NE(look(closer), seen) << "Space on link " << id << " \"" << dialog.ItemText(id).toStdString()
                                  << "\" did nothing";
    // A pop-up the link opened goes again, by its close box.
    for (QWidget* window : ShownWindows()) {
      if (!before.count(window)) window->close();
    }
  }
}

class KeyboardLinks : public ProgramWindowsTest {
 protected:
  Seen Look(const ModalCloser& closer) const {
    return {boxes_.shown.size(),
            browser_.opened.size(),
            folders_.opened.size() + folders_.initialFolders.size(),
            commands_.lines.size(),
            sounds_.played.size(),
            closer.closed,
            ScreenText()};
  }
};

TEST_F(KeyboardLinks, EveryWindowsLinksAreReachedByTabInTheTemplatesOrderAndSpaceActsOnEach) {
  OpenMainWithRows();
  std::vector<int> walked;
  for (const WindowCase& window : Windows()) {
    SCOPED_TRACE(window.name);
    window.open(*this, [&](CDialog& dialog, QWidget* keepModal) {
      walked.push_back(dialog.Template().id);
      WalkLinks(
          dialog, [this](const ModalCloser& closer) { return Look(closer); }, keepModal, window.shownHere);
    });
  }
  ExpectEveryWindowWithStaticsIn(walked);
}

class LoginWindowLinks : public LoginFixture {};

TEST_F(LoginWindowLinks, AreReachedByTabInTheTemplatesOrderAndSpaceActsOnEach) {
  OpenWindow();
  // A name typed and kept: deleting the saved information has some to clear.
  window_->Item<QComboBox>(IDC_LOGIN_NAME)->setEditText("alice");
  window_->CheckItem(IDC_LOGIN_SAVE_ACCOUNT, true);
  WalkLinks(*window_, [this](const ModalCloser& closer) {
    return Seen{boxes_.shown.size(), urls_.opened.size(), 0, 0, sounds_.played.size(), closer.closed, ScreenText()};
  });
}

}  // namespace
