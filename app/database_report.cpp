#include "app/database_report.h"

#include "platform/message_box.h"
#include "session/database.h"

namespace {

class DatabaseReportBox : public DatabaseReporter {
 public:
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

void InstallDatabaseReport() {
  static DatabaseReportBox box;
  SetDatabaseReporter(&box);
}
