/*
 * Lets the user choose the sort keys for one cell range and turns them into TsSortParams. Each
 * grid row is one key: a combo picks a column of the range (top to bottom) or a row (left to
 * right), and two checkable items set descending and ignore case. SetRange must come first: it
 * stores the range and creates the first key, and changing the direction refills every key combo
 * through FillKeyLists. accept refuses to close while a row has no key chosen, and GetSortParams
 * maps each combo choice back to a sheet column or row index.
 */
#include "dialogs/sort/sort_params_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "dialogs/dialog_buttons.h"
#include "message_box.h"
#include "model/cell_references.h"

namespace cellora::app {

namespace {
// Grid column indexes of the key combo and the two checkable items.
constexpr int kKeyColumn = 0, kDescendingColumn = 1, kIgnoreCaseColumn = 2;
}  // namespace

TSortParamsForm::TSortParamsForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SortParamsForm"));
  setWindowTitle(QStringLiteral("Sorting criteria"));
  auto* layout = new QVBoxLayout(this);
  grid = new QTableWidget(0, 3, this);
  grid->setObjectName(QStringLiteral("grid"));
  grid->setHorizontalHeaderLabels({QStringLiteral("Column"), QStringLiteral("Descending"), QStringLiteral("Ignore case")});
  grid->horizontalHeader()->setSectionResizeMode(kKeyColumn, QHeaderView::Stretch);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setMinimumSize(420, 150);
  layout->addWidget(grid, 1);

  auto* buttons = new QHBoxLayout;
  btnAdd = new QPushButton(QStringLiteral("Add"), this);
  btnDelete = new QPushButton(QStringLiteral("Delete"), this);
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnDelete);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  auto* options = new QHBoxLayout;
  cbSortDirection = new QComboBox(this);
  cbSortDirection->addItems({QStringLiteral("Sort top to bottom"), QStringLiteral("Sort left to right")});
  cbPriority = new QComboBox(this);
  cbPriority->addItems({QStringLiteral("Numbers first"), QStringLiteral("Text first")});
  options->addWidget(cbSortDirection);
  options->addWidget(cbPriority);
  options->addStretch(1);
  layout->addLayout(options);
  AddOkCancel(*this, *layout, btnOK, btnCancel);

  connect(btnAdd, &QPushButton::clicked, this, &TSortParamsForm::AddKey);
  connect(btnDelete, &QPushButton::clicked, this, &TSortParamsForm::DeleteKey);
  connect(cbSortDirection, &QComboBox::currentIndexChanged, this, [this] { FillKeyLists(); });
  connect(grid, &QTableWidget::currentCellChanged, this, [this] { UpdateButtons(); });
}

// The first direction item is "top to bottom", where the keys are columns.
bool TSortParamsForm::ByRows() const { return cbSortDirection->currentIndex() == 0; }

int TSortParamsForm::LineCount() const {
  // For columns 2 to 4 this is 4 - 2 + 1 = 3 keys at most.
  return static_cast<int>(ByRows() ? range_.Col2 - range_.Col1 + 1 : range_.Row2 - range_.Row1 + 1);
}

void TSortParamsForm::SetRange(const TsCellRange& range) {
  range_ = range;
  // Drops every key and adds one, which AddKey preselects to the range's first line.
  grid->setRowCount(0);
  AddKey();
  FillKeyLists();
}

void TSortParamsForm::FillKeyLists() {
  grid->horizontalHeaderItem(kKeyColumn)->setText(ByRows() ? QStringLiteral("Columns") : QStringLiteral("Rows"));
  // Fewer keys than the new direction has lines: the extra rows go.
  while (grid->rowCount() > std::max(1, LineCount())) grid->removeRow(grid->rowCount() - 1);
  for (int row = 0; row < grid->rowCount(); ++row) {
    auto* box = qobject_cast<QComboBox*>(grid->cellWidget(row, kKeyColumn));
    if (!box) continue;
    FillKeyBox(*box);
    // The old choices named lines of the other direction, so the first row falls back to the first
    // line and the others to the empty item.
    SetRowKey(row, row == 0 ? 1 : 0);
    for (int c : {kDescendingColumn, kIgnoreCaseColumn})
      if (QTableWidgetItem* item = grid->item(row, c)) item->setCheckState(Qt::Unchecked);
  }
  UpdateButtons();
}

