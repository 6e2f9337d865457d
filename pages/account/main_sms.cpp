/*
 * Shows the signed-in user's call records from g_db, kRecordPageSize at a time, with an icon for
 * each call type and outcome, and plays a chosen call's recording. OnShowWindow recounts the
 * records into g_recordTotal and resets g_recordPageStart. ShowPage then reads the page and fills
 * g_callRecordRows so that list row i maps to element i, and the paging links move the start and
 * relist. Playback runs checks on the stored row, then PlayableRecording, which returns only the
 * canonical path of a .wav file lying directly in the record folder. The page also clears all
 * records after confirmation and opens the call-record web page.
 */
#include "pages/account/main_sms.h"

#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <string_view>

#include "pages/clear_call_records.h"
#include "platform/toolkit/key_filter.h"
#include "pages/page_paging.h"
#include "platform/toolkit/skin_items.h"
#include "platform/toolkit/list_view.h"
#include "platform/toolkit/message_box.h"
#include "platform/web/shell.h"
#include "platform/toolkit/skin.h"
#include "resources/dialogs/dialogs.h"
#include "session/call_records.h"
#include "session/database.h"
#include "session/reply_fields.h"
#include "session/session_state.h"
#include "session/web_pages.h"

using platform::Command;
using platform::Notify;
using platform::On;

// Twenty slots; each listing rewrites only as many as the current page has rows.
std::array<CallRecordRow, 20> g_callRecordRows;
int g_recordPageStart = 0;
int g_recordTotal = 0;

namespace {

struct RecordIcon {
  std::string_view calltype;
  const char* answered;
  const char* missed;
};

// For each call type, the icon for an answered call (lx "1") and for a missed one (lx "0").
constexpr RecordIcon kRecordIcons[] = {
    {"soft", "#answerico", "#noanswerico"},
    {"callback", "#callbackanswerico", "#callbacknoanswerico"},
    {"meetme", "#meetmeanswerico", "#meetmenoanswerico"},
};

constexpr platform::SkinItem kSkinItems[] = {
    {IDC_RECORDS_LIST, platform::SKIN_LISTCTRL, nullptr},
    {IDC_RECORDS_PREV, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_RECORDS_NEXT, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_RECORDS_PLAY, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_RECORDS_CLEAR, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_RECORDS_BILL, platform::SKIN_STATIC, "linkstatic2"},
    {IDC_RECORDS_MARK, platform::SKIN_BUTTON, "button_mark"},
    {1016, platform::SKIN_BUTTON, "button"},
    {1017, platform::SKIN_BUTTON, "button"},
    {1018, platform::SKIN_BUTTON, "button"},
};

}  // namespace

// Example: ("callback", "0") gives "#callbacknoanswerico"; an unknown call type, or an lx other
// than "1" or "0", gives null, and ShowPage then draws no icon.
const char* CallRecordIcon(const std::string& calltype, const std::string& lx) {
  for (const RecordIcon& icon : kRecordIcons) {
    if (icon.calltype != calltype) continue;
    if (lx == "1") return icon.answered;
    if (lx == "0") return icon.missed;
  }
  return nullptr;
}

QString PlayableRecording(const std::string& recordFolder, const std::string& recordname) {
  // Every refusal returns an empty string, which the caller reports as a missing file. Example:
  // "call.WAV" passes the name test because the suffix is matched case-insensitively, while
  // "../call.wav" and "call.mp3" do not.
  const QString name = QString::fromStdString(recordname);
  // A stored name is only ever a file name the recorder made; anything else
  // (a path, another kind of file) is not handed to the desktop to open.
  if (name.isEmpty() || name.contains('/') || name.contains('\\') || name == "." ||
      name == ".." || !name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)) {
    return {};
  }
  const QDir folder(QString::fromStdString(recordFolder));
  // An empty folder setting is refused before any path is built from it.
  if (recordFolder.empty() || !folder.exists()) return {};
  const QFileInfo file(folder.filePath(name));
  if (!file.isFile()) return {};
  // The file itself must lie in the folder, not be a link to elsewhere.
  if (QFileInfo(file.canonicalFilePath()).dir() != QDir(folder.canonicalPath())) return {};
  // The canonical path is returned, so the file opened is the one that was checked.
  return file.canonicalFilePath();
}

CMainSms::CMainSms() : CDialog(resources::kDialog134) {}

CMainSms::~CMainSms() = default;

platform::MessageMap CMainSms::GetMessageMap() const {
  static const platform::MessageMapEntry map[] = {
      On(Command(IDC_RECORDS_PREV, Notify::Clicked), &CMainSms::OnStnClickedPrevPage),
      On(Command(IDC_RECORDS_NEXT, Notify::Clicked), &CMainSms::OnStnClickedNextPage),
      On(Command(IDC_RECORDS_CLEAR, Notify::Clicked), &CMainSms::OnStnClickedClearRecords),
      On(Command(IDC_RECORDS_BILL, Notify::Clicked), &CMainSms::OnStnClickedBillPage),
      On(Command(IDC_RECORDS_PLAY, Notify::Clicked), &CMainSms::OnStnClickedPlayRecording),
      // The hidden mark button takes its click and does nothing with it.
      {Command(IDC_RECORDS_MARK, Notify::Clicked), [](platform::CDialog&) { return 0L; }},
  };
  return map;
}

