// The dialog that sets a worksheet's zoom factor: a percentage typed or picked from the steps of
// a slider, applied at once while the dialog is open; closing it without OK applies the factor
// it was opened with again.
#pragma once

#include <QDialog>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;

namespace cellora::app {

class TZoomForm : public QDialog {
  Q_OBJECT
 public:
  // The percentages of the slider positions 0..26.
  static constexpr std::array<int, 27> kZoomSteps = {10,  20,  30,  40,  50,  60,  65,  70,  75,
                                                     80,  85,  90,  95,  100, 105, 110, 115, 120,
                                                     130, 140, 150, 160, 180, 200, 250, 300, 400};

  explicit TZoomForm(QWidget* parent = nullptr);

  // Remembers the factor and shows it as a rounded percentage (the slider moves only when a
  // step equals it). Nothing is applied.
  void SetZoom(double factor);
  // The chosen factor (the percentage / 100).
  double Zoom() const;

  // Called with the new factor whenever the percentage changes, and with the remembered one
  // when the dialog closes without OK (Cancel, Escape, closing the window).
  std::function<void(double factor)> OnApplyZoom;

  void done(int result) override;

  QLabel* lblZoom;
  QSpinBox* edtZoom;
  QLabel* lblPercent;
  QSlider* tbZoom;
  QPushButton* btnOK;
  QPushButton* btnCancel;

 private:
  void PercentChanged(int percent);
  void SliderChanged(int position);
  void PlaceSlider(int percent);

  double factor_ = 1.0;
};

}  // namespace cellora::app
