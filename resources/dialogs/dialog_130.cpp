// Softphone page: number box, status lines, key pad, call buttons, audio controls.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

// Everything lies within the 246 units of the main window's page frame.
constexpr int kKeyX = 8, kKeyY = 64, kKeyW = 38, kKeyH = 19, kKeyDx = 42, kKeyDy = 21;
// Columns 0 to 2 give x 8, 50 and 92; the rightmost key ends at 92 + 38 = 130, inside the 137-wide
// page.
constexpr int KeyX(int column) { return kKeyX + column * kKeyDx; }
// Rows 0 to 4 give y 64, 85, 106, 127 and 148; the last row ends at 148 + 19 = 167, just above the
// line at 171.
constexpr int KeyY(int row) { return kKeyY + row * kKeyDy; }
// The audio controls under the pad: a mute box left of each slider, its
// level meter under it, the recording switch last.
constexpr int kAudioY = 184, kMuteX = 6, kMuteW = 14, kSliderX = 24, kSliderW = 108;

constexpr ControlSpec kControls[] = {
    {1000, ComboBox, "", 4, 4, 129, 14, kNone},
    {1024, Static, "", 4, 21, 129, 9, kNone},
    {1025, Static, "", 4, 31, 129, 9, kNone},
    {1026, Static, "", 4, 41, 129, 9, kNone},
    {1030, Static, "", 4, 51, 129, 9, kNone},
    {1031, Static, "{增加第三个人进行通话}", 4, 51, 129, 9, kHidden | kNotify},
    {1001, PushButton, "", KeyX(0), KeyY(0), kKeyW, kKeyH, kNone},
    {1002, PushButton, "", KeyX(1), KeyY(0), kKeyW, kKeyH, kNone},
    {1003, PushButton, "", KeyX(2), KeyY(0), kKeyW, kKeyH, kNone},
    {1004, PushButton, "", KeyX(0), KeyY(1), kKeyW, kKeyH, kNone},
    {1005, PushButton, "", KeyX(1), KeyY(1), kKeyW, kKeyH, kNone},
    {1006, PushButton, "", KeyX(2), KeyY(1), kKeyW, kKeyH, kNone},
    {1007, PushButton, "", KeyX(0), KeyY(2), kKeyW, kKeyH, kNone},
    {1008, PushButton, "", KeyX(1), KeyY(2), kKeyW, kKeyH, kNone},
    {1009, PushButton, "", KeyX(2), KeyY(2), kKeyW, kKeyH, kNone},
    {1010, PushButton, "", KeyX(0), KeyY(3), kKeyW, kKeyH, kNone},
    {1011, PushButton, "", KeyX(1), KeyY(3), kKeyW, kKeyH, kNone},
    {1012, PushButton, "", KeyX(2), KeyY(3), kKeyW, kKeyH, kNone},
    {1013, PushButton, "", KeyX(0), KeyY(4), kKeyW, kKeyH, kNone},
    {1023, PushButton, "", KeyX(0), KeyY(4), kKeyW, kKeyH, kHidden},
    {1014, PushButton, "", KeyX(1), KeyY(4), kKeyW, kKeyH, kNone},
    {1015, PushButton, "", KeyX(2), KeyY(4), kKeyW, kKeyH, kNone},
    {1016, PushButton, "", 4, 171, 10, 9, kHidden},
    {1028, PushButton, "", 16, 171, 10, 9, kHidden},
    {1029, PushButton, "", 28, 171, 10, 9, kHidden},
    {1027, Static, "网络速度: 无(0ms)", 4, 171, 129, 9, kNone},
    {1022, CheckBox, "", kMuteX, kAudioY, kMuteW, 10, kNone},
    {1017, Slider, "", kSliderX, kAudioY, kSliderW, 10, kNone},
    {1019, Progress, "", kSliderX, kAudioY + 11, kSliderW, 4, kNone},
    {1021, CheckBox, "", kMuteX, kAudioY + 19, kMuteW, 10, kNone},
    {1018, Slider, "", kSliderX, kAudioY + 19, kSliderW, 10, kNone},
    {1020, Progress, "", kSliderX, kAudioY + 30, kSliderW, 4, kNone},
    {1130, CheckBox, "", 4, kAudioY + 39, 70, 10, kNone},
    {1032, Static, "[在线客服]", 84, kAudioY + 39, 49, 9, kHidden | kNotify},
};

}  // namespace

// A child page with no caption and an 8-point font, smaller than the main window's 9.
const DialogTemplate kDialog130 = {
    130, "", 137, 254, "MS Shell Dlg", 8, kChild, kControls,
};

}  // namespace resources