bool CMainSms::OnInitDialog() {
  m_listRecords = Item<QTreeWidget>(IDC_RECORDS_LIST);
  platform::SkinDialogItems(*this, "dialog_mainbankkong", kSkinItems);
  // Icon, number, date; several rows may be selected.
  if (m_listRecords) platform::SetUpReportList(*m_listRecords, {{20, 100, 77}, 25, true});
  // Listing reads the user's records by the index, however many others the
  // file holds.
  EnsureCallRecordIndex(g_db);
  return true;
}

bool CMainSms::PreTranslateMessage(QKeyEvent& event) { return IsEscOrEnter(event); }

// Listed afresh whenever the page is shown or hidden.
void CMainSms::OnShowWindow(bool) {
  // The total is counted only here, so NextPage works from the count taken when the page was last
  // shown or hidden.
  g_recordTotal = CountCallRecords(g_db, g_session.loginName);
  g_recordPageStart = 0;
  ShowPage();
}

void CMainSms::ShowPage() {
  if (!m_listRecords) return;
  m_listRecords->clear();
  const std::vector<UserCdrRow> records =
      ReadCallRecordPage(g_db, g_session.loginName, g_recordPageStart, kRecordPageSize);
  for (std::size_t i = 0; i < records.size() && i < g_callRecordRows.size(); ++i) {
    const UserCdrRow& record = records[i];
    const int row = platform::AppendReportRow(*m_listRecords);
    for (int column = 0; column < 3; ++column) {
      platform::dsSetItemStyle(m_listRecords, row, column, "column", 0);
    }
    if (const char* icon = CallRecordIcon(record.calltype, record.lx)) {
      platform::dsSetDrawItemValueEx(m_listRecords, row, 0, "level", icon, 1);
    }
    platform::dsSetDrawItemValueEx(m_listRecords, row, 1, "textdefault1", record.callphone.c_str(), 0);
    platform::dsSetDrawItemValueEx(m_listRecords, row, 2, "textdefault1", record.calldate.c_str(), 0);
    // LeadingNumber<int> turns lx into the answered flag that playback tests against 0.
    g_callRecordRows[i] = {record.callphone, row, LeadingNumber<int>(record.lx), record.recordname};
  }
}

void CMainSms::OnStnClickedPrevPage() {
  if (PreviousPage(g_recordPageStart, kRecordPageSize)) ShowPage();
}

void CMainSms::OnStnClickedNextPage() {
  // NextPage reads g_recordTotal, and ShowPage runs only when it returns true.
  if (NextPage(g_recordPageStart, g_recordTotal, kRecordPageSize)) ShowPage();
}

void CMainSms::OnStnClickedClearRecords() {
  const int answer =
      platform::MessageBox(QStringLiteral("您正要删除所有通话记录,请确认!         "),
                           QStringLiteral("警告"), platform::MbType::OkCancel, this);
  // Only OK goes on; any other answer keeps the records.
  if (answer != platform::IDOK) return;
  ClearCallRecords();
}

void CMainSms::OnStnClickedBillPage() {
  platform::OpenUrlInBrowser(QString::fromStdString(WebPages::CallRecordPage()));
}

void CMainSms::Refuse(const char* text) {
  platform::MessageBox(QString::fromUtf8(text), platform::kDefaultCaption, platform::MbType::Ok,
                       this);
}

void CMainSms::OnStnClickedPlayRecording() {
  // Only the first selected row is played, even though the list allows several.
  const int row = m_listRecords ? platform::FirstSelectedRow(*m_listRecords) : -1;
  // Checked in order: a selection, the answered flag, a recorded name, then the file itself; each
  // refusal shows its own message box.
  if (row < 0 || row >= static_cast<int>(g_callRecordRows.size())) {
    Refuse("请选择要收听录音的呼叫记录!");
    return;
  }
  const CallRecordRow& record = g_callRecordRows[static_cast<std::size_t>(row)];
  // A missed call, lx "0", has no recording.
  if (record.answered == 0) {
    Refuse("此次通话没有接通,所以并没有录音!");
    return;
  }
  // A call whose recording began only during it named no file either.
  if (record.recordname == kNullText || record.recordname.empty()) {
    Refuse("此次通话没有开启录音功能!");
    return;
  }
  const QString file = PlayableRecording(g_session.recordFolder, record.recordname);
  if (file.isEmpty()) {
    Refuse("录音文件不存在!");
    return;
  }
  // Reached only after every check above has passed.
  platform::OpenLocalFile(file);
}
