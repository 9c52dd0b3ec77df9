/*
 * Lists properties of the open workbook as two-column name and value rows, chosen by a mode: the
 * workbook, the current worksheet, the active cell's value or format, or the active row or column.
 * Refresh clears the table and calls one Fill method for the mode, and each Fill method appends
 * its rows through Add. Workbook source signals trigger Refresh only while the table is visible,
 * but setting the source or the mode refreshes at once. AI cells get extra rows describing their
 * request and answer.
 */
#include "controls/spreadsheet_inspector.h"

#include <QDateTime>
#include <QHeaderView>
#include <QTimeZone>
#include <utility>
#include <vector>

#include "ai/ai_functions.h"
#include "controls/workbook_source.h"
#include "model/cell_references.h"
#include "model/hyperlinks.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }
QString YesNo(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

const char* ContentTypeName(TCellContentType type) {
  static const char* const kNames[] = {"cctEmpty", "cctFormula", "cctNumber", "cctUTF8String",
                                       "cctDateTime", "cctBool", "cctError"};
  // Indexes by the enum's numeric value, so the names must stay in the enum's order; a value past
  // the table gives "?".
  return type < std::size(kNames) ? kNames[type] : "?";
}

QString ColorText(TsColor color) {
  if (color == scTransparent) return QStringLiteral("scTransparent");
  if (color == scNotDefined) return QStringLiteral("scNotDefined");
  // Other colors show as eight zero-padded upper-case hex digits after "$", so 0xFF becomes
  // "$000000FF".
  return QStringLiteral("$%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

// Where the AI cell's answer came from, and what the cell would ask now.
std::vector<std::pair<QString, QString>> AICellRows(const TsAICellState& state, bool stale) {
  std::vector<std::pair<QString, QString>> rows;
  const TsAIAnswerRecord* answer = state.Answer ? &*state.Answer : nullptr;
  // The answered request takes precedence; without an answer the pending one is described, and
  // with neither no rows are added.
  const TsAIRequestInfo* request = answer != nullptr ? &answer->Request : state.Current ? &*state.Current : nullptr;
  if (request == nullptr) return rows;
  rows.emplace_back(QStringLiteral("AI service"), Q(request->Service));
  rows.emplace_back(QStringLiteral("AI model"), Q(request->Model));
  QString asked = QStringLiteral("not asked"), latency;
  if (answer != nullptr) {
    // An AskedAt of zero or less, or a negative LatencyMs, shows as "unknown"; an unanswered cell
    // keeps "not asked" as the time and leaves the latency empty.
    asked = answer->AskedAt > 0
                ? QDateTime::fromSecsSinceEpoch(answer->AskedAt, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                : QStringLiteral("unknown");
    latency = answer->LatencyMs >= 0 ? QStringLiteral("%1 ms").arg(answer->LatencyMs) : QStringLiteral("unknown");
  }
  rows.emplace_back(QStringLiteral("AI asked at"), asked);
  rows.emplace_back(QStringLiteral("AI latency"), latency);
  // The prompt the cell sends when it is asked again; the one answered when that differs.
  rows.emplace_back(QStringLiteral("AI prompt"), Q(state.Current ? state.Current->Prompt : request->Prompt));
  // The answered prompt gets its own row only when the cell is stale, so a current cell shows one
  // prompt row.
  if (stale && answer != nullptr) rows.emplace_back(QStringLiteral("AI prompt answered"), Q(answer->Request.Prompt));
  rows.emplace_back(QStringLiteral("AI answer"), answer != nullptr ? Q(answer->Answer) : QString());
  rows.emplace_back(QStringLiteral("AI stale"), YesNo(stale));
  return rows;
}

}  // namespace

TsSpreadsheetInspector::TsSpreadsheetInspector(QWidget* parent) : QTableWidget(parent) {
  setColumnCount(2);
  setHorizontalHeaderLabels({QStringLiteral("Properties"), QStringLiteral("Values")});
  // The value column stretches to fill the width; rows cannot be edited and are selected whole,
  // one at a time.
  horizontalHeader()->setStretchLastSection(true);
  verticalHeader()->hide();
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
}

void TsSpreadsheetInspector::SetWorkbookSource(TsWorkbookSource* source) {
  // Removes every connection from the previous source, so it can no longer refresh this table.
  if (source_) disconnect(source_, nullptr, this, nullptr);
  source_ = source;
  if (source_) {
    auto refresh = [this] {
      // A hidden inspector skips these refreshes and stays out of date until Refresh runs again,
      // as SetMode and SetWorkbookSource do.
      if (isVisible()) Refresh();
    };
    connect(source_, &TsWorkbookSource::WorkbookChanged, this, refresh);
    connect(source_, &TsWorkbookSource::WorksheetSelected, this, refresh);
    connect(source_, &TsWorkbookSource::ActiveCellChanged, this, refresh);
    connect(source_, &TsWorkbookSource::ContentChanged, this, refresh);
    // Every model change signal ends in the same visibility-checked refresh, since any of them can
    // alter the rows shown.
    connect(source_, &TsWorkbookSource::WorksheetChanged, this, refresh);
  }
  Refresh();
}

void TsSpreadsheetInspector::SetMode(TsInspectorMode mode) {
  mode_ = mode;
  Refresh();
}

void TsSpreadsheetInspector::SetShowFocusedAsSelected(bool on) {
  focusedAsSelected_ = on;
  QPalette pal = palette();
  const QPalette::ColorGroup group = on ? QPalette::Active : QPalette::Inactive;
  // Copies the Active or Inactive highlight colors of the default palette into this widget's
  // Inactive group. With on, the selected row keeps its focused look while another widget has
  // focus; with off, the default unfocused look returns.
  pal.setColor(QPalette::Inactive, QPalette::Highlight, QPalette().color(group, QPalette::Highlight));
  pal.setColor(QPalette::Inactive, QPalette::HighlightedText, QPalette().color(group, QPalette::HighlightedText));
  setPalette(pal);
}

void TsSpreadsheetInspector::Add(const QString& property, const QString& value) {
  const int row = rowCount();
  insertRow(row);
  // Each call appends one row at the end, and the table takes ownership of both new items.
  setItem(row, 0, new QTableWidgetItem(property));
  setItem(row, 1, new QTableWidgetItem(value));
}

void TsSpreadsheetInspector::Refresh() {
  // The current row index is kept across the rebuild, so the same line stays selected when the
  // mode's row layout is unchanged; an index past the new row count is not restored.
  const int selected = currentRow();
  setRowCount(0);
  // Rows are cleared first, so a missing source or workbook leaves an empty table.
  if (!source_ || !source_->Workbook()) return;
  switch (mode_) {
    case imWorkbook: FillWorkbook(); break;
    case imWorksheet: FillWorksheet(); break;
    case imCellValue: FillCellValue(); break;
    case imCellProperties: FillCellProperties(); break;
    case imRow: FillRow(); break;
    case imCol: FillCol(); break;
  }
  if (selected >= 0 && selected < rowCount()) setCurrentCell(selected, 0);
}

void TsSpreadsheetInspector::FillWorkbook() {
  // Needs no worksheet; Refresh has already checked that the workbook exists.
  const TsWorkbook& book = *source_->Workbook();
  Add(QStringLiteral("FileName"), Q(book.FileName));
  Add(QStringLiteral("FileFormatID"), QString::number(book.FileFormatID));
  Add(QStringLiteral("Worksheet count"), QString::number(book.GetWorksheetCount()));
  Add(QStringLiteral("Options.boAutoCalc"), YesNo(book.Options.Contains(boAutoCalc)));
  Add(QStringLiteral("Options.boCalcBeforeSaving"), YesNo(book.Options.Contains(boCalcBeforeSaving)));
  Add(QStringLiteral("Options.boReadFormulas"), YesNo(book.Options.Contains(boReadFormulas)));
  Add(QStringLiteral("Cell formats"), QString::number(book.GetNumCellFormats()));
  Add(QStringLiteral("Fonts"), QString::number(book.GetFontCount()));
  Add(QStringLiteral("Number formats"), QString::number(book.GetNumberFormatCount()));
  Add(QStringLiteral("ErrorMsg"), Q(book.ErrorMsg()));
}

void TsSpreadsheetInspector::FillWorksheet() {
  const TsWorksheet* sheet = source_->Worksheet();
  if (!sheet) return;
  // The row and column bounds are left blank for a sheet without cells, and the sheet is not asked
  // for them.
  const bool any = sheet->GetCellCount() > 0;
  Add(QStringLiteral("Name"), Q(sheet->Name()));
  Add(QStringLiteral("Index"), QString::number(sheet->GetIndex()));
  Add(QStringLiteral("Cell count"), QString::number(sheet->GetCellCount()));
  Add(QStringLiteral("First row"), any ? QString::number(sheet->GetFirstRowIndex()) : QString());
  Add(QStringLiteral("Last row"), any ? QString::number(sheet->GetLastRowIndex()) : QString());
  Add(QStringLiteral("First column"), any ? QString::number(sheet->GetFirstColIndex()) : QString());
  Add(QStringLiteral("Last column"), any ? QString::number(sheet->GetLastColIndex()) : QString());
  Add(QStringLiteral("Active cell"), Q(GetCellString(sheet->ActiveCellRow, sheet->ActiveCellCol)));
  Add(QStringLiteral("Selection"), Q(sheet->GetSelectionAsString()));
  Add(QStringLiteral("Zoom factor"), QString::number(sheet->ZoomFactor()));
  Add(QStringLiteral("Frozen rows"), QString::number(sheet->TopPaneHeight));
  Add(QStringLiteral("Frozen columns"), QString::number(sheet->LeftPaneWidth));
  Add(QStringLiteral("Show grid lines"), YesNo(sheet->Options.Contains(soShowGridLines)));
  Add(QStringLiteral("Show headers"), YesNo(sheet->Options.Contains(soShowHeaders)));
  Add(QStringLiteral("Protected"), YesNo(sheet->IsProtected()));
  Add(QStringLiteral("Merged ranges"), QString::number(sheet->MergedCells.Count()));
  Add(QStringLiteral("Comments"), QString::number(sheet->Comments.Count()));
  Add(QStringLiteral("Hyperlinks"), QString::number(sheet->Hyperlinks.Count()));
}

void TsSpreadsheetInspector::FillCellValue() {
  TsWorksheet* sheet = source_->Worksheet();
  if (!sheet) return;
  const uint32_t row = sheet->ActiveCellRow, col = sheet->ActiveCellCol;
  const TCell* cell = sheet->FindCell(row, col);
  Add(QStringLiteral("Row"), QString::number(row));
  Add(QStringLiteral("Col"), QString::number(col));
  Add(QStringLiteral("Address"), Q(GetCellString(row, col)));
  // A position without a stored cell still lists row, column and address, then stops.
  if (!cell) {
    Add(QStringLiteral("ContentType"), QStringLiteral("(no cell)"));
    return;
  }
  Add(QStringLiteral("ContentType"), QString::fromLatin1(ContentTypeName(cell->ContentType)));
  switch (cell->ContentType) {
    // Seventeen significant digits are enough to identify the stored double, so 0.1 shows as
    // 0.10000000000000001.
    case cctNumber: Add(QStringLiteral("NumberValue"), QString::number(cell->NumberValue, 'g', 17)); break;
    case cctDateTime: Add(QStringLiteral("DateTimeValue"), QString::number(cell->DateTimeValue, 'g', 17)); break;
    case cctBool: Add(QStringLiteral("BoolValue"), YesNo(cell->BoolValue)); break;
    case cctError: Add(QStringLiteral("ErrorValue"), Q(GetErrorValueStr(cell->ErrorValue))); break;
    case cctUTF8String: Add(QStringLiteral("UTF8StringValue"), Q(std::string(cell->UTF8StringValue()))); break;
    default: break;
  }
  Add(QStringLiteral("Displayed text"), Q(sheet->ReadAsText(cell)));
  // The formula is shown with a leading "=", and is empty when the cell has none.
  Add(QStringLiteral("Formula"), sheet->HasFormula(cell) ? QStringLiteral("=") + Q(sheet->ReadFormula(cell)) : QString());
  Add(QStringLiteral("Comment"), Q(sheet->ReadComment(cell)));
  // The target goes through MaskHyperlinkPassword before it is shown.
  Add(QStringLiteral("Hyperlink"), sheet->HasHyperlink(cell) ? Q(MaskHyperlinkPassword(sheet->ReadHyperlink(cell).Target)) : QString());
  Add(QStringLiteral("Merged"), YesNo(sheet->IsMerged(cell)));
  // Only cells that FindAICell reports get AI rows, and IsStaleAICell decides whether the answered
  // prompt is listed as well.
  if (const TsAICellState* ai = FindAICell(*sheet, row, col))
    for (const auto& [property, value] : AICellRows(*ai, IsStaleAICell(*sheet, row, col))) Add(property, value);
}

void TsSpreadsheetInspector::FillCellProperties() {
  TsWorksheet* sheet = source_->Worksheet();
  if (!sheet) return;
  const TCell* cell = sheet->FindCell(sheet->ActiveCellRow, sheet->ActiveCellCol);
  const TsCellFormat* format = sheet->GetPointerToEffectiveCellFormat(sheet->ActiveCellRow, sheet->ActiveCellCol);
  // A position without a stored cell reports format index 0.
  Add(QStringLiteral("FormatIndex"), QString::number(cell ? cell->FormatIndex : 0));
  // Without an effective format, only the format index is listed.
  if (!format) return;
  const TsFont* font = sheet->ReadCellFont(cell);
  // The font rows are left out when no font is found for the cell.
  if (font) {
    Add(QStringLiteral("Font"), QStringLiteral("%1, %2 pt").arg(Q(font->FontName)).arg(font->Size));
    Add(QStringLiteral("Font color"), ColorText(font->Color));
  }
  // Alignments, rotation, background style and number format show as their numeric enum values,
  // and borders and protection as bit sets.
  Add(QStringLiteral("HorAlignment"), QString::number(format->HorAlignment));
  Add(QStringLiteral("VertAlignment"), QString::number(format->VertAlignment));
  Add(QStringLiteral("Wordwrap"), YesNo(format->UsedFormattingFields.Contains(uffWordWrap)));
  Add(QStringLiteral("TextRotation"), QString::number(format->TextRotation));
  Add(QStringLiteral("Borders"), QString::number(format->Border.ToBits()));
  Add(QStringLiteral("Background style"), QString::number(format->Background.Style));
  Add(QStringLiteral("Background color"), ColorText(format->Background.FgColor));
  Add(QStringLiteral("NumberFormat"), QString::number(format->NumberFormat));
  Add(QStringLiteral("NumberFormatStr"), Q(format->NumberFormatStr));
  Add(QStringLiteral("Protection"), QString::number(format->Protection.ToBits()));
}

void TsSpreadsheetInspector::FillRow() {
  TsWorksheet* sheet = source_->Worksheet();
  if (!sheet) return;
  const uint32_t row = sheet->ActiveCellRow;
  const TsWorkbook& book = *source_->Workbook();
  Add(QStringLiteral("Row"), QString::number(row));
  // The height is given in the workbook's Units.
  Add(QStringLiteral("Height"), QString::number(sheet->GetRowHeight(row, book.Units)));
  Add(QStringLiteral("RowHeightType"), QString::number(sheet->GetRowHeightType(row)));
  Add(QStringLiteral("Hidden"), YesNo(sheet->RowHidden(row)));
  Add(QStringLiteral("Page break"), YesNo(sheet->IsPageBreakRow(row)));
  Add(QStringLiteral("FormatIndex"), QString::number(sheet->GetRowFormatIndex(row)));
}

// Mirrors FillRow for the active cell's column, with the width in the workbook's Units.
void TsSpreadsheetInspector::FillCol() {
  TsWorksheet* sheet = source_->Worksheet();
  if (!sheet) return;
  const uint32_t col = sheet->ActiveCellCol;
  const TsWorkbook& book = *source_->Workbook();
  Add(QStringLiteral("Col"), QString::number(col));
  Add(QStringLiteral("Width"), QString::number(sheet->GetColWidth(col, book.Units)));
  Add(QStringLiteral("ColWidthType"), QString::number(sheet->GetColWidthType(col)));
  Add(QStringLiteral("Hidden"), YesNo(sheet->ColHidden(col)));
  Add(QStringLiteral("Page break"), YesNo(sheet->IsPageBreakCol(col)));
  Add(QStringLiteral("FormatIndex"), QString::number(sheet->GetColFormatIndex(col)));
}

}  // namespace cellora::app
