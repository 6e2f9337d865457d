// The keyboard focus as the user sees it on a real desktop (an X server with
// a window manager, tests/support/x_session.h), in the program's skin: a
// left-bar tab, by Tab or by a click, and every link of every window show
// the focus when it comes, and no caption moves or is covered meanwhile. The
// pictures, in focus and out of it, are kept as build artifacts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <string>
#include <vector>

#include "pages/main_window_ids.h"
#include "platform/toolkit/skin.h"
#include "tests/app/login_fixture.h"
#include "tests/pages/program_windows.h"
#include "tests/support/picture.h"
#include "tests/support/ready_bound.h"
#include "tests/support/user_input.h"
#include "tests/support/x_session.h"

namespace {

using kivola::test::kReadyMs;
using platform::CDialog;

// Pixels that differ outside the caption when the focus shows: a frame or
// a bar, not a stray pixel.
constexpr int kFocusPixels = 20;

// The same picture, but for the last bit of a shade: a gradient drawn for
// a part of a window may round a channel otherwise than for the whole.
bool Alike(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (kivola::test::OffColour(a.pixel(x, y), QColor(b.pixel(x, y))) > 6) return false;
    }
  }
  return true;
}

// What the X server shows where `control` stands, once it shows what the
// window paints there.
QImage OnScreen(QWidget& control) {
  QWidget& window = *control.window();
  const QRect place(control.mapTo(&window, QPoint(0, 0)), control.size());
  const QImage painted = window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
  QImage shown;
  const auto screenShowsIt = [&] {
    const QPoint at = control.mapToGlobal(QPoint(0, 0));
    shown = control.screen()
                ->grabWindow(0, at.x(), at.y(), control.width(), control.height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
    return Alike(shown, painted);
  };
  EXPECT_TRUE(QTest::qWaitFor(screenShowsIt, kReadyMs)) << "the screen shows what the window paints";
  return shown;
}

// The window active and wholly on the screen, as a user works in it.
bool InFront(QWidget& window) {
  const QRect screen = window.screen()->availableGeometry();
  if (!screen.contains(window.frameGeometry())) window.move(screen.topLeft() + QPoint(40, 40));
  window.raise();
  window.activateWindow();
  return QTest::qWaitFor([&] { return window.isActiveWindow() && screen.contains(window.frameGeometry()); }, kReadyMs);
}

// Out of focus and in it, side by side, a row a control, for the eye.
class ContactSheet {
 public:
  void Add(const QImage& out, const QImage& in) { rows_.push_back({out, in}); }
  void Save(const QString& name) const {
    int width = 0, height = 0;
    for (const auto& [out, in] : rows_) {
      width = std::max(width, out.width() + in.width() + 12);
      height += std::max(out.height(), in.height()) + 4;
    }
    if (rows_.empty()) return;
    QImage sheet(width + 4, height + 4, QImage::Format_RGB32);
    sheet.fill(Qt::gray);
    QPainter painter(&sheet);
    int y = 4;
    for (const auto& [out, in] : rows_) {
      painter.drawImage(4, y, out);
      painter.drawImage(out.width() + 12, y, in);
      y += std::max(out.height(), in.height()) + 4;
    }
    painter.end();
    const QString folder = QStringLiteral(KIVOLA_ARTIFACT_DIR) + "/focus";
    EXPECT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(sheet.scaled(sheet.size() * 3).save(folder + "/" + name + ".png")) << name.toStdString();
  }

 private:
  std::vector<std::pair<QImage, QImage>> rows_;
};

// The pixels that differ between the two pictures outside `caption`.
int ChangedOutside(const QImage& out, const QImage& in, const QRect& caption) {
  int changed = 0;
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) changed += !caption.contains(x, y) && out.pixel(x, y) != in.pixel(x, y);
  }
  return changed;
}

// The focus shows (pixels differ) and stays off the caption: the caption,
// the box of the ink `out` shows inside `captionArea`, is the same in both
// pictures.
void ExpectFocusBesideTheCaption(const QImage& out, const QImage& in, const QRect& captionArea,
                                 const std::string& what) {
  ASSERT_EQ(out.size(), in.size()) << what;
  const QRect caption = kivola::test::InkBox(out, captionArea);
  ASSERT_FALSE(caption.isEmpty()) << what << " shows a caption";
  EXPECT_EQ(in.copy(caption), out.copy(caption)) << what << ": the caption moved or was covered";
  EXPECT_GE(ChangedOutside(out, in, caption), kFocusPixels) << what << ": the focus shows";
}

