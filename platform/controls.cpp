#include "platform/controls.h"

#include <QMouseEvent>

namespace platform {

StaticLabel::StaticLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

void StaticLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit clicked();
  }
}

AnimationLabel::AnimationLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  timer_.setInterval(200);
  connect(&timer_, &QTimer::timeout, this, &AnimationLabel::Step);
}

void AnimationLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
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
  for (int i = 0; i < kFrames; ++i) dots += (i == frame_ ? QChar(0x25CF) : QChar(0x00B7));
  setText(dots);
  frame_ = (frame_ + 1) % kFrames;
}

}  // namespace platform
