// The engine on liblinphone. The core is iterated from the event loop of the
// thread that created the engine (a timer paced by IterationPolicy, and a
// notifier on its SIP socket), so every liblinphone callback, and every
// callback of ours, runs on that thread.
#pragma once

#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sip/engine.h"
#include "sip/incoming_messages.h"
#include "sip/linphone_ptr.h"
#include "sip/message_reader.h"
#include "sip/outgoing_messages.h"
#include "sip/sip_socket.h"

namespace sip {

// How long the core keeps an answered request (64 x T1), and a margin.
inline constexpr int kAnsweredKeptMs = 64 * 500 + 2000;

// The SIP socket's receive queue: a burst of replies waits there rather than
// being dropped by the kernel (some 3,000 MESSAGEs of a usual size).
inline constexpr int kSipReceiveQueueBytes = 2 * 1024 * 1024;

// How long one turn takes the program's own datagrams off the socket before
// the windows get the event loop back; the notifier brings the next turn at
// once. While more of them wait, the engine's core is still iterated this
// often for its timers (and may read one of them then, the slow way).
inline constexpr std::chrono::milliseconds kTakeSlice{25};
inline constexpr std::chrono::milliseconds kCoreIterationAtLeast{1000};

// True when a failure means the peer never answered (time-out, unreachable).
bool NoAnswer(const LinphoneErrorInfo* error);

// "<sip:u@h:p>" and "sip:u@h:p" both name the same address; null when the
// text is none.
AddressPtr ParseAddress(const std::string& text);

// The address as a bare URI, "sip:u@h:p".
std::string UriOnly(const LinphoneAddress* address);

class LinphoneEngine final : public Engine {
 public:
  LinphoneEngine();
  ~LinphoneEngine() override;
  LinphoneEngine(const LinphoneEngine&) = delete;
  LinphoneEngine& operator=(const LinphoneEngine&) = delete;

  int Init(const EngineConfig& config, Callbacks* callbacks) override;
  int Start() override;
  void Destroy() override;
  bool IsRunning() const override;
  int LocalPort() const override;

  int AddLocalAccount(bool makeDefault, int* accountId) override;
  int AddAccount(const AccountConfig& config, bool makeDefault, int* accountId) override;
  int DefaultAccount() const override;
  int RemoveAccount(int accountId) override;

  int MakeCall(int accountId, const std::string& uri, int* callId) override;
  int Answer(int callId, int statusCode) override;
  int Hangup(int callId, int statusCode) override;
  int SendDtmf(int callId, const std::string& digits) override;
  int GetCallInfo(int callId, CallInfo* info) const override;
  std::vector<int> EnumCalls() const override;
  bool CallHasMedia(int callId) const override;
  int CallConfPort(int callId) const override;

  int ConfConnect(int sourceSlot, int sinkSlot) override;
  int GetSignalLevel(int slot, unsigned* txLevel, unsigned* rxLevel) const override;
  int AdjustTxLevel(int slot, float level) override;
  int AdjustRxLevel(int slot, float level) override;

  int RecorderCreate(const std::string& path, int* recorderId) override;
  int RecorderConfPort(int recorderId) const override;
  int RecorderDestroy(int recorderId) override;

  int SetCodecPriority(const std::string& codecId, int priority) override;
  int CodecPriority(const std::string& codecId) const override;

  std::vector<SoundDevice> EnumSoundDevices() const override;
  int SetSoundDevices(const std::string& capture, const std::string& playback) override;

  int SendMessage(int accountId, const std::string& toUri, const std::string& body) override;

  int RegisterThread() override;

  // liblinphone's callbacks land here (see linphone_callbacks.cpp).
  void HandleCallState(LinphoneCall* call, LinphoneCallState state);
  void HandleRegistration(LinphoneAccount* account, LinphoneRegistrationState state);
  void HandleMessage(LinphoneChatRoom* room, LinphoneChatMessage* message);
  void HandleSubscribe(LinphoneEvent* event);
  void HandleTransfer(LinphoneCall* call, LinphoneCallState state);
  void HandleConference(LinphoneConference* conference, LinphoneConferenceState state);

