// Life cycle, codecs and sound devices of the liblinphone engine. Accounts are
// in linphone_accounts.cpp, messages in linphone_messages.cpp, calls in
// linphone_calls.cpp, the bridge in linphone_bridge.cpp, the echo canceller
// in echo_canceller.cpp.
#include "sip/linphone_engine.h"

#include <malloc.h>

#include <QDir>
#include <QMetaObject>
#include <QStandardPaths>

#include <algorithm>
#include <cstring>
#include <utility>

#include "sip/core_config.h"
#include "sip/echo_canceller.h"
#include "sip/engine_reads.h"
#include "sip/iteration_policy.h"
#include "sip/linphone_backend.h"
#include "sip/linphone_callbacks.h"
#include "sip/linphone_lookup.h"
#include "sip/log_filter.h"
#include "sip/sip_message.h"
#include "sip/sip_text.h"
#include "sip/wav_file.h"

namespace sip {
namespace {

constexpr int kDefaultCodecPriority = 128;

// The folder for the engine's own files: the user's runtime folder, or the
// temporary folder when there is none; never the home folder.
QString WorkFolderBase() {
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

std::string CodecKey(const LinphonePayloadType* payload) {
  return std::string(linphone_payload_type_get_mime_type(payload)) + "/" +
         std::to_string(linphone_payload_type_get_clock_rate(payload));
}

bool SameCodec(const LinphonePayloadType* payload, const std::string& name, int clockRate) {
  return strcasecmp(linphone_payload_type_get_mime_type(payload), name.c_str()) == 0 &&
         linphone_payload_type_get_clock_rate(payload) == clockRate;
}

}  // namespace

AddressPtr ParseAddress(const std::string& text) {
  return AddressPtr(linphone_factory_create_address(linphone_factory_get(), text.c_str()));
}

std::string UriOnly(const LinphoneAddress* address) {
  char* text = linphone_address_as_string_uri_only(address);
  std::string uri = text ? text : "";
  bctbx_free(text);
  return uri;
}

bool NoAnswer(const LinphoneErrorInfo* error) {
  if (!error) return false;
  const LinphoneReason reason = linphone_error_info_get_reason(error);
  return reason == LinphoneReasonNoResponse || reason == LinphoneReasonIOError;
}

std::unique_ptr<Engine> CreateLinphoneEngine() { return std::make_unique<LinphoneEngine>(); }

LinphoneEngine::LinphoneEngine() : owner_(std::this_thread::get_id()) {}

LinphoneEngine::~LinphoneEngine() {
  Destroy();
  if (core_) TearDown();
}

LinphoneEngine::DispatchScope::DispatchScope(LinphoneEngine* engine, Entry entry) : engine_(engine), entry_(entry) {
  ++engine_->dispatchDepth_;
}

LinphoneEngine::DispatchScope::~DispatchScope() {
  if (--engine_->dispatchDepth_ != 0 || entry_ == Entry::Callback) return;
  engine_->RunDeferred();
  engine_->ResumeAfterDispatch();
  if (entry_ == Entry::Operation) {
    // What an operation sent is answered soon: be there for it.
    engine_->NoteActivity();
    engine_->ScheduleIteration(0);
  }
}

bool LinphoneEngine::OnOwnerThread() const { return std::this_thread::get_id() == owner_; }

bool LinphoneEngine::Usable() const { return core_ && !destroyed_ && OnOwnerThread(); }

int LinphoneEngine::Init(const EngineConfig& config, Callbacks* callbacks) {
  if (!OnOwnerThread() || core_) return 1;
  config_ = config;
  callbacks_ = callbacks;
  destroyed_ = false;
  LogGate::SetSink(config.logSink);
  InstallLogHandler(config.fullLog);
  LookUpUnlistedCalls();
  writeFailuresSeen_ = LogGate::RecordingWriteFailures();

  workDir_ = std::make_unique<QTemporaryDir>(WorkFolderBase() + "/kivola-sip-XXXXXX");
  if (!workDir_->isValid()) return 1;
  const QDir work(workDir_->path());
  // An empty plug-in folder: Debian's video plug-in links Qt 5 and would
  // abort this Qt 6 process when the core loads it.
  if (!work.mkpath("plugins") || !work.mkpath("data")) return 1;
  const std::string silence = work.filePath("silence.wav").toStdString();
  if (!WriteMonoWav(silence, 8000, std::vector<int16_t>(8000, 0))) return 1;

  LinphoneFactory* factory = linphone_factory_get();
  linphone_factory_set_msplugins_dir(factory, work.filePath("plugins").toUtf8().constData());
  linphone_factory_set_config_dir(factory, work.filePath("data").toUtf8().constData());
  linphone_factory_set_data_dir(factory, work.filePath("data").toUtf8().constData());
  linphone_factory_set_download_dir(factory, work.filePath("data").toUtf8().constData());

  const LinphoneConfigPtr coreConfig(
      linphone_factory_create_config_from_string(factory, CoreConfigText(config).c_str()));
  if (!coreConfig) return 1;
  // The engine's music on hold is silence as well: it looks for its own file
  // where Debian does not put it, and would report so in every call.
  linphone_config_set_string(coreConfig.get(), "sound", "hold_music", silence.c_str());
  core_.reset(linphone_factory_create_core_with_config_3(factory, coreConfig.get(), nullptr));
  if (!core_) return 1;
  LinphoneCore* core = core_.get();
  coreCbs_ = MakeCoreCallbacks(factory, this);
  linphone_core_add_callbacks(core, coreCbs_.get());

  linphone_core_set_user_agent(core, config.userAgent.c_str(), nullptr);
  linphone_core_set_max_calls(core, config.maxCalls);
  linphone_core_enable_ipv6(core, FALSE);
  linphone_core_enable_video_capture(core, FALSE);
  linphone_core_enable_video_display(core, FALSE);
  // The program plays its own ring and ringback: the engine's are silence.
  linphone_core_set_ring(core, silence.c_str());
  linphone_core_set_ringback(core, silence.c_str());
  linphone_core_set_ring_during_incoming_early_media(core, FALSE);
  linphone_core_enable_native_ringing(core, FALSE);
  linphone_im_notif_policy_clear(linphone_core_get_im_notif_policy(core));
  linphone_core_enable_keep_alive(core, TRUE);
  // Calls share the sound device, as on a bridge: accepting or joining a
  // second call does not put the first on hold.
  linphone_core_set_media_resource_mode(core, LinphoneSharedMediaResources);
  linphone_core_set_audio_port(core, -1);  // a free port per call

  // Our Speex echo canceller (echo_canceller.h); it is switched on and off
  // with the sound mode.
  if (config.ecOptions != 0) UseOurEchoCanceller(linphone_core_get_ms_factory(core));

  const TransportsPtr transports(linphone_factory_create_transports(factory));
  linphone_transports_set_udp_port(transports.get(), config.localPort > 0 ? config.localPort : LC_SIP_TRANSPORT_RANDOM);
  linphone_transports_set_tcp_port(transports.get(), LC_SIP_TRANSPORT_DISABLED);
  linphone_transports_set_tls_port(transports.get(), LC_SIP_TRANSPORT_DISABLED);
  linphone_transports_set_dtls_port(transports.get(), LC_SIP_TRANSPORT_DISABLED);
  linphone_core_set_transports(core, transports.get());

  {
    const DispatchScope scope(this);
    if (linphone_core_start(core) != 0) {
      TearDown();
      return 1;
    }
  }
  linphone_core_set_network_reachable(core, TRUE);
  // The transport's own identity, as the local account presents it; without
  // a bind address liblinphone names the host of the default route.
  if (!config.bindAddress.empty()) {
    const std::string contact = "sip:" + config.bindAddress + ":" + std::to_string(LocalPort());
    linphone_core_set_primary_contact(core, contact.c_str());
  }
  ChooseSoundMode();
  if (config.noVad) KeepEveryVoiceFrame();
  ApplyCodecOrder();
  if (LocalPort() <= 0) {
    TearDown();
    return 1;
  }
  OpenSipSocket();
  return 0;
}

int LinphoneEngine::Start() {
  if (!Usable()) return 1;
  if (started_) return 0;
  timer_ = std::make_unique<QTimer>();
  timer_->setSingleShot(true);
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Iterate(true); });
  started_ = true;
  KeepHeapSmall();
  if (config_.fixedIterateMs > 0) {
    timer_->setSingleShot(false);
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->start(config_.fixedIterateMs);
    return 0;
  }
  WatchSipSocket();
  NoteActivity();
  ScheduleIteration(0);
  return 0;
}

