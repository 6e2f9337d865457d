// Three-way pad: the third party's number, a status and a duration line, a
// key pad, call, clear and hang-up.
#include "resources/dialogs/dialogs.h"

namespace resources {
namespace {

using enum platform::ControlKind;
using namespace platform;

// Columns lie 36 units apart and rows 17 apart, so 32 by 16 keys leave gaps of 4 and 1 units
// between neighbours.
constexpr int kKeyW = 32, kKeyH = 16;
// Left edges; the last column ends at 89 + 32 = 121, inside the pop-up's 139 units.
constexpr int kColumns[] = {17, 53, 89};
// Top edges; the last row ends at 151 + 16 = 167, inside the pop-up's 171 units.
constexpr int kRows[] = {83, 100, 117, 134, 151};

// Keys 1001 to 1015 fill the pad row by row, three to a row, below the number box and the two
// lines at y 42 and 57.
constexpr ControlSpec kControls[] = {
    {1016, PushButton, "", 0, 0, 40, 12, kNone},
    {1000, ComboBox, "", 17, 25, 109, 89, kNone},
    {1024, Static, "请输入第三个人电话号码", 20, 42, 102, 8, kNone},
    {1025, Static, "", 20, 57, 102, 8, kNone},
    {1001, PushButton, "", kColumns[0], kRows[0], kKeyW, kKeyH, kNone},
    {1002, PushButton, "", kColumns[1], kRows[0], kKeyW, kKeyH, kNone},
    {1003, PushButton, "", kColumns[2], kRows[0], kKeyW, kKeyH, kNone},
    {1004, PushButton, "", kColumns[0], kRows[1], kKeyW, kKeyH, kNone},
    {1005, PushButton, "", kColumns[1], kRows[1], kKeyW, kKeyH, kNone},
    {1006, PushButton, "", kColumns[2], kRows[1], kKeyW, kKeyH, kNone},
    {1007, PushButton, "", kColumns[0], kRows[2], kKeyW, kKeyH, kNone},
    {1008, PushButton, "", kColumns[1], kRows[2], kKeyW, kKeyH, kNone},
    {1009, PushButton, "", kColumns[2], kRows[2], kKeyW, kKeyH, kNone},
    {1010, PushButton, "", kColumns[0], kRows[3], kKeyW, kKeyH, kNone},
    {1011, PushButton, "", kColumns[1], kRows[3], kKeyW, kKeyH, kNone},
    {1012, PushButton, "", kColumns[2], kRows[3], kKeyW, kKeyH, kNone},
    {1013, PushButton, "", kColumns[0], kRows[4], kKeyW, kKeyH, kNone},
    {1014, PushButton, "", kColumns[1], kRows[4], kKeyW, kKeyH, kNone},
    {1015, PushButton, "", kColumns[2], kRows[4], kKeyW, kKeyH, kNone},
};

}  // namespace

// A pop-up with a system menu but without kAppWindow, unlike the login and main windows.
const DialogTemplate kDialog162 = {
    162, "第三个人通话", 139, 171, "MS Shell Dlg", 8, kPopup | kSysMenu, kControls,
};

}  // namespace resources
