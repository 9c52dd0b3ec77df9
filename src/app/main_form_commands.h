// The commands of the main window as data: every action with its caption, hint, shortcut and
// check state, the main menu, the two toolbars and the colour list of the colour boxes.
#pragma once

#include <vector>

class QComboBox;

namespace cellora::app {

struct TCommandDef {
  const char* Name;
  const char* Caption;
  const char* Hint;
  const char* Shortcut;
  int Check;        // -1: plain command; 0 or 1: check item with that initial state
  bool Available;   // false: shown disabled until its behaviour is built
};

enum TMenuItemKind { miAction, miSeparator, miSubmenu, miEndSubmenu };

struct TMenuItemDef {
  TMenuItemKind Kind;
  const char* Name;               // action, or submenu object name
  const char* Caption = nullptr;  // submenu caption, or an entry caption that differs from the action's
  const char* Hint = nullptr;
};

struct TMenuDef {
  const char* Name;
  const char* Caption;
  std::vector<TMenuItemDef> Items;
};

enum TToolItemKind { tiAction, tiDropDown, tiFontName, tiFontSize, tiColor };

struct TToolItemDef {
  const char* Name;  // nullptr: separator
  TToolItemKind Kind = tiAction;
  const char* Caption = nullptr;
  std::vector<const char*> Members = {};
};

const std::vector<TCommandDef>& MainFormActionDefs();
const std::vector<TMenuDef>& MainMenuDefs();
const std::vector<TToolItemDef>& UpperToolBarDefs();
const std::vector<TToolItemDef>& LowerToolBarDefs();

struct TNamedColor {
  const char* Name;
  unsigned Rgb;  // 0xRRGGBB
};
// The 46 colours of the font and background colour boxes, in order.
const std::vector<TNamedColor>& ColorList();
// The theme icon name of a command or drop-down button, or nullptr.
const char* CommandIconName(const char* name);
// Fills a colour box with ColorList().
void ColorComboboxAddColors(QComboBox* combobox);

}  // namespace cellora::app
