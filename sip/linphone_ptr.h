// Owning handles for liblinphone's reference-counted objects.
#pragma once

#include <bctoolbox/list.h>
#include <linphone/core.h>

#include <memory>

namespace sip {

// A deleter that hands back one reference through the library's own unref function, fixed as a
// template argument, so the deleter holds no function pointer of its own.
template <typename T, void (*Unref)(T*)>
struct LinphoneUnref {
  void operator()(T* object) const {
    // A null object is passed over, so releasing an empty handle calls nothing in liblinphone.
    if (object) Unref(object);
  }
};

// The handle can be moved but not copied, so the one reference it owns is released once, when the
// handle is reset or destroyed.
template <typename T, void (*Unref)(T*)>
using LinphonePtr = std::unique_ptr<T, LinphoneUnref<T, Unref>>;

using AccountPtr = LinphonePtr<LinphoneAccount, linphone_account_unref>;
using AccountParamsPtr = LinphonePtr<LinphoneAccountParams, linphone_account_params_unref>;
using AddressPtr = LinphonePtr<LinphoneAddress, linphone_address_unref>;
using AuthInfoPtr = LinphonePtr<LinphoneAuthInfo, linphone_auth_info_unref>;
using CallPtr = LinphonePtr<LinphoneCall, linphone_call_unref>;
using CallParamsPtr = LinphonePtr<LinphoneCallParams, linphone_call_params_unref>;
using ConferencePtr = LinphonePtr<LinphoneConference, linphone_conference_unref>;
using ConferenceParamsPtr = LinphonePtr<LinphoneConferenceParams, linphone_conference_params_unref>;
using ContentPtr = LinphonePtr<LinphoneContent, linphone_content_unref>;
using CoreCbsPtr = LinphonePtr<LinphoneCoreCbs, linphone_core_cbs_unref>;
using CorePtr = LinphonePtr<LinphoneCore, linphone_core_unref>;
using ErrorInfoPtr = LinphonePtr<LinphoneErrorInfo, linphone_error_info_unref>;
using LinphoneConfigPtr = LinphonePtr<LinphoneConfig, linphone_config_unref>;
using TransportsPtr = LinphonePtr<LinphoneTransports, linphone_transports_unref>;

// A bctoolbox list that owns a reference on each of its elements.
template <typename T, void (*Unref)(T*)>
void UnrefListData(void* data) {
  // The list keeps its elements as void*; each goes back to its own type for its unref.
  Unref(static_cast<T*>(data));
}
template <typename T, void (*Unref)(T*)>
struct ListUnref {
  // Frees every node and calls UnrefListData on each element, so a list holding a reference per
  // element is released whole by one reset.
  void operator()(bctbx_list_t* list) const { bctbx_list_free_with_data(list, &UnrefListData<T, Unref>); }
};
using PayloadListPtr = std::unique_ptr<bctbx_list_t, ListUnref<LinphonePayloadType, linphone_payload_type_unref>>;
using AudioDeviceListPtr = std::unique_ptr<bctbx_list_t, ListUnref<LinphoneAudioDevice, linphone_audio_device_unref>>;

}  // namespace sip
