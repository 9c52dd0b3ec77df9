/*
 * A combo box of separator characters whose items depend on the separator kind, with each item's
 * data holding its character as a QChar. Separator reads the item's character while the edit text
 * still matches that item, and otherwise the first typed character. SetSeparator works the other
 * way round: it selects the matching item or types the character.
 */
#include "dialogs/numformat/format_separator_combo.h"

#include <QLineEdit>
#include <utility>
#include <vector>

namespace cellora::app {

namespace {

using TItems = std::vector<std::pair<const char*, char>>;

TItems ItemsOf(TSeparatorKind kind) {
  const std::pair<const char*, char> dot{"Dot ( . )", '.'}, comma{"Comma ( , )", ','},
      space{"Space ( )", ' '}, dash{"Dash ( - )", '-'}, slash{"Slash ( / )", '/'},
      colon{"Colon ( : )", ':'};
  switch (kind) {
    case skDecimal: return {dot, comma};
    case skThousand: return {dot, comma, space};
    case skDate: return {dot, dash, slash};
    case skTime: return {dot, dash, slash, colon};
    case skList:
      return {dot, comma, {"Semicolon ( ; )", ';'}, colon, {"Bar ( | )", '|'}, slash,
              {"Backslash ( \\ )", '\\'}};
  }
  // Reached only for a value outside the enumeration; the combo then has no items.
  return {};
}

}  // namespace

TFormatSeparatorCombo::TFormatSeparatorCombo(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // NoInsert keeps typed characters out of the item list, so Separator sees them only as edit
  // text.
  setInsertPolicy(QComboBox::NoInsert);
  SetSeparatorKind(skDecimal);
}

void TFormatSeparatorCombo::SetSeparatorKind(TSeparatorKind kind) {
  kind_ = kind;
  clear();
  for (const auto& [text, c] : ItemsOf(kind)) addItem(QString::fromUtf8(text), QChar::fromLatin1(c));
}

char TFormatSeparatorCombo::Separator() const {
  const int i = currentIndex();
  // An item is chosen only while the edit still shows its text.
  if (i >= 0 && itemText(i) == currentText()) return itemData(i).toChar().toLatin1();
  const QString typed = currentText();
  // For example, typing "_x" yields '_'. A first character beyond Latin-1 becomes NUL through
  // toLatin1.
  return typed.isEmpty() ? '\0' : typed.at(0).toLatin1();
}

void TFormatSeparatorCombo::SetSeparator(char separator) {
  const int i = findData(QChar::fromLatin1(separator));
  if (i >= 0) {
    setCurrentIndex(i);
    return;
  }
  // When no item carries the character, the index becomes -1 and the character becomes the edit
  // text. For example, ',' on a date combo shows ",", and NUL leaves the edit empty.
  setCurrentIndex(-1);
  setEditText(separator ? QString(QChar::fromLatin1(separator)) : QString());
}

}  // namespace cellora::app