  // Brackets every entry into liblinphone (an iteration, an operation that
  // may report synchronously) and every callback out of it. Work that must
  // not run while liblinphone is on the stack (removing an account, dropping
  // a released call, joining calls) is deferred until the outermost entry
  // returns; callbacks only count, since they always sit inside an entry.
  // An operation leaves work for the next iterations (it sent a request):
  // the core is iterated soon after it.
  enum class Entry { Operation, Iteration, Callback };
  class DispatchScope {
   public:
    explicit DispatchScope(LinphoneEngine* engine, Entry entry = Entry::Operation);
    ~DispatchScope();
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

   private:
    LinphoneEngine* engine_;
    Entry entry_;
  };

 private:
  struct AccountRecord {
    AccountPtr account;       // null: the transport's own account
    AuthInfoPtr credentials;  // what the account answers a challenge with
    bool removed = false;
    bool registering = false;  // a REGISTER (or its refresh) under way
  };
  struct CallRecord {
    CallPtr call;
    CallInfo info;
    int recorderId = -1;   // the recorder that writes this call
    int localEndCode = 0;  // what we answered when we ended it ourselves
    bool transferReportsOff = false;
    bool endWhenAnswered = false;  // hung up while its re-INVITE of ours was unanswered
  };
  struct RecorderRecord {
    std::string path;
    int port = -1;
    int callId = -1;  // the call whose audio it writes
    bool recording = false;
    bool failed = false;          // its file refused writes
    std::string conferencePiece;  // where the conference records it, once its call joined one
    bool conferenceStopped = false;
  };
  enum class SlotKind { Call, Recorder };
  struct SlotTarget {
    SlotKind kind;
    int id;
  };

  bool OnOwnerThread() const;
  bool Usable() const;  // running, on the owner thread
  // `due`: the core's own timer asks for it, rather than data on the socket.
  void Iterate(bool due);
  // What a turn does with the datagram at the socket's head: takes it (an
  // answer to a command, or a MESSAGE, queued to the reader), leaves it to
  // the engine, or leaves it where it is, for the program, while the reader
  // has no room.
  enum class Head { Taken, Engines, Waits };
  // One the program has left to the engine is the engine's from then on.
  Head TakeOwn(const Datagram& head);
  Head Take(const Datagram& head);
  // Whether the datagram at the head is the program's, as the engine's reads
  // ask (engine_reads.h) before they take it: by the MESSAGE method alone,
  // or, for an answer, that a command of the program's is under way; never
  // read with belle-sip there.
  bool IsOwn(const Datagram& head) const;
  // The reader's new MESSAGEs, reported in the order they came, inside the
  // engine's dispatch scope, a slice of the event loop at a time.
  void DeliverReports();
  void PostDeliverReports();
  // The reader is full: the socket is left alone until it has room again.
  void PauseTaking();
  void ResumeTaking();
  // One iteration of the core, which reads the datagram at the socket's
  // head if one waits.
  void IterateCore();
  // A MESSAGE the engine read itself, sorted by the read it came in
  // (engine_reads.h), `info` filled when it is new; none when no recorded
  // read holds it.
  std::optional<IncomingMessages::Taken> SortEngineRead(const char* callId, PagerInfo* info);
  // Iteration pacing: soon after activity, at once on data, slowly when idle.
  void ScheduleIteration(int ms);
  void ScheduleNextIteration();
  void NoteActivity();
  bool Moving() const;
  void OpenSipSocket();
  void WatchSipSocket();
  void KeepHeapSmall();
  void NoteAnswered();
  void ResumeAfterDispatch();
  void RunDeferred();
  void TearDown();

  // Accounts: the engine's credentials are those of the live accounts.
  void KeepLiveCredentials();

