/*
 * Edits the process-wide list of currency symbols in a list box with Add and Delete buttons. The
 * constructor loads the list from CurrencySymbols(), AddSymbol and DeleteSymbol change only the
 * list box, and accept writes the whole list back through AddCurrencySymbols, so Cancel leaves the
 * stored list untouched. Callers preset a selection with SetCurrencySymbol before running the
 * dialog and read CurrencySymbol after it closes.
 */
#include "dialogs/numformat/currency_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "dialogs/dialog_buttons.h"
#include "message_box.h"
#include "numformat/currencies.h"

namespace cellora::app {

TCurrencyForm::TCurrencyForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CurrencyForm"));
  setWindowTitle(QStringLiteral("Currency symbols"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("These strings indicate currencies:"), this));
  auto* row = new QHBoxLayout;
  LbCurrencySymbols = new QListWidget(this);
  LbCurrencySymbols->setObjectName(QStringLiteral("LbCurrencySymbols"));
  row->addWidget(LbCurrencySymbols, 1);
  auto* buttons = new QVBoxLayout;
  BtnAdd = new QPushButton(QStringLiteral("Add"), this);
  BtnAdd->setObjectName(QStringLiteral("BtnAdd"));
  BtnAdd->setToolTip(QStringLiteral("Add a currency symbol"));
  BtnDelete = new QPushButton(QStringLiteral("Delete"), this);
  BtnDelete->setObjectName(QStringLiteral("BtnDelete"));
  BtnDelete->setToolTip(QStringLiteral("Delete selected currency symbol"));
  buttons->addWidget(BtnAdd);
  buttons->addWidget(BtnDelete);
  buttons->addStretch(1);
  row->addLayout(buttons);
  layout->addLayout(row, 1);
  AddOkCancel(*this, *layout, BtnOK, BtnCancel);
  BtnOK->setToolTip(QStringLiteral("Accept changes and close"));
  BtnCancel->setToolTip(QStringLiteral("Discard changes and close"));
  for (const std::string& s : CurrencySymbols()) LbCurrencySymbols->addItem(QString::fromStdString(s));
  // Starts on the last symbol. With an empty list this is row -1, so nothing is current and
  // CurrencySymbol returns an empty string.
  LbCurrencySymbols->setCurrentRow(LbCurrencySymbols->count() - 1);
  connect(BtnAdd, &QPushButton::clicked, this, &TCurrencyForm::AddSymbol);
  connect(BtnDelete, &QPushButton::clicked, this, &TCurrencyForm::DeleteSymbol);
}

QString TCurrencyForm::CurrencySymbol() const {
  const QListWidgetItem* item = LbCurrencySymbols->currentItem();
  // The current item counts only while it is also selected, so a current row the user has
  // deselected yields an empty string.
  return item && item->isSelected() ? item->text() : QString();
}

void TCurrencyForm::SetCurrencySymbol(const QString& symbol) {
  const auto found = LbCurrencySymbols->findItems(symbol, Qt::MatchExactly);
  // Only an exact match changes the selection; an unlisted symbol leaves the current row as it
  // was.
  if (!found.isEmpty()) LbCurrencySymbols->setCurrentItem(found.front());
}

void TCurrencyForm::AddSymbol() {
  QString symbol;
  // A cancelled prompt or an empty answer adds nothing.
  if (!AskText(QStringLiteral("Input"), QStringLiteral("Currency symbol:"), symbol, this) || symbol.isEmpty())
    return;
  // A symbol already listed is not added a second time, but the call below still selects it.
  if (LbCurrencySymbols->findItems(symbol, Qt::MatchExactly).isEmpty()) LbCurrencySymbols->addItem(symbol);
  SetCurrencySymbol(symbol);
}

void TCurrencyForm::DeleteSymbol() {
  // With no current row, takeItem gets -1 and returns null, so the delete does nothing.
  delete LbCurrencySymbols->takeItem(LbCurrencySymbols->currentRow());
}

void TCurrencyForm::accept() {
  std::vector<std::string> symbols;
  for (int i = 0; i < LbCurrencySymbols->count(); ++i)
    symbols.push_back(LbCurrencySymbols->item(i)->text().toStdString());
  // Every entry is collected in display order, including those added or deleted while the dialog
  // was open, and passed on with the second argument true before the dialog closes.
  AddCurrencySymbols(symbols, true);
  QDialog::accept();
}

}  // namespace cellora::app