void LinphoneEngine::KeepHeapSmall() {
  releaseAnswered_ = std::make_unique<QTimer>();
  releaseAnswered_->setSingleShot(true);
  // At most every 34 s while requests come (the service pings every 21 s),
  // and 34 s after the last.
  QObject::connect(releaseAnswered_.get(), &QTimer::timeout, [this] {
    if (incoming_) incoming_->ForgetExpired();
    malloc_trim(0);
    const auto left = lastAnswered_ + std::chrono::milliseconds(kAnsweredKeptMs) - std::chrono::steady_clock::now();
    if (left.count() > 0) releaseAnswered_->start(std::chrono::duration_cast<std::chrono::milliseconds>(left));
  });
}

void LinphoneEngine::NoteAnswered() {
  lastAnswered_ = std::chrono::steady_clock::now();
  if (releaseAnswered_ && !releaseAnswered_->isActive()) releaseAnswered_->start(kAnsweredKeptMs);
}

void LinphoneEngine::OpenSipSocket() {
  socket_ = SipSocket::BoundTo(LocalPort());
  if (!socket_) {
    // The engine alone then reads its socket, and no command goes out.
    LogGate::Write("kivola", "error",
                   "no UDP socket of this process is bound to the engine's SIP port " + std::to_string(LocalPort()) +
                       ": the service's commands cannot be sent");
    return;
  }
  socket_->GrowReceiveQueue(kSipReceiveQueueBytes);
  outgoing_ = std::make_unique<OutgoingMessages>(*socket_, config_.userAgent, config_.bindAddress);
  incoming_ = std::make_unique<IncomingMessages>(*socket_, config_.userAgent);
  readerContext_ = std::make_unique<QObject>();
  reader_ = std::make_unique<MessageReader>(*incoming_, [this, context = readerContext_.get()] {
    // On the reader's thread; the context, and so this call, goes after it.
    QMetaObject::invokeMethod(
        context, [this] { DeliverReports(); }, Qt::QueuedConnection);
  });
  RecordReads(socket_->Descriptor(), [this](const Datagram& head) { return IsOwn(head); });
}

