// The list of known currency symbols: add, delete, and on OK replace the process-wide list.
#pragma once

#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;

namespace cellora::app {

class TCurrencyForm : public QDialog {
  Q_OBJECT
 public:
  explicit TCurrencyForm(QWidget* parent = nullptr);
  // The selected symbol; empty without a selection.
  QString CurrencySymbol() const;
  void SetCurrencySymbol(const QString& symbol);
  // Asks for a symbol and selects it, adding it when the list lacks it.
  void AddSymbol();
  void DeleteSymbol();
  void accept() override;

  QListWidget* LbCurrencySymbols;
  QPushButton* BtnAdd;
  QPushButton* BtnDelete;
  QPushButton* BtnOK;
  QPushButton* BtnCancel;
};

}  // namespace cellora::app