// Every link of `dialog`'s window: out of focus (the focus on another stop
// of the window), then reached by Tab.
void ExpectLinksShowTheirFocus(CDialog& dialog, const QString& name) {
  SCOPED_TRACE("dialog " + std::to_string(dialog.Template().id));
  QWidget& window = *dialog.window();
  ASSERT_TRUE(InFront(window));
  ContactSheet sheet;
  for (const int id : ActingLinks(dialog)) {
    QWidget& link = *dialog.Item(id);
    QWidget* other = user_input::FirstTabStop(window);
    ASSERT_NE(other, nullptr);
    if (other == &link) other = other->nextInFocusChain();
    other->setFocus(Qt::TabFocusReason);
    const QImage out = OnScreen(link);
    ASSERT_TRUE(user_input::TabTo(link)) << "link " << id;
    const QImage in = OnScreen(link);
    ExpectFocusBesideTheCaption(out, in, out.rect(), "link " + std::to_string(id));
    sheet.Add(out, in);
  }
  sheet.Save(name);
}

class FocusPictures : public ProgramWindowsTest {
 protected:
  void SetUp() override {
    if (!XSession::Current()) GTEST_SKIP() << "no X server with a window manager could start";
    ProgramWindowsTest::SetUp();
  }
};

TEST_F(FocusPictures, ALeftBarTabShowsItsFocusByTabArrowOrClickWithItsCaptionInPlace) {
  OpenMainWithRows();
  ASSERT_TRUE(InFront(*main_));
  QWidget& elsewhere = *main_->Item(IDC_MAIN_ACCOUNT_INFO);
  ContactSheet sheet;
  // In the bar's order, which the arrow keys follow.
  const int tabs[] = {IDC_MAIN_LEFT_PHONE,   IDC_MAIN_LEFT_CALLBACK, IDC_MAIN_LEFT_MEETME, IDC_MAIN_LEFT_SMS,
                      IDC_MAIN_LEFT_ADDRESS, IDC_MAIN_LEFT_ACCT,     IDC_MAIN_LEFT_FAX};
  for (std::size_t i = 0; i < std::size(tabs); ++i) {
    QWidget& tab = *main_->Item(tabs[i]);
    // The caption lies inside the tab's frame and its rounding.
    const QRect captionArea = tab.rect().adjusted(3, 3, -3, -3);
    const std::string what = "tab " + std::to_string(tabs[i]);
    const auto expectBesideTheCaption = [&](const char* how) {
      const QImage in = OnScreen(tab);
      elsewhere.setFocus(Qt::TabFocusReason);
      const QImage out = OnScreen(tab);
      ExpectFocusBesideTheCaption(out, in, captionArea, what + " " + how);
      sheet.Add(out, in);
    };

    // Tab enters the bar at the checked tab; the arrow keys go on from there.
    if (i == 0) {
      ASSERT_TRUE(user_input::TabTo(tab)) << what;
      expectBesideTheCaption("by Tab");
    } else {
      ASSERT_TRUE(user_input::TabTo(*main_->Item(tabs[i - 1])));
      user_input::PressKey(Qt::Key_Down);
      ASSERT_TRUE(tab.hasFocus()) << what << " is reached by the down arrow";
      expectBesideTheCaption("by the down arrow");
    }
    user_input::Click(*main_, tabs[i]);
    ASSERT_TRUE(tab.hasFocus()) << what << " takes the focus on a click";
    expectBesideTheCaption("by a click");
  }
  sheet.Save(QStringLiteral("left_bar"));
}

TEST_F(FocusPictures, EveryLinkShowsItsFocusUnderItsCaption) {
  OpenMainWithRows();
  std::vector<int> seen;
  for (const WindowCase& window : Windows()) {
    SCOPED_TRACE(window.name);
    window.open(*this, [&](CDialog& dialog, QWidget*) {
      seen.push_back(dialog.Template().id);
      ExpectLinksShowTheirFocus(dialog, QStringLiteral("links_%1").arg(dialog.Template().id));
    });
  }
  ExpectEveryWindowWithStaticsIn(seen);
}

TEST_F(FocusPictures, TheAdvertLineShowsItsFocusBeforeTheFirstAdvert) {
  OpenMain();
  ASSERT_TRUE(InFront(*main_));
  QWidget& advert = *main_->Item(IDC_MAIN_ADVERT);
  ASSERT_TRUE(main_->ItemText(IDC_MAIN_ADVERT).isEmpty());
  main_->Item(IDC_MAIN_ACCOUNT_INFO)->setFocus(Qt::TabFocusReason);
  const QImage out = OnScreen(advert);
  ASSERT_TRUE(user_input::TabTo(advert));
  EXPECT_GE(ChangedOutside(out, OnScreen(advert), QRect()), kFocusPixels) << "the focus shows";
}

class LoginFocusPictures : public LoginFixture {
 protected:
  void SetUp() override {
    if (!XSession::Current()) GTEST_SKIP() << "no X server with a window manager could start";
    LoginFixture::SetUp();
    ASSERT_TRUE(platform::dsLoadSkin(qEnvironmentVariable("KIVOLA_SOURCE_DIR") + "/resources/Skin", 0));
  }
  void TearDown() override {
    LoginFixture::TearDown();
    platform::dsExitSkin();
  }
};

TEST_F(LoginFocusPictures, EveryLinkShowsItsFocusUnderItsCaption) {
  OpenWindow();
  ExpectLinksShowTheirFocus(*window_, QStringLiteral("links_102"));
}

}  // namespace
