// Dialog templates: a dialog's caption, size in dialog units, font and the
// controls it holds, written as one table in code per dialog number.
#pragma once

#include <cstdint>
#include <span>

namespace platform {

enum class ControlKind {
  PushButton,
  CheckBox,
  RadioButton,
  Static,     // text or link; clicks are reported as commands
  Edit,
  ComboBox,   // drop-down with an edit field
  ComboList,  // drop-down list without an edit field
  ListView,
  Slider,
  Progress,
  Animation,
  Browser,    // the embedded web browser, empty until it is told a page
};

// Styles, as bits.
enum ControlStyle : std::uint32_t {
  kNone = 0,
  kHidden = 1u << 0,
  kPassword = 1u << 1,
  kSorted = 1u << 2,
  kGroup = 1u << 3,     // starts a new radio group
  kNotify = 1u << 4,
  kDisabled = 1u << 5,
  kReadOnly = 1u << 6,
  kMultiLine = 1u << 7,
  kVertical = 1u << 8,
  kNumber = 1u << 9,
};

enum DialogStyle : std::uint32_t {
  kChild = 1u << 0,        // a page inside another window, no caption
  kPopup = 1u << 1,        // a top-level window with a caption
  kSysMenu = 1u << 2,
  kAppWindow = 1u << 3,    // listed in the task bar
};

struct ControlSpec {
  int id;
  ControlKind kind;
  const char* text;  // UTF-8
  // Dialog units. A drop-down box's height names its dropped list; the closed
  // box is as tall as its font needs.
  int x, y, width, height;
  std::uint32_t style;
};

// A combo box's template height is that of its dropped-down list, as dialog
// templates have it; the closed box is one edit line high.
inline constexpr int kComboBoxEditHeight = 14;  // dialog units

// The height a control takes on its dialog, in dialog units.
constexpr int ShownHeight(const ControlSpec& control) {
  const bool combo = control.kind == ControlKind::ComboBox || control.kind == ControlKind::ComboList;
  return combo && control.height > kComboBoxEditHeight ? kComboBoxEditHeight : control.height;
}

struct DialogTemplate {
  int id;
  const char* caption;  // UTF-8
  int width, height;    // dialog units
  const char* fontName;
  int fontPointSize;
  std::uint32_t style;
  std::span<const ControlSpec> controls;
};

// Problems a template can have; empty when it is sound.
struct TemplateProblem {
  int controlId;
  const char* what;
};

}  // namespace platform