void LinphoneEngine::WatchSipSocket() {
  if (!socket_) return;  // the timer alone then paces the core
  socketNotifier_ = std::make_unique<QSocketNotifier>(socket_->Descriptor(), QSocketNotifier::Read);
  QObject::connect(socketNotifier_.get(), &QSocketNotifier::activated, [this] {
    NoteActivity();
    Iterate(false);
  });
}

void LinphoneEngine::Iterate(bool due) {
  if (!core_ || destroyed_) return;
  // A callback that opens a modal box spins a nested event loop, and the
  // timer and the notifier fire inside it: the core must not be iterated
  // from within itself. The socket is left alone until the box is gone.
  if (dispatchDepth_ > 0) {
    if (socketNotifier_) socketNotifier_->setEnabled(false);
    return;
  }
  if (config_.fixedIterateMs > 0) {
    // At a fixed period, measured against: one datagram per iteration.
    if (const std::optional<Datagram> head = socket_ ? socket_->PeekHead() : std::nullopt;
        !head || TakeOwn(*head) != Head::Taken) {
      IterateCore();
    }
    return;
  }
  // The program's own datagrams (the service's replies, the answers to its
  // commands) are taken as long as they wait, in the order they came, up to
  // a slice of the event loop's time, so a burst never overflows the queue.
  // The engine reads one datagram per iteration, as ever: the windows get
  // the event loop between two of its reports.
  const auto start = std::chrono::steady_clock::now();
  std::optional<Datagram> head;  // the engine's, when one waits
  while (core_ && !destroyed_ && dispatchDepth_ == 0) {
    head = socket_ ? socket_->PeekHead() : std::nullopt;
    if (!head) break;
    const Head taken = TakeOwn(*head);
    if (taken == Head::Engines) break;
    head.reset();
    if (taken == Head::Waits) {
      PauseTaking();
      break;
    }
    if (std::chrono::steady_clock::now() - start >= kTakeSlice) break;
  }
  if (!core_ || destroyed_ || dispatchDepth_ > 0) return;
  // The core runs for a datagram of its own, when its timer is due, and,
  // while ours keep coming, now and then all the same.
  if (head || due || std::chrono::steady_clock::now() - lastCoreIteration_ >= kCoreIterationAtLeast) {
    IterateCore();
  }
  ScheduleNextIteration();
}

