// The news pop-up: a caption mark and the news page's browser.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

constexpr ControlSpec kControls[] = {
    // The caption mark; the pop-up moves it when it opens.
    {1001, PushButton, "", 157, 0, 40, 12, kNone},
    {1034, Browser, "", 7, 12, 190, 110, kNone},
};

}  // namespace

const DialogTemplate kDialog165 = {
    165, "新闻公告", 197, 124, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
