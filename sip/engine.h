// Our SIP user agent interface. Everything above sip/ talks to the engine
// through this header only; the liblinphone backend lives behind it.
//
// Ids are small integers; -1 means none. Operations return 0 on success and a
// non-zero status otherwise. Every callback runs on the GUI thread (the backend
// iterates its core from the GUI thread's event loop); callbacks never arrive
// before the caller of MakeCall holds the new call's id.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sip {

// Changes whenever this interface does: the loader and the engine module must
// have been built from the same one.
inline constexpr int kEngineInterfaceVersion = 4;

// RecorderDestroy's answer for a recording whose file did not take it whole.
inline constexpr int kRecordingFailed = 2;

// Incoming: a new incoming call that the program has not answered yet (not
// even with 180); it becomes Early once the program sends 180.
enum class CallState { Null, Calling, Incoming, Early, Connecting, Confirmed, Disconnected };
enum class MediaStatus { None, Active, LocalHold, RemoteHold, Error };

struct CallInfo {
  int id = -1;
  CallState state = CallState::Null;
  int lastStatusCode = 0;  // SIP status of the last response / the end
  std::string remoteInfo;  // the remote party as text, display name first: "\"Name\" <sip:u@h>"
  std::string remoteUri;   // "sip:user@host"
  MediaStatus mediaStatus = MediaStatus::None;
  int confSlot = -1;  // bridge slot of this call, -1 while it has no media
  bool incoming = false;
};

struct EngineConfig {
  std::string userAgent;
  int maxCalls = 3;
  int clockRate = 16000;
  int quality = 10;
  bool noVad = true;
  int ecOptions = 1;  // 1: the Speex echo canceller
  int ecTailMs = 100;
  std::string bindAddress;  // empty: any address
  int localPort = 0;        // 0: a free port
  // Sound devices by name; empty: the default device. With no sound card
  // the backend falls back to file mode on its own.
  std::string captureDevice;
  std::string playbackDevice;
  // File mode even when a sound card exists (tests). The microphone is then
  // `fileModeMicrophone` (a mono PCM WAV, looped), or silence when empty.
  bool useFiles = false;
  std::string fileModeMicrophone;
  // 0: the engine iterates as often as something moves (a call being set
  // up, a registration, a message under way, data on its socket) and seldom
  // when idle. A period in ms iterates at that fixed period instead, as the
  // program once did (to measure against).
  int fixedIterateMs = 0;
  // Every incoming MESSAGE left for the engine to read (tests): the road of
  // one that comes while the engine reads its socket, which the program
  // otherwise takes itself.
  bool leaveMessagesToEngine = false;
  // The echo canceller stays in the sound path but takes nothing out (the
  // echo as it would come back without one, to measure against).
  bool echoBypassed = false;
  // Receives the engine's errors a user can act on, each once, or with
  // `fullLog` every line it writes, always stripped of anything that could
  // hold a message body or a credential; called from any thread. Empty:
  // standard error.
  std::function<void(const std::string& line)> logSink;
  bool fullLog = false;
};

struct AccountConfig {
  std::string id;            // "<sip:user@host:port>"
  std::string registrarUri;  // "sip:host:port"
  std::string realm = "*";   // "*": any realm
  std::string scheme = "Digest";
  std::string username;
  std::string password;
  bool allowContactRewrite = true;
  int keepAliveSec = 10;
  int regRetrySec = 120;
  int regExpirySec = 300;
};

struct RegInfo {
  int accountId = -1;
  int statusCode = 0;  // 200 registered, 401/403/408 ... failures
  std::string reason;
  bool registered = false;
};

struct PagerInfo {
  std::string from;  // URI of the From header, "sip:user@host" (its port left out)
  std::string to;
  std::string contentType;
  std::string body;  // bytes as received
  // Every address the request's top Via holds once received, as belle-sip
  // reads it (the sent-by host, and each received and maddr value). The
  // receiver writes the datagram's source address into "received" whenever
  // the sent-by host differs from it. Empty when the engine showed no Via.
  std::vector<std::string> viaAddresses;
  // The datagram's source address and port as the transport saw them (no
  // header can change these); empty and 0 when the engine cannot tell.
  std::string sourceHost;
  int sourcePort = 0;
};

struct SoundDevice {
  int index = -1;
  std::string name;        // the engine's id of the device, as SetSoundDevices takes it
  std::string driver;      // "ALSA", "PulseAudio", ...
  std::string deviceName;  // the device's own name within its driver
  bool capture = false;
  bool playback = false;
};

