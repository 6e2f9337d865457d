// Small control classes the dialog base builds where Qt has no exact match.
#pragma once

#include <QLabel>
#include <QTimer>

namespace platform {

// A static control: plain text only, and a click reported to its dialog.
class StaticLabel : public QLabel {
  Q_OBJECT

 public:
  explicit StaticLabel(QWidget* parent);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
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

}  // namespace platform
