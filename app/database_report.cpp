#include "app/database_report.h"

#include "platform/toolkit/message_box.h"
#include "session/database.h"

namespace {

class DatabaseReportBox : public DatabaseReporter {
 public:
  void StepFailed(DatabaseStep step, std::string_view result) override {
    const QString name = QString::fromLatin1(DatabaseStepName(step));
    const QString code = QString::fromLatin1(result.data(), static_cast<qsizetype>(result.size()));
    // A change names itself in the caption; a query in the text, under the
    // default caption.
    if (step == DatabaseStep::Execute) {
      platform::MessageBox(code, name);
    } else {
      platform::MessageBox(name + QLatin1Char(' ') + code);
    }
  }

  void FileUnusable(const std::string& fileName) override {
    // Found where the file is opened or by a statement on any thread: the
    // box waits for the event loop and holds nobody up.
    platform::MessageBoxLater(DatabaseUnusableText(fileName));
  }
};

}  // namespace

QString DatabaseUnusableText(const std::string& fileName) {
  return QStringLiteral(
             "本地数据库 %1 已损坏或无法打开,本次运行不会读取或保存登录信息、通话记录和设置。")
      .arg(QString::fromStdString(fileName));
}

DatabaseReporter* InstallDatabaseReport() {
  static DatabaseReportBox box;
  return SetDatabaseReporter(&box);
}