class Callbacks {
 public:
  virtual ~Callbacks() = default;
  virtual void OnIncomingCall(int accountId, int callId) = 0;
  virtual void OnCallState(int callId) = 0;
  virtual void OnCallMediaState(int callId) = 0;
  virtual void OnPager(const PagerInfo& message) = 0;
  virtual void OnRegState(const RegInfo& reg) = 0;
  // Set *continueReports to false to stop further reports.
  virtual void OnCallTransferStatus(int callId, int statusCode, const std::string& text, bool final,
                                    bool* continueReports) = 0;
  // The recorder's file refused what it was to hold (a full disk): said
  // once, while the call goes on.
  virtual void OnRecorderFailed(int recorderId) = 0;
};

class Engine {
 public:
  virtual ~Engine() = default;

  // Creates the liblinphone-backed engine (not yet initialised), loading its
  // module (kivola_sip_linphone.so, beside the program) first if no load ran
  // yet and waiting for one under way; nullptr when the module cannot be
  // loaded. Every operation must be called on the thread that created the
  // engine (the GUI thread); elsewhere it fails. Never delete the engine from
  // inside one of its callbacks (Destroy is fine there).
  static std::unique_ptr<Engine> Create();
  // Loads the module on a thread of its own; `loaded` then runs on the GUI
  // thread, whether the load worked or not (Create tells). Harmless when a
  // load ran already: `loaded` runs soon.
  static void LoadInBackground(std::function<void()> loaded);

  virtual int Init(const EngineConfig& config, Callbacks* callbacks) = 0;
  virtual int Start() = 0;
  // Idempotent: a second call does nothing.
  virtual void Destroy() = 0;
  virtual bool IsRunning() const = 0;
  virtual int LocalPort() const = 0;

  // Accounts. AddLocalAccount makes the transport's own account.
  virtual int AddLocalAccount(bool makeDefault, int* accountId) = 0;
  virtual int AddAccount(const AccountConfig& config, bool makeDefault, int* accountId) = 0;
  virtual int DefaultAccount() const = 0;
  virtual int RemoveAccount(int accountId) = 0;

  // Calls. MakeCall writes *callId before any state callback of that call.
  virtual int MakeCall(int accountId, const std::string& uri, int* callId) = 0;
  virtual int Answer(int callId, int statusCode) = 0;  // 180 ringing, 200 answer, 486 busy
  virtual int Hangup(int callId, int statusCode) = 0;  // 0: the default for the call's state
  virtual int SendDtmf(int callId, const std::string& digits) = 0;
  virtual int GetCallInfo(int callId, CallInfo* info) const = 0;
  virtual std::vector<int> EnumCalls() const = 0;
  virtual bool CallHasMedia(int callId) const = 0;
  virtual int CallConfPort(int callId) const = 0;

  // Conference bridge. Slot 0 is the sound device.
  virtual int ConfConnect(int sourceSlot, int sinkSlot) = 0;
  // Signal levels of a bridge slot on the 0..255 scale.
  virtual int GetSignalLevel(int slot, unsigned* txLevel, unsigned* rxLevel) const = 0;
  virtual int AdjustTxLevel(int slot, float level) = 0;  // 0 mutes, 1 unchanged
  virtual int AdjustRxLevel(int slot, float level) = 0;

  // WAV recorder: mono 16-bit PCM at the bridge's clock rate. It records
  // what is connected to its port: the call it was made for, and the local
  // conference while that call is in one.
  virtual int RecorderCreate(const std::string& path, int* recorderId) = 0;
  virtual int RecorderConfPort(int recorderId) const = 0;
  // Stops the recording and closes its file: 0 when the file holds it,
  // kRecordingFailed when its writes failed (the file is then the caller's
  // to remove). The file may reach the bridge's rate a moment later; until
  // then it holds the recording as the call left it.
  virtual int RecorderDestroy(int recorderId) = 0;

  // Codecs by "NAME/rate", e.g. "PCMA/8000".
  virtual int SetCodecPriority(const std::string& codecId, int priority) = 0;
  virtual int CodecPriority(const std::string& codecId) const = 0;

  // Sound devices.
  virtual std::vector<SoundDevice> EnumSoundDevices() const = 0;
  // By name (SoundDevice::name); an empty name is the default device.
  virtual int SetSoundDevices(const std::string& capture, const std::string& playback) = 0;

  // Instant message outside a dialog, text/plain, through the account's
  // server, to `toUri` as given (its port kept). 0 once it is under way: its
  // answer is not reported.
  virtual int SendMessage(int accountId, const std::string& toUri, const std::string& body) = 0;

  // Registers the calling thread; harmless when repeated. Only the engine's
  // own thread can use the engine: elsewhere this fails.
  virtual int RegisterThread() = 0;
};

}  // namespace sip
