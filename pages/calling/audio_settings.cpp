/*
 * Reads the saved audio row into AudioSettings; when the query yields no row, there is nothing.
 */
#include "pages/calling/audio_settings.h"

#include <memory>

#include "session/database.h"
#include "session/reply_fields.h"

std::optional<AudioSettings> ReadAudioSettings() {
  const std::unique_ptr<CSqlStatement> query = g_db.Prepare("SELECT * FROM audio where id=1");
  std::optional<AudioSettings> settings;
  // Each row overwrites the one before it, so the last row read wins. Column 0 is skipped.
  while (query->NextRow()) {
    settings = AudioSettings{query->ColumnText(1), query->ColumnText(2), LeadingNumber<int>(query->ColumnText(3)),
                             LeadingNumber<int>(query->ColumnText(4))};
  }
  return settings;
}