bool LinphoneEngine::IsOwn(const Datagram& head) const {
  if (head.bytes == leftToEngine_) return false;
  if (IsMessageRequest(head.bytes)) {
    return reader_ && !config_.leaveMessagesToEngine && !incoming_->EnginesRepeat(head);
  }
  // Perhaps an answer to a command: the program's turn reads it.
  return outgoing_ && outgoing_->Busy();
}

LinphoneEngine::Head LinphoneEngine::TakeOwn(const Datagram& head) {
  const Head taken = Take(head);
  if (taken == Head::Engines) leftToEngine_ = head.bytes;
  return taken;
}

LinphoneEngine::Head LinphoneEngine::Take(const Datagram& head) {
  if (IsMessageRequest(head.bytes)) {
    // A repeat of one the engine read is its transaction's to answer.
    if (!reader_ || config_.leaveMessagesToEngine || incoming_->EnginesRepeat(head)) return Head::Engines;
    if (!reader_->Queue(head)) return Head::Waits;
    // Only this thread reads the socket: the head is still the one queued.
    socket_->DropHead();
    NoteAnswered();
    return Head::Taken;
  }
  // Answers to the program's commands are few, one a command: read here.
  // What belle-sip reads no answer of ours in (a keep-alive, a request) is
  // the engine's.
  if (!outgoing_ || !outgoing_->Busy()) return Head::Engines;
  const std::optional<SipMessage> message = SipMessage::Parse(head.bytes);
  if (!message || !outgoing_->TakeAnswer(*message, head)) return Head::Engines;
  socket_->DropHead();
  return Head::Taken;
}

void LinphoneEngine::DeliverReports() {
  if (!reader_ || destroyed_) return;
  if (dispatchDepth_ > 0) {
    // A handler's box is open: the reports wait until it closes.
    reportsHeld_ = true;
    return;
  }
  reader_->Woken();
  const auto start = std::chrono::steady_clock::now();
  while (reader_ && !destroyed_) {
    const std::optional<PagerInfo> report = reader_->NextReport();
    if (!report) break;
    if (callbacks_) {
      const DispatchScope scope(this, Entry::Iteration);
      callbacks_->OnPager(*report);
    }
    if (std::chrono::steady_clock::now() - start >= kTakeSlice) {
      PostDeliverReports();
      break;
    }
  }
  if (takingPaused_ && reader_ && reader_->HasRoom()) ResumeTaking();
}

void LinphoneEngine::PostDeliverReports() {
  if (readerContext_)
    QMetaObject::invokeMethod(
        readerContext_.get(), [this] { DeliverReports(); }, Qt::QueuedConnection);
}

void LinphoneEngine::PauseTaking() {
  takingPaused_ = true;
  if (socketNotifier_) socketNotifier_->setEnabled(false);
}

void LinphoneEngine::ResumeTaking() {
  takingPaused_ = false;
  if (dispatchDepth_ == 0 && socketNotifier_ && !destroyed_) socketNotifier_->setEnabled(true);
  ScheduleIteration(0);
}

