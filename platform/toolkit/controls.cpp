#include "platform/toolkit/controls.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextCursor>
#include <QValidator>
#include <optional>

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

void StaticLabel::keyPressEvent(QKeyEvent* event) {
  // A held key repeats: one press is one click.
  switch (event->key()) {
    case Qt::Key_Space:
      if (!event->isAutoRepeat()) spaceDown_ = true;
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      if (!event->isAutoRepeat()) emit clicked();
      return;
    default:
      QLabel::keyPressEvent(event);
  }
}

void StaticLabel::keyReleaseEvent(QKeyEvent* event) {
  // Space clicks when it comes up, as it does on a button.
  if (event->key() != Qt::Key_Space) {
    QLabel::keyReleaseEvent(event);
    return;
  }
  event->accept();
  if (event->isAutoRepeat() || !spaceDown_) return;
  spaceDown_ = false;
  emit clicked();
}

void StaticLabel::focusOutEvent(QFocusEvent* event) {
  // Space that went down here and comes up elsewhere clicks nothing.
  spaceDown_ = false;
  QLabel::focusOutEvent(event);
}

void StaticLabel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!hasFocus()) return;
  // A link is as tall as its caption, which starts at its left edge: a frame
  // would cover the caption. The focus is a bar along the bottom edge, under
  // the caption, where no stroke reaches; the skin says how it looks (its
  // focus outline).
  const int flags = int(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
  // Without a caption (the advert line before the first advert) the bar
  // spans the control.
  const QRect caption = text().isEmpty() ? rect() : fontMetrics().boundingRect(contentsRect(), flags, text()) & rect();
  QStyleOptionFocusRect option;
  option.initFrom(this);
  option.rect = QRect(caption.left(), height() - kFocusBarHeight, caption.width(), kFocusBarHeight);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

TrackBar::TrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) { FitSteps(); }

void TrackBar::sliderChange(SliderChange change) {
  if (change == SliderRangeChange) FitSteps();
  QSlider::sliderChange(change);
}

void TrackBar::FitSteps() {
  const int range = maximum() - minimum();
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

namespace {

// A single-line edit's limit: every change the edit makes, typed, pasted or
// set, passes here first. An edit's own validator (digits only) still
// decides before it.
class LimitValidator : public QValidator {
  Q_OBJECT

 public:
  LimitValidator(QLineEdit& edit, const QValidator* inner, int limit, TextLength length)
      : QValidator(&edit), inner_(inner), limit_(limit), length_(length), accepted_(edit.text()) {}

  State validate(QString& input, int& position) const override {
    const State state = inner_ ? inner_->validate(input, position) : Acceptable;
    if (state == Invalid) return state;
    // The edit holds the changed text already: the change is measured
    // against what it held when it last passed here.
    const std::optional<EditedText> fitted =
        FitToLimit(accepted_, input, position, static_cast<std::size_t>(limit_), length_);
    if (!fitted) return Invalid;
    input = fitted->text;
    position = fitted->cursor;
    accepted_ = input;
    return state;
  }

  const QValidator* Inner() const { return inner_; }

 private:
  QPointer<const QValidator> inner_;
  const int limit_;
  const TextLength length_;
  mutable QString accepted_;
};

}  // namespace

MultiLineEdit::MultiLineEdit(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(true);
  connect(this, &QPlainTextEdit::textChanged, this, &MultiLineEdit::Fit);
}

void MultiLineEdit::SetLimitText(int limit, TextLength length) {
  limit_ = limit < 0 ? 0 : limit;
  length_ = length;
  accepted_.clear();
  Fit();
}

void MultiLineEdit::Fit() {
  const QString text = toPlainText();
  if (limit_ == 0) {
    accepted_ = text;
    return;
  }
  QTextCursor cursor = textCursor();
  const std::optional<EditedText> fitted =
      FitToLimit(accepted_, text, cursor.position(), static_cast<std::size_t>(limit_), length_);
  const EditedText target = fitted ? *fitted : EditedText{accepted_, cursor.position()};
  if (target.text != text) {
    // Only what differs is replaced, inside the edit that caused it, so one
    // undo takes back both.
    int front = 0;
    while (front < std::min(text.size(), target.text.size()) && text[front] == target.text[front]) {
      ++front;
    }
    int back = 0;
    while (back < std::min(text.size(), target.text.size()) - front &&
           text[text.size() - 1 - back] == target.text[target.text.size() - 1 - back]) {
      ++back;
    }
    const QSignalBlocker blocker(this);
    QTextCursor edit(document());
    edit.joinPreviousEditBlock();
    edit.setPosition(front);
    edit.setPosition(static_cast<int>(text.size()) - back, QTextCursor::KeepAnchor);
    edit.insertText(target.text.mid(front, target.text.size() - back - front));
    edit.endEditBlock();
    const int at = fitted ? target.cursor : front;
    cursor.setPosition(std::min(at, static_cast<int>(target.text.size())));
    setTextCursor(cursor);
  }
  accepted_ = toPlainText();
}

void SetLimitText(QWidget* edit, int limit, TextLength length) {
  if (auto* line = qobject_cast<QLineEdit*>(edit)) {
    const QValidator* current = line->validator();
    // A limit set before gives way to this one.
    const auto* earlier = qobject_cast<const LimitValidator*>(current);
    if (earlier) current = earlier->Inner();
    if (limit > 0) {
      line->setValidator(new LimitValidator(*line, current, limit, length));
      // No text that fits holds more characters than the limit.
      line->setMaxLength(limit);
    } else {
      line->setValidator(current);
      line->setMaxLength(32767);
    }
    if (earlier) const_cast<LimitValidator*>(earlier)->deleteLater();
  } else if (auto* multi = qobject_cast<MultiLineEdit*>(edit)) {
    multi->SetLimitText(limit, length);
  }
}

}  // namespace platform

#include "controls.moc"
