/*
 * Lays out the AI settings dialogs as a bold banner over a form of labelled line edits, and
 * converts between a line edit's text and the int32_t and UTF-8 std::string values of the settings
 * structs. Callers build the frame first, add fields to the returned form, then append buttons to
 * the outer layout it passes back.
 */
#include "dialogs/ai/settings_form_fields.h"

#include <QDialog>
#include <QFont>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace cellora::app {

QFormLayout* BuildSettingsFrame(QDialog& dialog, const QString& banner, QVBoxLayout*& outer) {
  outer = new QVBoxLayout(&dialog);
  auto* title = new QLabel(banner, &dialog);
  QFont font = title->font();
  // Scales the inherited size by 1.4, so a 9-point font becomes 12.6 points.
  font.setPointSizeF(font.pointSizeF() * 1.4);
  font.setBold(true);
  title->setFont(font);
  title->setWordWrap(true);
  title->setMinimumHeight(60);
  title->setAlignment(Qt::AlignCenter);
  outer->addWidget(title);
  auto* form = new QFormLayout;
  outer->addLayout(form);
  outer->addStretch(1);
  return form;
}

QLineEdit* AddTextField(QFormLayout& form, const char* name, const char* label) {
  // The field is created without a parent; addRow reparents it to the dialog once the form sits in
  // the dialog's layout.
  auto* field = new QLineEdit;
  field->setObjectName(QString::fromLatin1(name));
  form.addRow(QString::fromUtf8(label), field);
  return field;
}

QLineEdit* AddDigitsField(QFormLayout& form, const char* name, const char* label) {
  QLineEdit* field = AddTextField(form, name, label);
  // The pattern also matches empty text, so a cleared field reaches FieldInteger, which gives its
  // fallback. The validator is the field's child and is deleted with it.
  field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), field));
  return field;
}

int32_t FieldInteger(const QLineEdit& field, int32_t fallback) {
  bool ok = false;
  const int value = field.text().toInt(&ok, 10);
  return ok ? value : fallback;
}

std::string FieldText(const QLineEdit& field) { return field.text().toUtf8().toStdString(); }

void SetField(QLineEdit& field, const std::string& text) {
  field.setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void SetField(QLineEdit& field, int32_t value) { field.setText(QString::number(value)); }

}  // namespace cellora::app