void LinphoneEngine::IterateCore() {
  // belle-sip reads one datagram from the socket in an iteration, if one
  // waits: one of the engine's, left at the head, or one of ours that came
  // since the last look, whose source the engine's read records.
  lastCoreIteration_ = std::chrono::steady_clock::now();
  {
    const DispatchScope scope(this, Entry::Iteration);
    linphone_core_iterate(core_.get());
  }
  ReportWriteFailures();
}

void LinphoneEngine::NoteActivity() { lastActivity_ = std::chrono::steady_clock::now(); }

bool LinphoneEngine::Moving() const {
  if (pendingOutgoingId_ >= 0) return true;
  for (const auto& [id, record] : accounts_) {
    if (record.registering && !record.removed) return true;
  }
  for (const auto& [id, record] : calls_) {
    const CallState state = record.info.state;
    if (state != CallState::Confirmed && state != CallState::Disconnected) return true;
  }
  return false;
}

void LinphoneEngine::ScheduleIteration(int ms) {
  if (!timer_ || destroyed_ || config_.fixedIterateMs > 0) return;
  // Never later than an iteration already due sooner.
  if (timer_->isActive() && timer_->remainingTime() <= ms) return;
  timer_->start(ms);
}

void LinphoneEngine::ScheduleNextIteration() {
  if (!timer_ || destroyed_ || config_.fixedIterateMs > 0) return;
  IterationState state;
  state.moving = Moving();
  state.sinceActivity =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastActivity_);
  timer_->start(NextIterationMs(state));
}

void LinphoneEngine::ResumeAfterDispatch() {
  if (destroyed_) return;
  if (socketNotifier_ && !takingPaused_ && !socketNotifier_->isEnabled()) socketNotifier_->setEnabled(true);
  if (std::exchange(reportsHeld_, false)) PostDeliverReports();
}

void LinphoneEngine::RunDeferred() {
  while (!deferred_.empty() && dispatchDepth_ == 0) {
    const std::function<void()> work = std::move(deferred_.front());
    deferred_.pop_front();
    work();
  }
}

void LinphoneEngine::Destroy() {
  if (!core_ || destroyed_) return;
  destroyed_ = true;
  callbacks_ = nullptr;  // the program hears nothing more from this engine
  if (timer_) timer_->stop();
  if (socketNotifier_) socketNotifier_->setEnabled(false);
  if (dispatchDepth_ > 0) {
    deferred_.push_back([this] { TearDown(); });
  } else {
    TearDown();
  }
}

void LinphoneEngine::TearDown() {
  if (!core_) return;
  callbacks_ = nullptr;
  destroyed_ = true;
  timer_.reset();
  socketNotifier_.reset();
  // The reader answers on the socket and sorts by the memory: it goes first.
  reader_.reset();
  readerContext_.reset();
  outgoing_.reset();
  incoming_.reset();
  releaseAnswered_.reset();
  deferred_.clear();
  {
    const DispatchScope scope(this);
    LinphoneCore* core = core_.get();
    if (conference_) linphone_conference_terminate(conference_.get());
    linphone_core_terminate_all_calls(core);
    linphone_core_stop(core);
    linphone_core_remove_callbacks(core, coreCbs_.get());
  }
  conference_.reset();
  calls_.clear();
  slots_.clear();
  recorders_.clear();
  joining_.clear();  // each waits for its recording to be written
  accounts_.clear();
  defaultAccount_ = -1;
  pendingOutgoingId_ = -1;
  coreCbs_.reset();
  core_.reset();
  if (socket_) StopRecordingReads(socket_->Descriptor());
  socket_.reset();
  leftToEngine_.clear();
  takingPaused_ = false;
  reportsHeld_ = false;
  workDir_.reset();
  started_ = false;
  LogGate::ClearSecrets();
}

bool LinphoneEngine::IsRunning() const { return core_ && !destroyed_ && started_; }

int LinphoneEngine::LocalPort() const {
  if (!core_) return -1;
  const TransportsPtr used(linphone_core_get_transports_used(core_.get()));
  return used ? linphone_transports_get_udp_port(used.get()) : -1;
}

int LinphoneEngine::RegisterThread() { return OnOwnerThread() ? 0 : 1; }

