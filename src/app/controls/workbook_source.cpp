#include "controls/workbook_source.h"

#include "model/worksheet.h"

namespace cellora::app {

TsWorkbookSource::TsWorkbookSource(QObject* parent) : QObject(parent) { CreateNewWorkbook(); }

// The sheets' event slots point back to this object; the workbook dies first.
TsWorkbookSource::~TsWorkbookSource() { workbook_.reset(); }

TsWorksheet* TsWorkbookSource::Worksheet() const {
  return workbook_ ? workbook_->ActiveWorksheet() : nullptr;
}

QString TsWorkbookSource::FileName() const {
  return workbook_ ? QString::fromStdString(workbook_->FileName) : QString();
}

void TsWorkbookSource::CreateNewWorkbook() {
  auto book = std::make_unique<TsWorkbook>();
  book->AddWorksheet("Sheet1");
  SetWorkbook(std::move(book));
}

void TsWorkbookSource::SetWorkbook(std::unique_ptr<TsWorkbook> workbook) {
  workbook_ = std::move(workbook);
  if (workbook_) {
    workbook_->Options |= Options;
    if (!workbook_->ActiveWorksheet() && workbook_->GetWorksheetCount() > 0)
      workbook_->SelectWorksheet(workbook_->GetFirstWorksheet());
    BindWorkbook();
  }
  emit WorkbookChanged();
  emit WorksheetSelected(Worksheet());
}

void TsWorkbookSource::SelectWorksheet(TsWorksheet* sheet) {
  if (!workbook_ || !sheet || sheet == workbook_->ActiveWorksheet()) return;
  workbook_->SelectWorksheet(sheet);  // reported through OnSelectWorksheet
}

void TsWorkbookSource::SelectCell(uint32_t row, uint32_t col) {
  if (TsWorksheet* sheet = Worksheet()) sheet->SelectCell(row, col);
}

void TsWorkbookSource::BindWorkbook() {
  TsWorkbook& book = *workbook_;
  for (int32_t i = 0; i < book.GetWorksheetCount(); ++i) BindWorksheet(*book.GetWorksheetByIndex(i));
  book.OnAddWorksheet = [this](TsWorkbook&, TsWorksheet& sheet) {
    BindWorksheet(sheet);
    emit WorksheetListChanged();
  };
  book.OnRemoveWorksheet = [this](TsWorkbook&, int32_t) { emit WorksheetListChanged(); };
  book.OnRenameWorksheet = [this](TsWorkbook&, TsWorksheet&) { emit WorksheetListChanged(); };
  book.OnSelectWorksheet = [this](TsWorkbook&, TsWorksheet& sheet) {
    emit WorksheetSelected(&sheet);
  };
  book.OnChangeWorksheet = [this](TsWorkbook&, TsWorksheet& sheet) { emit WorksheetChanged(&sheet); };
}

void TsWorkbookSource::BindWorksheet(TsWorksheet& sheet) {
  sheet.OnChangeCell = [this](TsWorksheet& s, uint32_t row, uint32_t col) {
    emit CellChanged(&s, row, col);
  };
  sheet.OnChangeFont = sheet.OnChangeCell;
  sheet.OnChangeRow = [this](TsWorksheet& s, uint32_t row) { emit RowChanged(&s, row); };
  sheet.OnChangeCol = [this](TsWorksheet& s, uint32_t col) { emit ColChanged(&s, col); };
  sheet.OnZoom = [this](TsWorksheet& s) { emit ZoomChanged(&s); };
  sheet.OnSelectCell = [this](TsWorksheet& s, uint32_t row, uint32_t col) {
    emit ActiveCellChanged(&s, row, col);
  };
}

}  // namespace cellora::app
