#include "sip/linphone_lookup.h"

#include <dlfcn.h>

#include <string>

#include "sip/log_filter.h"

namespace sip {
namespace {

// The header declares it; only its type is taken here, so the module holds
// no reference to it for the loader to resolve.
using ConferenceStreamCall = decltype(&linphone_conference_get_audio_stream);
constexpr const char* kConferenceStreamName = "linphone_conference_get_audio_stream";

// Looked up in liblinphone itself (the module loads it into a scope of its
// own, which the global lookup does not see): the library that holds a
// public call of it.
void* FindInLinphone(const char* name) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&linphone_factory_get), &info) == 0 || !info.dli_fname) return nullptr;
  void* library = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* found = dlsym(library, name);
  // The module itself keeps liblinphone loaded, and what was found with it.
  dlclose(library);
  return found;
}

struct UnlistedCalls {
  ConferenceStreamCall conferenceStream = nullptr;
};

const UnlistedCalls& Calls() {
  static const UnlistedCalls calls = [] {
    UnlistedCalls found;
    found.conferenceStream = reinterpret_cast<ConferenceStreamCall>(FindInLinphone(kConferenceStreamName));
    if (!found.conferenceStream) {
      LogGate::Say(std::string("this liblinphone has no ") + kConferenceStreamName +
                   ": the speaker mute does not reach a three-way call");
    }
    return found;
  }();
  return calls;
}

}  // namespace

void LookUpUnlistedCalls() { Calls(); }

AudioStream* ConferenceOwnStream(LinphoneConference* conference) {
  const ConferenceStreamCall call = Calls().conferenceStream;
  return call && conference ? call(conference) : nullptr;
}

}  // namespace sip