  // Calls.
  CallRecord* FindCall(int callId);
  const CallRecord* FindCall(int callId) const;
  int CallIdOf(const LinphoneCall* call) const;
  int AdoptCall(LinphoneCall* call, int callId, bool incoming);
  void ReportState(int callId, CallState state, int statusCode);
  // Ends an answered call with BYE, once no re-INVITE of ours is unanswered.
  int EndAnsweredCall(int callId);
  void ReportMedia(int callId, MediaStatus status);
  int EndStatusCode(const CallRecord& record) const;
  int AccountIdOfCall(LinphoneCall* call) const;
  LinphoneProxyConfig* ProxyOf(int accountId) const;

  // Bridge.
  int NewSlot(SlotKind kind, int id);
  const SlotTarget* FindSlot(int slot) const;
  LinphoneCall* CallOfSlot(int slot) const;
  LinphoneCall* SoundDeviceCall() const;
  int BindRecorder(int recorderId, int callId);
  void StartRecordingIfReady(int callId);
  void RecordConferenceForItsCall();
  void StopConferenceRecording(RecorderRecord& recorder);
  void StopConferenceRecordingOf(int callId);
  // The recorders the engine's log has said failed since the last look.
  std::vector<int> NoteWriteFailures();
  void ReportWriteFailures();
  bool CanJoin(int callA, int callB) const;
  int JoinInConference(int callA, int callB);
  bool RegisteredCall(int callId) const;
  void ApplySpeakerMute();

  // Codecs: our priorities, applied as liblinphone's payload order.
  void ApplyCodecOrder();
  // Voice activity detection off: no codec goes quiet or fills in comfort noise.
  void KeepEveryVoiceFrame();

  void ChooseSoundMode();
  std::string AlsaDefault(bool capture) const;

  EngineConfig config_;
  Callbacks* callbacks_ = nullptr;
  std::thread::id owner_;
  std::unique_ptr<QTemporaryDir> workDir_;
  CorePtr core_;
  CoreCbsPtr coreCbs_;
  std::unique_ptr<QTimer> timer_;
  std::unique_ptr<SipSocket> socket_;
  std::unique_ptr<OutgoingMessages> outgoing_;
  std::unique_ptr<IncomingMessages> incoming_;
  std::chrono::steady_clock::time_point lastCoreIteration_{};
  bool sourcelessNoticed_ = false;  // the log has said that a read came without its source
  // Where the reader's wakes land, on this thread; goes after the reader.
  std::unique_ptr<QObject> readerContext_;
  std::unique_ptr<MessageReader> reader_;
  bool takingPaused_ = false;  // the reader had no room for the head's MESSAGE
  bool reportsHeld_ = false;   // reports wait for the dispatch under way to end
  std::string leftToEngine_;   // the datagram TakeOwn left to the engine last
  std::unique_ptr<QSocketNotifier> socketNotifier_;
  // Every request answered is kept, with its answer, for 32 s (64 x T1, for
  // the sender's retransmissions): by the core some 7 KB each, by the
  // program's own MESSAGE path some 0.5 KB. Once they are gone, the heap
  // they took goes back to the system instead of staying with the process.
  std::unique_ptr<QTimer> releaseAnswered_;
  std::chrono::steady_clock::time_point lastAnswered_{};
  std::chrono::steady_clock::time_point lastActivity_{};
  bool started_ = false;
  bool destroyed_ = false;
  bool iterating_ = false;
  int dispatchDepth_ = 0;
  std::deque<std::function<void()>> deferred_;

  std::map<int, AccountRecord> accounts_;
  int defaultAccount_ = -1;
  int nextAccountId_ = 0;

  std::map<int, CallRecord> calls_;
  int nextCallId_ = 0;
  int pendingOutgoingId_ = -1;  // the id MakeCall handed out before invite

  std::map<int, SlotTarget> slots_;
  int nextSlot_ = 1;  // 0 is the sound device
  std::map<int, RecorderRecord> recorders_;
  int nextRecorderId_ = 0;
  unsigned writeFailuresSeen_ = 0;
  // Recordings being brought to their final form; waited for at the end.
  std::vector<std::future<void>> joining_;
  ConferencePtr conference_;

  std::map<std::string, int> codecPriorities_;
  std::string defaultCapture_;
  std::string defaultPlayback_;
  bool speakerMuted_ = false;  // the sound device's speaker, for every call
};

}  // namespace sip
