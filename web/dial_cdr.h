// CDialCdr (dialog 165): the news pop-up. It rises from the bottom right of
// the screen's work area, 3 pixels a step, loads the service's news page a
// second after it opens, and closes by itself 15 s after the slide, unless
// the pointer moved over its margins since. Owned by its CUIThread.
#pragma once

#include <QPoint>
#include <QRect>

#include "platform/toolkit/dialog.h"
#include "web/browser_control.h"

inline constexpr int IDC_NEWS_MARK = 1001;
inline constexpr int IDC_NEWS_BROWSER = 1034;

inline constexpr int TIMER_NEWS_NAVIGATE = 9;
inline constexpr int TIMER_NEWS_SLIDE_UP = 10;
inline constexpr int TIMER_NEWS_CLOSE = 12;
inline constexpr int kNewsNavigateMs = 1000;
inline constexpr int kNewsSlideStepMs = 1;
inline constexpr int kNewsCloseMs = 20000;   // armed when it opens
inline constexpr int kNewsShownMs = 15000;   // re-armed when the slide is over

// The pop-up's window, frame included, in pixels.
inline constexpr int kNewsWidth = 308;
inline constexpr int kNewsHeight = 234;
inline constexpr int kNewsSlideStep = 3;
inline constexpr int kNewsSlideLast = 231;  // an offset past this ends the slide
inline constexpr int kNewsLeftOfEdge = 305;

class CDialCdr : public platform::CDialog {
  Q_OBJECT

 public:
  CDialCdr();

  // The pointer moved over the pop-up itself, not over one of its controls.
  void OnMouseMove(const QPoint& point);

  // Where the pop-up's window (frame included) is at a slide offset: at 0
  // just past the bottom right corner of the work area, then 305 pixels
  // left of its right edge (3 of its 308 columns stay past it), rising.
  static QRect SlidePlace(int slideOffset);

  CBrowserControl m_browser;
  int m_slideOffset = 0;  // pixels risen above the bottom of the work area

 protected:
  bool OnInitDialog() override;
  void OnTimer(int id) override;
  bool PreTranslateMessage(QKeyEvent& event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void DoDataExchange();
  void MoveWindowTo(const QRect& outer);
};
