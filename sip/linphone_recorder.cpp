// The program's recorder on liblinphone: a recorder writes one call, as the
// call's own recording while it talks alone and as the local conference's
// recording once a third party joined it. The pieces become the one file the
// program names, at the bridge's clock rate, after the call; a recording
// whose file refused its writes is reported and never passed off as whole.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "sip/linphone_engine.h"
#include "sip/log_filter.h"
#include "sip/recording_join.h"
#include "sip/wav_file.h"

namespace sip {
namespace {

constexpr int kPlaceholderRate = 16000;

}  // namespace

int LinphoneEngine::RecorderCreate(const std::string& path, int* recorderId) {
  if (recorderId) *recorderId = -1;
  if (!Usable() || path.empty()) return 1;
  const QFileInfo file(QString::fromStdString(path));
  if (!file.absoluteDir().exists()) return 1;
  // Like a WAV recorder, the file exists from the start: an empty recording
  // until the call's media runs.
  if (!WriteMonoWav(path, kPlaceholderRate, {})) return 1;
  const int id = nextRecorderId_++;
  RecorderRecord recorder;
  recorder.path = file.absoluteFilePath().toStdString();
  recorder.port = NewSlot(SlotKind::Recorder, id);
  recorders_[id] = std::move(recorder);
  if (recorderId) *recorderId = id;

  // liblinphone records a call only when it knows the file before its media
  // starts, and the program creates the recorder as its call begins (inside
  // MakeCall's CALLING report): the recorder writes the newest call that has
  // no media yet. The program's later connection to the recorder confirms it.
  int newest = -1;
  for (const auto& [callId, record] : calls_) {
    if (record.info.confSlot < 0 && record.info.state != CallState::Disconnected && record.recorderId < 0)
      newest = callId;
  }
  if (newest >= 0) {
    const DispatchScope scope(this);
    BindRecorder(id, newest);
  }
  return 0;
}

int LinphoneEngine::RecorderConfPort(int recorderId) const {
  const auto it = recorders_.find(recorderId);
  return it == recorders_.end() ? -1 : it->second.port;
}

int LinphoneEngine::BindRecorder(int recorderId, int callId) {
  const auto recorder = recorders_.find(recorderId);
  CallRecord* record = FindCall(callId);
  if (recorder == recorders_.end() || !record) return 1;
  // A recorder writes one call; in a conference the conference's recording
  // holds the others as well.
  if (recorder->second.callId >= 0) return 0;
  if (record->recorderId >= 0) return 1;
  recorder->second.callId = callId;
  record->recorderId = recorderId;
  LinphoneCall* call = record->call.get();
  const CallParamsPtr params(linphone_call_params_copy(linphone_call_get_params(call)));
  linphone_call_params_set_record_file(params.get(), recorder->second.path.c_str());
  linphone_call_set_params(call, params.get());
  StartRecordingIfReady(callId);
  return 0;
}

void LinphoneEngine::StartRecordingIfReady(int callId) {
  CallRecord* record = FindCall(callId);
  if (!record || record->recorderId < 0 || record->info.confSlot < 0) return;
  const auto recorder = recorders_.find(record->recorderId);
  if (recorder == recorders_.end() || recorder->second.recording) return;
  linphone_call_start_recording(record->call.get());
  recorder->second.recording = true;
}

// A call in the local conference no longer feeds its own recording: from
// its join on the conference records, into a piece beside the recording.
void LinphoneEngine::RecordConferenceForItsCall() {
  if (!conference_) return;
  for (const auto& [id, recorder] : recorders_) {
    if (!recorder.conferencePiece.empty() && !recorder.conferenceStopped) return;  // it records already
  }
  for (auto& [id, recorder] : recorders_) {
    const CallRecord* record = FindCall(recorder.callId);
    if (!record || !recorder.conferencePiece.empty() || recorder.failed) continue;
    if (linphone_call_get_conference(record->call.get()) != conference_.get()) continue;
    const std::string piece = RecordingPiecePath(recorder.path, "conference.wav");
    if (linphone_conference_start_recording(conference_.get(), piece.c_str()) == 0) recorder.conferencePiece = piece;
    return;
  }
}

// The conference closes its piece when the recorded call leaves it, before
// the conference itself may go.
void LinphoneEngine::StopConferenceRecording(RecorderRecord& recorder) {
  if (recorder.conferencePiece.empty() || recorder.conferenceStopped) return;
  recorder.conferenceStopped = true;
  if (conference_) {
    const DispatchScope scope(this);
    linphone_conference_stop_recording(conference_.get());
  }
}

void LinphoneEngine::StopConferenceRecordingOf(int callId) {
  const CallRecord* record = FindCall(callId);
  if (!record || record->recorderId < 0) return;
  const auto recorder = recorders_.find(record->recorderId);
  if (recorder != recorders_.end()) StopConferenceRecording(recorder->second);
}

// The engine's writers say in its log when a recording's file refuses
// bytes; every recorder then writing owns the failure (the program has one).
std::vector<int> LinphoneEngine::NoteWriteFailures() {
  std::vector<int> failed;
  const unsigned seen = LogGate::RecordingWriteFailures();
  if (seen == writeFailuresSeen_) return failed;
  writeFailuresSeen_ = seen;
  for (auto& [id, recorder] : recorders_) {
    const bool writing = recorder.recording || (!recorder.conferencePiece.empty() && !recorder.conferenceStopped);
    if (!writing || recorder.failed) continue;
    recorder.failed = true;
    failed.push_back(id);
  }
  return failed;
}

void LinphoneEngine::ReportWriteFailures() {
  const std::vector<int> failed = NoteWriteFailures();
  if (failed.empty() || !callbacks_) return;
  const DispatchScope scope(this);
  for (const int id : failed) {
    if (callbacks_ && recorders_.count(id)) callbacks_->OnRecorderFailed(id);
  }
}

int LinphoneEngine::RecorderDestroy(int recorderId) {
  if (!Usable()) return 1;
  const auto found = recorders_.find(recorderId);
  if (found == recorders_.end()) return 1;
  RecorderRecord& recorder = found->second;
  if (CallRecord* record = FindCall(recorder.callId)) {
    const DispatchScope scope(this);
    LinphoneCall* call = record->call.get();
    // Stopping closes the file and completes its WAV header; a call that
    // ended has closed it already.
    if (record->info.state != CallState::Disconnected) {
      if (recorder.recording) linphone_call_stop_recording(call);
      const CallParamsPtr params(linphone_call_params_copy(linphone_call_get_params(call)));
      linphone_call_params_set_record_file(params.get(), nullptr);
      linphone_call_set_params(call, params.get());
    }
    record->recorderId = -1;
  }
  StopConferenceRecording(recorder);
  // Closing wrote the last bytes: their failures count too.
  NoteWriteFailures();

  // The call's own recording, and what the conference recorded once the
  // call joined one; that recorder never writes its header (nor says its
  // write failures other than in the log). A call that ended right after its
  // join may leave that piece with nothing readable in it yet: it adds
  // nothing, and never costs the call its own whole part.
  std::vector<RecordingPiece> pieces{{recorder.path}};
  const bool failed = recorder.failed || !IsWholeRecording(recorder.path);
  const std::string conferencePiece = recorder.conferencePiece;
  if (!conferencePiece.empty() && QFile::exists(QString::fromStdString(conferencePiece))) {
    pieces.push_back({conferencePiece, config_.clockRate});
  }
  slots_.erase(recorder.port);
  recorders_.erase(found);
  if (failed) {
    if (!conferencePiece.empty()) QFile::remove(QString::fromStdString(conferencePiece));
    return kRecordingFailed;
  }
  // Reading and writing a long recording takes a while: the window does not wait.
  std::erase_if(joining_, [](const std::future<void>& join) {
    return join.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // The engine's header claims its own 44 bytes as samples: it is set right
  // first, so the file is right also when the join finds no room to be written.
  joining_.push_back(std::async(std::launch::async, [pieces, rate = config_.clockRate] {
    MatchHeaderToSamples(pieces[0].path);
    JoinRecording(pieces[0].path, pieces, rate);
  }));
  return 0;
}

}  // namespace sip
