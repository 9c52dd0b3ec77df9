// Building blocks shared by the AI settings dialogs.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

class QDialog;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace cellora::app {

// The dialog's frame: a title banner at the top, then a form; returns the form.
QFormLayout* BuildSettingsFrame(QDialog& dialog, const QString& banner, QVBoxLayout*& outer);
// A labelled free-text field.
QLineEdit* AddTextField(QFormLayout& form, const char* name, const char* label);
// A labelled field that accepts digits only.
QLineEdit* AddDigitsField(QFormLayout& form, const char* name, const char* label);

// The field as a decimal integer, or `fallback` when it is not one (empty, too large).
int32_t FieldInteger(const QLineEdit& field, int32_t fallback);
std::string FieldText(const QLineEdit& field);
void SetField(QLineEdit& field, const std::string& text);
void SetField(QLineEdit& field, int32_t value);

}  // namespace cellora::app
