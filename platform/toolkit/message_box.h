// Message boxes. On the GUI thread a box is modal and waits for the user, as
// the program expects; from another thread, or inside a NoWaitScope (an
// engine callback), it is queued, shown once the caller has returned, and the
// call answers IDOK at once. Tests install a RecordingMessageBoxes to see the
// boxes without showing them.
#pragma once

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace platform {

enum class MbType { Ok, OkCancel };
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// The caption a box gets when its caller names none.
inline const QString kDefaultCaption = QStringLiteral("错误");

struct MessageBoxRequest {
  QString text;
  QString caption;
  MbType type = MbType::Ok;
};

class MessageBoxPresenter {
 public:
  virtual ~MessageBoxPresenter() = default;
  virtual int Show(const MessageBoxRequest& request, QWidget* owner) = 0;
};

int MessageBox(const QString& text, const QString& caption = kDefaultCaption,
               MbType type = MbType::Ok, QWidget* owner = nullptr);

// Shows an OK box from the event loop and runs `after` once it is dismissed;
// never blocks the caller.
void MessageBoxLater(const QString& text, const QString& caption = kDefaultCaption,
                     std::function<void()> after = {});

// Test seam: while one exists, boxes are recorded and answered with `answer`.
class RecordingMessageBoxes : public MessageBoxPresenter {
 public:
  RecordingMessageBoxes();
  ~RecordingMessageBoxes() override;
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  int Show(const MessageBoxRequest& request, QWidget* owner) override;

  std::vector<MessageBoxRequest> shown;
  int answer = IDOK;

 private:
  MessageBoxPresenter* previous_;
};

// Test seam: while one exists, boxes are real windows again (inside a test
// whose fixture records them), for a test that acts on the box as a user.
class RealMessageBoxes {
 public:
  RealMessageBoxes();
  ~RealMessageBoxes();
  RealMessageBoxes(const RealMessageBoxes&) = delete;
  RealMessageBoxes& operator=(const RealMessageBoxes&) = delete;

 private:
  MessageBoxPresenter* previous_;
};

}  // namespace platform
