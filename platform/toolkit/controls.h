// Small control classes the dialog base builds where Qt has no exact match.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>

#include "platform/toolkit/text_limit.h"

namespace platform {

// A static control: plain text only, and a click reported to its dialog. One
// that takes the focus (a link its dialog acts on) is clicked from the
// keyboard too, Space as on a button and Enter where the dialog lets it
// through, and shows its focus as a bar under its caption.
class StaticLabel : public QLabel {
  Q_OBJECT

 public:
  static constexpr int kFocusBarHeight = 2;

  explicit StaticLabel(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  bool spaceDown_ = false;  // Space went down here and is not up yet
};

// The busy animation: a row of dots that moves while the control is shown.
class AnimationLabel : public QLabel {
  Q_OBJECT

 public:
  explicit AnimationLabel(QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void Step();

  QTimer timer_;
  int frame_ = 0;
};

// A multi-line edit: plain text only, with a length limit as single-line
// edits have (0 means none), counted by `length`.
class MultiLineEdit : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit MultiLineEdit(QWidget* parent);

  void SetLimitText(int limit, TextLength length = nullptr);

 private:
  void Fit();

  int limit_ = 0;
  TextLength length_ = nullptr;
  // What the edit held after its last change, which the next one is
  // measured against.
  QString accepted_;
};

// A slider with the steps of the desktop's trackbar, whatever its range: a
// click on the groove and PgUp/PgDn move a fifth of the range, an arrow key
// a fiftieth (a step the eye sees on a range of 65535, where one unit is not).
class TrackBar : public QSlider {
  Q_OBJECT

 public:
  static constexpr int kPageFraction = 5;
  static constexpr int kLineFraction = 50;

  TrackBar(Qt::Orientation orientation, QWidget* parent);

 protected:
  // Also when the range is set with the slider's signals blocked.
  void sliderChange(SliderChange change) override;

 private:
  void FitSteps();
};

// The length limit of an edit control, single- or multi-line, counted by
// `length` (characters when null): typing past it is refused, a paste is
// cut at a whole character. A digits-only edit keeps taking digits only.
void SetLimitText(QWidget* edit, int limit, TextLength length = nullptr);

}  // namespace platform
