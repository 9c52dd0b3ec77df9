/*
 * Builds the type radio buttons, a size field and a unit list, and keeps the exact size in
 * shownSize_ and its unit in shownUnits_, apart from the field's rounded value. LoadSize must run
 * first: it binds the workbook that every later unit switch converts through, and it sets the
 * upper limit. Field edits are copied into shownSize_, unit switches convert shownSize_ and show
 * it again through ShowSize, and only the last radio button enables the size controls.
 */
#include "dialogs/worksheet/size_form.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_buttons.h"

namespace cellora::app {

TSizeForm::TSizeForm(QWidget* parent, std::initializer_list<const char*> typeCaptions,
                     const char* sizeLabel, std::initializer_list<TUnitEntry> units)
    : QDialog(parent), baseUnits_(units.begin()->Units), shownUnits_(baseUnits_) {
  auto* layout = new QVBoxLayout(this);
  for (const char* caption : typeCaptions) {
    auto* radio = new QRadioButton(QString::fromUtf8(caption), this);
    layout->addWidget(radio);
    typeRadios_.push_back(radio);
    connect(radio, &QRadioButton::toggled, this, &TSizeForm::UpdateEnabled);
  }
  auto* row = new QHBoxLayout;
  lblSize = new QLabel(QString::fromUtf8(sizeLabel), this);
  lblSize->setObjectName(QStringLiteral("lblSize"));
  edtSize = new QDoubleSpinBox(this);
  edtSize->setObjectName(QStringLiteral("edtSize"));
  edtSize->setDecimals(2);
  edtSize->setSingleStep(1);
  edtSize->setRange(0, kMaxSize);
  lblSize->setBuddy(edtSize);
  cbUnits = new QComboBox(this);
  cbUnits->setObjectName(QStringLiteral("cbUnits"));
  for (const TUnitEntry& entry : units)
    cbUnits->addItem(QString::fromUtf8(entry.Caption), static_cast<int>(entry.Units));
  row->addWidget(lblSize);
  row->addWidget(edtSize, 1);
  row->addWidget(cbUnits);
  layout->addLayout(row);
  layout->addStretch(1);
  AddOkCancel(*this, *layout, btnOK, btnCancel);
  typeRadios_.back()->setChecked(true);
  connect(edtSize, &QDoubleSpinBox::valueChanged, this,
          [this](double value) { shownSize_ = value; });
  connect(cbUnits, &QComboBox::currentIndexChanged, this, &TSizeForm::UnitsChanged);
  UpdateEnabled();
}

void TSizeForm::LoadSize(const TsWorkbook& book, double sizeInWorkbookUnits, size_t typeIndex) {
  book_ = &book;
  maxInBookUnits_ =
      std::max(book.ConvertUnits(kMaxSize, baseUnits_, book.Units), sizeInWorkbookUnits);
  // A workbook unit the list lacks gives -1, which becomes the first entry.
  int index = std::max(cbUnits->findData(static_cast<int>(book.Units)), 0);
  {
    // Blocked so that UnitsChanged does not convert the size with stale units before shownUnits_
    // is set below.
    const QSignalBlocker blocker(cbUnits);
    cbUnits->setCurrentIndex(index);
  }
  shownUnits_ = UnitsOfEntry(index);
  shownSize_ = book.ConvertUnits(sizeInWorkbookUnits, book.Units, shownUnits_);
  ShowSize();
  // An index past the last button selects the last one, Custom.
  typeRadios_[std::min(typeIndex, typeRadios_.size() - 1)]->setChecked(true);
}

size_t TSizeForm::CheckedType() const {
  for (size_t i = 0; i < typeRadios_.size(); ++i)
    if (typeRadios_[i]->isChecked()) return i;
  return typeRadios_.size() - 1;
}

TsSizeUnits TSizeForm::UnitsOfEntry(int index) const {
  // A negative index means there is no current entry; the workbook's units are assumed, or the
  // base unit before LoadSize.
  if (index < 0) return book_ ? book_->Units : baseUnits_;
  return static_cast<TsSizeUnits>(cbUnits->itemData(index).toInt());
}

// Converts from the exact size rather than from the field, so that switching units back and
// forth does not pile up the field's rounding.
void TSizeForm::UnitsChanged(int index) {
  TsSizeUnits units = UnitsOfEntry(index);
  // Before LoadSize there is no workbook, so only the unit changes and the number stays the same.
  if (book_) shownSize_ = book_->ConvertUnits(shownSize_, shownUnits_, units);
  shownUnits_ = units;
  ShowSize();
}

void TSizeForm::ShowSize() {
  double max = book_ ? book_->ConvertUnits(maxInBookUnits_, book_->Units, shownUnits_) : kMaxSize;
  // The 1e-6 keeps a value that is already a whole hundredth at that hundredth: 12.3400000001
  // gives ceil(1233.99999...) = 1234, so 12.34 and not 12.35.
  max = std::ceil(max * 100 - 1e-6) / 100;  // the field's two decimals must reach the limit
  shownSize_ = std::clamp(shownSize_, 0.0, max);
  // Blocked so that setRange and setValue do not copy the field's rounded value back into
  // shownSize_ through the valueChanged handler.
  const QSignalBlocker blocker(edtSize);
  edtSize->setRange(0, max);
  edtSize->setValue(shownSize_);
}

void TSizeForm::UpdateEnabled() {
  bool custom = typeRadios_.back()->isChecked();
  lblSize->setEnabled(custom);
  edtSize->setEnabled(custom);
  cbUnits->setEnabled(custom);
}

}  // namespace cellora::app
