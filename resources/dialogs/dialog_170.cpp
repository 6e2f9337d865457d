// The online customer-service window: the service's page in a browser.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    {1034, Browser, "", 6, 7, 475, 276, kNone},
};

}  // namespace

const DialogTemplate kDialog170 = {
    170, "KIVOLA在线客服", 482, 285, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