// An empty item (no key chosen yet), then "Column B"... or "Row 3"... for the range's lines.
void TSortParamsForm::FillKeyBox(QComboBox& box) const {
  box.clear();
  // Index 0 is the empty item, so combo index k + 1 stands for line k; GetSortParams subtracts
  // that 1 again.
  box.addItem(QString());
  for (int k = 0; k < LineCount(); ++k) {
    if (ByRows())
      box.addItem(QStringLiteral("Column ") + QString::fromStdString(GetColString(range_.Col1 + static_cast<uint32_t>(k))));
    else
      box.addItem(QStringLiteral("Row ") + QString::number(range_.Row1 + static_cast<uint32_t>(k) + 1));
  }
}

void TSortParamsForm::SetRowKey(int row, int item) {
  if (auto* box = qobject_cast<QComboBox*>(grid->cellWidget(row, kKeyColumn))) box->setCurrentIndex(item);
}

void TSortParamsForm::AddKey() {
  // There can be no more keys than lines, but the first row is always added.
  if (grid->rowCount() > 0 && grid->rowCount() >= LineCount()) return;
  const int row = grid->rowCount();
  grid->insertRow(row);
  grid->setVerticalHeaderItem(row, new QTableWidgetItem(row == 0 ? QStringLiteral("Sort by") : QStringLiteral("Then by")));
  auto* box = new QComboBox(grid);
  FillKeyBox(*box);
  grid->setCellWidget(row, kKeyColumn, box);
  for (int c : {kDescendingColumn, kIgnoreCaseColumn}) {
    auto* item = new QTableWidgetItem;
    // The items can be checked and selected but not edited as text.
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(Qt::Unchecked);
    grid->setItem(row, c, item);
  }
  if (row == 0) SetRowKey(0, 1);
  // Making the new row current means Delete would remove it.
  grid->setCurrentCell(row, kKeyColumn);
  UpdateButtons();
}

void TSortParamsForm::DeleteKey() {
  if (grid->rowCount() < 2) return;
  // With no current row (-1), the first row is removed.
  grid->removeRow(std::max(0, grid->currentRow()));
  // The old second row may now be first, so its label is reset.
  grid->setVerticalHeaderItem(0, new QTableWidgetItem(QStringLiteral("Sort by")));
  UpdateButtons();
}

void TSortParamsForm::UpdateButtons() {
  btnAdd->setEnabled(grid->rowCount() < LineCount());
  btnDelete->setEnabled(grid->rowCount() > 1);
}

void TSortParamsForm::accept() {
  for (int row = 0; row < grid->rowCount(); ++row) {
    auto* box = qobject_cast<QComboBox*>(grid->cellWidget(row, kKeyColumn));
    // A missing combo or the empty item blocks OK; the message counts rows from 1.
    if (!box || box->currentIndex() <= 0) {
      ShowErrorMessage(QStringLiteral("No sorting criteria selected in row %1.").arg(row + 1), this);
      return;
    }
  }
  QDialog::accept();
}

void TSortParamsForm::GetSortParams(TsSortParams& params) const {
  InitSortParams(params, ByRows(), 0, sprNumbersFirst);
  // Cast from the combo index, so the item order must follow TsSortPriority.
  params.Priority = static_cast<TsSortPriority>(cbPriority->currentIndex());
  for (int row = 0; row < grid->rowCount(); ++row) {
    auto* box = qobject_cast<QComboBox*>(grid->cellWidget(row, kKeyColumn));
    // Rows without a chosen key are skipped; accept keeps them from reaching OK.
    if (!box || box->currentIndex() <= 0) continue;
    TsSortKey key;
    const uint32_t offset = static_cast<uint32_t>(box->currentIndex() - 1);
    // With Col1 = 3 and the item "Column" at combo index 2, the offset is 1 and the key is column
    // 4.
    key.ColRowIndex = static_cast<int32_t>((ByRows() ? range_.Col1 : range_.Row1) + offset);
    if (grid->item(row, kDescendingColumn)->checkState() == Qt::Checked) key.Options.Include(skoDescending);
    if (grid->item(row, kIgnoreCaseColumn)->checkState() == Qt::Checked) key.Options.Include(skoIgnoreCase);
    // Text-first priority is also copied onto every key.
    if (params.Priority == sprTextFirst) key.Options.Include(skoTextFirst);
    params.Keys.push_back(key);
  }
}

}  // namespace cellora::app
