/*
 * Keeps a spin box of percentages and a slider over kZoomSteps in step with each other. Moving the
 * slider sets the spin box; a change in the spin box places the slider, with the slider's signals
 * blocked, and applies the new factor through OnApplyZoom. SetZoom shows a factor without applying
 * it, and done applies the remembered factor again when the dialog is not accepted.
 */
#include "dialogs/worksheet/zoom_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "dialogs/dialog_buttons.h"

namespace cellora::app {

namespace {
constexpr int kMinPercent = 1;
constexpr int kMaxPercent = 10000;
// The index of 100 in kZoomSteps; it is the starting position and the percentage used for a factor
// that is not finite.
constexpr int kStepOf100 = 13;
}  // namespace

TZoomForm::TZoomForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZoomForm"));
  setWindowTitle(QStringLiteral("Worksheet zoom factor"));
  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  lblZoom = new QLabel(QStringLiteral("Zoom level:"), this);
  edtZoom = new QSpinBox(this);
  edtZoom->setObjectName(QStringLiteral("edtZoom"));
  edtZoom->setRange(kMinPercent, kMaxPercent);
  edtZoom->setValue(kZoomSteps[kStepOf100]);
  lblZoom->setBuddy(edtZoom);
  lblPercent = new QLabel(QStringLiteral("%"), this);
  row->addWidget(lblZoom);
  row->addWidget(edtZoom, 1);
  row->addWidget(lblPercent);
  layout->addLayout(row);
  tbZoom = new QSlider(Qt::Horizontal, this);
  tbZoom->setObjectName(QStringLiteral("tbZoom"));
  tbZoom->setRange(0, static_cast<int>(kZoomSteps.size()) - 1);
  tbZoom->setPageStep(1);
  tbZoom->setTickPosition(QSlider::TicksBelow);
  tbZoom->setValue(kStepOf100);
  layout->addWidget(tbZoom);
  layout->addStretch(1);
  AddOkCancel(*this, *layout, btnOK, btnCancel);
  connect(edtZoom, &QSpinBox::valueChanged, this, &TZoomForm::PercentChanged);
  connect(tbZoom, &QSlider::valueChanged, this, &TZoomForm::SliderChanged);
}

void TZoomForm::SetZoom(double factor) {
  factor_ = factor;
  // A factor of 1.234 gives 123; the field shows it, but the slider stays put because no step is
  // 123. Infinity or NaN gives 100, and the result is clamped to 1..10000.
  double percent = std::isfinite(factor) ? std::round(factor * 100) : kZoomSteps[kStepOf100];
  int shown = static_cast<int>(std::clamp<double>(percent, kMinPercent, kMaxPercent));
  // Blocked so that showing the factor does not reach PercentChanged, which would apply it.
  const QSignalBlocker blocker(edtZoom);
  edtZoom->setValue(shown);
  PlaceSlider(shown);
}

double TZoomForm::Zoom() const { return edtZoom->value() / 100.0; }

void TZoomForm::done(int result) {
  // Every result other than Accepted applies factor_ again, which undoes the changes applied while
  // the dialog was open.
  if (result != QDialog::Accepted && OnApplyZoom) OnApplyZoom(factor_);
  QDialog::done(result);
}

void TZoomForm::PercentChanged(int percent) {
  PlaceSlider(percent);
  if (OnApplyZoom) OnApplyZoom(percent / 100.0);
}

// The slider only sets the number; applying happens once, in PercentChanged.
void TZoomForm::SliderChanged(int position) {
  // Out-of-range positions are ignored. Setting the spin box emits valueChanged, which runs
  // PercentChanged.
  if (position >= 0 && position < static_cast<int>(kZoomSteps.size()))
    edtZoom->setValue(kZoomSteps[static_cast<size_t>(position)]);
}

// Without a step of that percentage the slider stays where it is.
void TZoomForm::PlaceSlider(int percent) {
  auto step = std::find(kZoomSteps.begin(), kZoomSteps.end(), percent);
  if (step == kZoomSteps.end()) return;
  const QSignalBlocker blocker(tbZoom);
  tbZoom->setValue(static_cast<int>(step - kZoomSteps.begin()));
}

}  // namespace cellora::app
