// The skin library: the program's windows get their look from the "Skin"
// folder, a Qt style sheet ("skin.qss") that selects controls by the item
// name each dialog gives them, and the images it uses under "images/".
// List views get their row colours and cell icons from the calls below.
#pragma once

#include <QString>

class QTreeWidget;
class QWidget;

namespace platform {

// Kind codes.
inline constexpr int SKIN_DIALOG = 100;
inline constexpr int SKIN_BUTTON = 103;
inline constexpr int SKIN_CHECKBOX = 104;
inline constexpr int SKIN_RADIO = 105;
inline constexpr int SKIN_STATIC = 106;
inline constexpr int SKIN_EDIT = 107;
inline constexpr int SKIN_LISTCTRL = 109;
inline constexpr int SKIN_COMBOBOX = 110;
inline constexpr int SKIN_SLIDER = 115;
inline constexpr int SKIN_PROGRESS = 119;
inline constexpr int SKIN_ANIMATION = 120;

// The dynamic properties the style sheet selects on: "skin" holds the item
// name, "skinFamily" the name without its trailing digits ("linkstatic2" is
// of the family "linkstatic"), so one rule covers a numbered set.
inline constexpr char kSkinProperty[] = "skin";
inline constexpr char kSkinFamilyProperty[] = "skinFamily";

// Reads "<folder>/skin.qss" and applies it to the application. A missing
// folder or sheet changes nothing and returns false.
bool dsLoadSkin(const QString& folder, int reserved);

// Gives a window or control its look by item name (lists pass none). A
// control has it at once; a dialog not shown yet gets its own when it is
// first shown, after its controls have their items. A static control of the
// "linkstatic" family also acts as a link: hand cursor and underline under
// the mouse.
bool dsSkinWindow(QWidget* window, int kind, const char* itemName, int reserved);

// Gives one cell of a list row a row style ("column" ... "column4").
bool dsSetItemStyle(QTreeWidget* list, int row, int column, const char* style, int redraw);

// Sets what one cell shows: a text, or an icon when the value starts with
// "#" ("#adico", "#answerico", ...). Cell styles: "textdefault",
// "textdefault1", "level".
bool dsSetDrawItemValueEx(QTreeWidget* list, int row, int column, const char* style, const char* value, int redraw);

// Takes the skin off the application again.
void dsExitSkin();

// The family of an item name: the name without trailing digits.
QString SkinFamily(const QString& itemName);

// The folder of the skin in use; empty when none is loaded.
QString LoadedSkinFolder();

}  // namespace platform
