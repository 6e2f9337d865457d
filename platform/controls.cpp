/*
 * Qt widgets standing in for dialog controls: a clickable plain-text label, a slider whose steps
 * follow its range, a dot animation that ticks only while visible, and a plain-text edit clipped
 * to a character limit, with SetLimitText dispatching a limit to either kind of edit.
 */
#include "platform/controls.h"

#include <algorithm>

#include <QLineEdit>
#include <QTextCursor>
#include <QMouseEvent>
#include <QSignalBlocker>

namespace platform {

StaticLabel::StaticLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

void StaticLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // A release outside the label, after dragging off it, is not a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

TrackBar::TrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) { FitSteps(); }

void TrackBar::sliderChange(SliderChange change) {
  if (change == SliderRangeChange) FitSteps();
  QSlider::sliderChange(change);
}

void TrackBar::FitSteps() {
  const int range = maximum() - minimum();
  // Each step is the range divided by its fraction, and at least 1, so a range smaller than the
  // fraction still moves.
  setPageStep(std::max(1, range / kPageFraction));
  setSingleStep(std::max(1, range / kLineFraction));
}

AnimationLabel::AnimationLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  timer_.setInterval(200);
  connect(&timer_, &QTimer::timeout, this, &AnimationLabel::Step);
}

void AnimationLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  // Each showing restarts at the first dot; Step both draws the frame and advances frame_.
  frame_ = 0;
  Step();
  timer_.start();
}

void AnimationLabel::hideEvent(QHideEvent* event) {
  timer_.stop();
  QLabel::hideEvent(event);
}

void AnimationLabel::Step() {
  static constexpr int kFrames = 6;
  QString dots;
  // The dot at frame_ is drawn filled and the other five as middle dots; frame_ wraps from 5 back
  // to 0.
  for (int i = 0; i < kFrames; ++i) dots += (i == frame_ ? QChar(0x25CF) : QChar(0x00B7));
  setText(dots);
  frame_ = (frame_ + 1) % kFrames;
}

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::Clip);
}

void MultiLineEdit::SetLimitText(int characters) {
  limit_ = characters < 0 ? 0 : characters;
  Clip();
}

void MultiLineEdit::Clip() {
  if (limit_ == 0) return;
  const QString text = toPlainText();
  if (text.size() <= limit_) return;
  // Typing or pasting past the limit keeps what fits, as a single-line edit does.
  QTextCursor cursor = textCursor();
  const int position = std::min(cursor.position(), limit_);
  // Signals are blocked so setPlainText does not re-enter Clip through textChanged.
  const QSignalBlocker blocker(this);
  setPlainText(text.left(limit_));
  cursor = textCursor();
  cursor.setPosition(position);
  setTextCursor(cursor);
}

void SetLimitText(QWidget* edit, int characters) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    // Zero or a negative count means no limit, given as QLineEdit's default maximum of 32767.
    line->setMaxLength(characters > 0 ? characters : 32767);
  } else if (auto* multi = qobject_cast<MultiLineEdit*>(edit)) {
    multi->SetLimitText(characters);
  }
}

}  // namespace platform