// ---------------------------------------------------------------- codecs

int LinphoneEngine::SetCodecPriority(const std::string& codecId, int priority) {
  if (!Usable()) return 1;
  std::string name;
  int clockRate = 0;
  if (!ParseCodecId(codecId, &name, &clockRate) || priority < 0) return 1;
  bool known = false;
  const PayloadListPtr payloads(linphone_core_get_audio_payload_types(core_.get()));
  for (const bctbx_list_t* node = payloads.get(); node; node = node->next) {
    auto* payload = static_cast<LinphonePayloadType*>(node->data);
    if (!SameCodec(payload, name, clockRate)) continue;
    known = true;
    codecPriorities_[CodecKey(payload)] = priority;
  }
  if (!known) return 1;
  ApplyCodecOrder();
  return 0;
}

int LinphoneEngine::CodecPriority(const std::string& codecId) const {
  if (!core_) return -1;
  std::string name;
  int clockRate = 0;
  if (!ParseCodecId(codecId, &name, &clockRate)) return -1;
  const PayloadListPtr payloads(linphone_core_get_audio_payload_types(core_.get()));
  for (const bctbx_list_t* node = payloads.get(); node; node = node->next) {
    auto* payload = static_cast<LinphonePayloadType*>(node->data);
    if (!SameCodec(payload, name, clockRate)) continue;
    const auto it = codecPriorities_.find(CodecKey(payload));
    if (it != codecPriorities_.end()) return it->second;
    return linphone_payload_type_enabled(payload) ? kDefaultCodecPriority : 0;
  }
  return -1;
}

void LinphoneEngine::ApplyCodecOrder() {
  if (codecPriorities_.empty()) return;
  const PayloadListPtr payloads(linphone_core_get_audio_payload_types(core_.get()));
  std::vector<LinphonePayloadType*> order;
  for (bctbx_list_t* node = payloads.get(); node; node = node->next)
    order.push_back(static_cast<LinphonePayloadType*>(node->data));
  const auto priorityOf = [this](const LinphonePayloadType* payload) {
    const auto it = codecPriorities_.find(CodecKey(payload));
    return it == codecPriorities_.end() ? kDefaultCodecPriority : it->second;
  };
  // Higher first; equal priorities keep liblinphone's own order.
  std::stable_sort(order.begin(), order.end(), [&](const LinphonePayloadType* a, const LinphonePayloadType* b) {
    return priorityOf(a) > priorityOf(b);
  });
  bctbx_list_t* sorted = nullptr;
  for (LinphonePayloadType* payload : order) {
    const auto it = codecPriorities_.find(CodecKey(payload));
    // Priority 0 switches a codec off, any other the app set switches it on.
    if (it != codecPriorities_.end()) linphone_payload_type_enable(payload, it->second > 0 ? TRUE : FALSE);
    sorted = bctbx_list_append(sorted, payload);
  }
  linphone_core_set_audio_payload_types(core_.get(), sorted);
  bctbx_list_free(sorted);
}

void LinphoneEngine::KeepEveryVoiceFrame() {
  // Comfort noise puts a silence detector in front of the encoder.
  linphone_core_enable_generic_comfort_noise(core_.get(), FALSE);
  const PayloadListPtr payloads(linphone_core_get_audio_payload_types(core_.get()));
  for (const bctbx_list_t* node = payloads.get(); node; node = node->next) {
    auto* payload = static_cast<LinphonePayloadType*>(node->data);
    const std::string mime = linphone_payload_type_get_mime_type(payload);
    if (strcasecmp(mime.c_str(), "CN") == 0) {
      linphone_payload_type_enable(payload, FALSE);
    } else if (strcasecmp(mime.c_str(), "speex") == 0) {
      // Speex's variable bit rate brings its voice detection and silent frames.
      linphone_payload_type_set_recv_fmtp(payload, "vbr=off;cng=off");
      linphone_payload_type_set_send_fmtp(payload, "vbr=off;cng=off");
    } else if (strcasecmp(mime.c_str(), "G729") == 0) {
      // Annex B is G.729's voice detection, silent frames and comfort noise.
      linphone_payload_type_set_recv_fmtp(payload, "annexb=no");
      linphone_payload_type_set_send_fmtp(payload, "annexb=no");
    }
  }
}

