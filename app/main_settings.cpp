#include "app/main_settings.h"

#include <QDir>

#include "session/database.h"
#include "session/session_state.h"

std::string ResolveRecordFolder(const std::string& stored, const QString& currentDir) {
  if (stored != "*") return stored;
  return QDir::fromNativeSeparators(currentDir).toStdString() + "/Record/";
}

void LoadRecordSettings() {
  {
    const std::unique_ptr<CSqlStatement> query = g_db.Prepare("SELECT * FROM recordpath");
    while (query->NextRow()) {
      g_session.recordFolder = query->ColumnText(1);
      g_session.recordSwitch = query->ColumnText(2);
    }
  }
  if (g_session.recordFolder != "*") return;
  g_session.recordFolder = ResolveRecordFolder(g_session.recordFolder, QDir::currentPath());
  // Recordings are written into it without further checks, so it must exist.
  QDir().mkpath(QString::fromStdString(g_session.recordFolder));
  g_db.ExecuteSql("UPDATE recordpath SET pathstr=? WHERE id=1", {g_session.recordFolder});
}

void SaveVolumes() {
  // Volumes never read would overwrite the saved ones with the defaults.
  if (!g_session.volumesLoaded) return;
  g_db.ExecuteSql("UPDATE audio SET vol=?, mic=? WHERE id=1",
                  {std::to_string(g_session.speakerVolume), std::to_string(g_session.micVolume)});
}
