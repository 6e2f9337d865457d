#include "web/dial_cdr.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>

#include "platform/toolkit/key_filter.h"
#include "platform/toolkit/skin.h"
#include "platform/toolkit/skin_items.h"
#include "resources/dialogs/dialogs.h"
#include "resources/program_icon.h"
#include "session/web_pages.h"
#include "web/news_url.h"

namespace {

// The work area of the screen the pop-up rises on: where it lies (the
// screen's corner) and how large it is. The pop-up goes by the area's width
// and height from the screen's corner, not by the area's right and bottom
// edges, so a task bar at the top or left shifts it by the bar's size.
struct WorkArea {
  QPoint screenCorner;
  int width = 0;
  int height = 0;
};

WorkArea PrimaryWorkArea() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return {};
  const QRect work = screen->availableGeometry();
  return {screen->geometry().topLeft(), work.width(), work.height()};
}

}  // namespace

CDialCdr::CDialCdr() : CDialog(resources::kDialog165) {}

QRect CDialCdr::SlidePlace(int slideOffset) {
  const WorkArea work = PrimaryWorkArea();
  const int x = slideOffset == 0 ? work.width : work.width - kNewsLeftOfEdge;
  return {work.screenCorner.x() + x, work.screenCorner.y() + work.height - slideOffset, kNewsWidth,
          kNewsHeight};
}

void CDialCdr::DoDataExchange() { m_browser.Bind(*this, IDC_NEWS_BROWSER); }

bool CDialCdr::OnInitDialog() {
  DoDataExchange();
  // It has no owner to take the program's icon from.
  setWindowIcon(resources::LoadProgramIcon());
  platform::dsSkinWindow(this, platform::SKIN_DIALOG, "dialog_callcdr", 0);
  platform::dsSkinWindow(Item(IDC_NEWS_MARK), platform::SKIN_BUTTON, "button_mark1", 0);
  // From the window's width as the template made it, before it is resized.
  platform::PlaceTitleMark(*this, IDC_NEWS_MARK, 153, 5);
  // The margins hold the pop-up open; moves over them arrive with no button.
  setMouseTracking(true);
  m_slideOffset = 0;
  // Just past the bottom right corner of the work area.
  MoveWindowTo(SlidePlace(m_slideOffset));
  SetTimer(TIMER_NEWS_NAVIGATE, kNewsNavigateMs);
  show();
  // Once on the screen its frame is known: the size includes it.
  MoveWindowTo(SlidePlace(m_slideOffset));
  SetTimer(TIMER_NEWS_SLIDE_UP, kNewsSlideStepMs);
  SetTimer(TIMER_NEWS_CLOSE, kNewsCloseMs);
  return true;
}

void CDialCdr::MoveWindowTo(const QRect& outer) {
  // The size is the window's with its frame; the frame is known once the
  // window is on the screen, and is none before.
  const QSize frame = frameGeometry().size() - size();
  setFixedSize(outer.width() - frame.width(), outer.height() - frame.height());
  move(outer.topLeft());
  update();
}

void CDialCdr::OnTimer(int id) {
  switch (id) {
    case TIMER_NEWS_NAVIGATE: {
      KillTimer(TIMER_NEWS_NAVIGATE);
      // The token of the SIP credentials the session holds now.
      const std::string url = WebPages::NewsPage();
      g_newsUrl.Set(url);
      m_browser.Navigate2(QString::fromStdString(url));
      break;
    }
    case TIMER_NEWS_SLIDE_UP:
      if (m_slideOffset > kNewsSlideLast) {
        KillTimer(TIMER_NEWS_SLIDE_UP);
        SetTimer(TIMER_NEWS_CLOSE, kNewsShownMs);
      } else {
        m_slideOffset += kNewsSlideStep;
        MoveWindowTo(SlidePlace(m_slideOffset));
      }
      break;
    case TIMER_NEWS_CLOSE:
      KillTimer(TIMER_NEWS_CLOSE);
      SendMessage(platform::WM_CLOSE);
      break;
    default:
      break;
  }
}

void CDialCdr::mouseMoveEvent(QMouseEvent* event) {
  CDialog::mouseMoveEvent(event);
  const QPoint point = event->position().toPoint();
  // A control that passes the move on is still not the pop-up's own area.
  if (childAt(point)) return;
  OnMouseMove(point);
}

void CDialCdr::OnMouseMove(const QPoint& point) {
  if (rect().contains(point)) KillTimer(TIMER_NEWS_CLOSE);
}

bool CDialCdr::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }
