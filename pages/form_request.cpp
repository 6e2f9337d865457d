/*
 * Posts an HTTP form on a worker thread and hands the result to a callback on the GUI thread,
 * guarded by a QPointer to the asking object.
 */
#include "pages/form_request.h"

#include <QPointer>

#include "platform/core/gui_thread.h"
#include "platform/core/workers.h"

void PostFormFor(QObject* asker, std::string url, HttpForm form,
                 std::function<void(bool answered, const std::string& answer)> onAnswer) {
  platform::Workers::Instance().Start(
      [asker = QPointer<QObject>(asker), url = std::move(url), form = std::move(form),
       onAnswer = std::move(onAnswer)](const std::atomic<bool>& abort) {
        std::string answer;
        const bool answered = HttpPost(url, form, &answer, &abort);
        // An aborted post delivers nothing, even if an answer came.
        if (abort) return;
        platform::PostWhileAlive(asker, [onAnswer, answered, answer = std::move(answer)] {
          onAnswer(answered, answer);
        });
      });
}