// ---------------------------------------------------------------- sound devices

std::vector<SoundDevice> LinphoneEngine::EnumSoundDevices() const {
  std::vector<SoundDevice> devices;
  if (!core_) return devices;
  const AudioDeviceListPtr list(linphone_core_get_extended_audio_devices(core_.get()));
  int index = 0;
  for (const bctbx_list_t* node = list.get(); node; node = node->next) {
    const auto* device = static_cast<const LinphoneAudioDevice*>(node->data);
    SoundDevice entry;
    entry.index = index++;
    entry.name = linphone_audio_device_get_id(device);
    if (const char* driver = linphone_audio_device_get_driver_name(device)) entry.driver = driver;
    if (const char* own = linphone_audio_device_get_device_name(device)) entry.deviceName = own;
    entry.capture = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityRecord);
    entry.playback = linphone_audio_device_has_capability(device, LinphoneAudioDeviceCapabilityPlay);
    devices.push_back(entry);
  }
  return devices;
}

int LinphoneEngine::SetSoundDevices(const std::string& capture, const std::string& playback) {
  if (!Usable()) return 1;
  config_.captureDevice = capture;
  config_.playbackDevice = playback;
  ChooseSoundMode();
  return 0;
}

std::string LinphoneEngine::AlsaDefault(bool capture) const {
  for (const SoundDevice& device : EnumSoundDevices()) {
    if (device.driver == "ALSA" && device.deviceName == "default" && (capture ? device.capture : device.playback)) {
      return device.name;
    }
  }
  return {};
}

void LinphoneEngine::ChooseSoundMode() {
  LinphoneCore* core = core_.get();
  bool canCapture = false;
  bool canPlay = false;
  for (const SoundDevice& device : EnumSoundDevices()) {
    canCapture = canCapture || device.capture;
    canPlay = canPlay || device.playback;
  }
  const bool useFiles = config_.useFiles || !canCapture || !canPlay;
  linphone_core_set_use_files(core, useFiles ? TRUE : FALSE);
  // A file has no echo to cancel.
  linphone_core_enable_echo_cancellation(core, !useFiles && config_.ecOptions != 0 ? TRUE : FALSE);
  if (useFiles) {
    // Without a sound card the call still runs: the "microphone" is a file
    // and what arrives is dropped.
    const std::string silence = QDir(workDir_->path()).filePath("silence.wav").toStdString();
    linphone_core_set_play_file(
        core, config_.fileModeMicrophone.empty() ? silence.c_str() : config_.fileModeMicrophone.c_str());
    linphone_core_set_record_file(core, nullptr);
    return;
  }
  // The default device is ALSA's "default": on a desktop that is the sound
  // server's default device, through ALSA's plug-in, with a quarter second of
  // buffer. The engine's own PulseAudio card keeps 20 ms: whenever the busy
  // machine holds the media thread up for longer, the far end's voice gets
  // holes and then loses samples. Without it, the engine's own pick.
  if (defaultCapture_.empty()) defaultCapture_ = AlsaDefault(true);
  if (defaultPlayback_.empty()) defaultPlayback_ = AlsaDefault(false);
  if (defaultCapture_.empty() && linphone_core_get_capture_device(core))
    defaultCapture_ = linphone_core_get_capture_device(core);
  if (defaultPlayback_.empty() && linphone_core_get_playback_device(core))
    defaultPlayback_ = linphone_core_get_playback_device(core);
  const std::string& capture = config_.captureDevice.empty() ? defaultCapture_ : config_.captureDevice;
  const std::string& playback = config_.playbackDevice.empty() ? defaultPlayback_ : config_.playbackDevice;
  if (!capture.empty()) linphone_core_set_capture_device(core, capture.c_str());
  if (!playback.empty()) linphone_core_set_playback_device(core, playback.c_str());
}

}  // namespace sip
