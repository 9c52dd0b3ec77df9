// The clipboard and fill commands of the main window: copy and cut put the block on the system
// clipboard in three flavours (ours, HTML, tab-separated text); paste prefers ours, then HTML,
// then text; cut and paste moves cells; the format painter; the custom pair of plain text with
// formulas; fill down and right, and the grid's fill handle. Every paste and fill is one undo
// step through the edit layer.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "app_messages.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/clipboard_commands.h"
#include "edit/edit_session.h"
#include "formats/clipboard_flavours.h"
#include "main_form.h"
#include "message_box.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

constexpr const char* kOwnMime = "application/x-cellora-cells";

QString Utf(const std::string& s) { return QString::fromStdString(s); }

// A copied block on the system clipboard. Its flavours are rendered when a program asks for
// them, so that copying a large block costs nothing until it is pasted elsewhere, and a paste in
// this window takes the block itself.
class TsCellsMimeData : public QMimeData {
 public:
  explicit TsCellsMimeData(std::shared_ptr<TsClipboardBlock> block) : block_(std::move(block)) {}
  const std::shared_ptr<TsClipboardBlock>& Block() const { return block_; }

  QStringList formats() const override {
    return {QString::fromLatin1(kOwnMime), QStringLiteral("text/html"), QStringLiteral("text/plain")};
  }
  bool hasFormat(const QString& mime) const override { return formats().contains(mime); }

 protected:
  QVariant retrieveData(const QString& mime, QMetaType type) const override {
    if (mime == QLatin1String(kOwnMime)) {
      if (own_.isEmpty()) own_ = QByteArray::fromStdString(SerializeBlock(*block_));
      return own_;
    }
    if (mime == QLatin1String("text/html")) {
      if (html_.isEmpty()) html_ = Utf(BlockToHtml(*block_));
      return type.id() == QMetaType::QByteArray ? QVariant(html_.toUtf8()) : QVariant(html_);
    }
    if (mime == QLatin1String("text/plain")) {
      if (text_.isEmpty()) text_ = Utf(BlockToText(*block_));
      return type.id() == QMetaType::QByteArray ? QVariant(text_.toUtf8()) : QVariant(text_);
    }
    return QMimeData::retrieveData(mime, type);
  }

 private:
  std::shared_ptr<TsClipboardBlock> block_;
  mutable QByteArray own_;
  mutable QString html_, text_;
};

// The range that holds the current cell (copying several ranges at once is not supported).
TsCellRange CurrentRange(const TsWorksheetGrid& grid) { return grid.SelectedRanges().back(); }

// Formulas that could not be read where they were pasted went in as text: say which, once.
void ReportPastedAsText(const TsPasteCommand& paste, QWidget* parent) {
  if (paste.Problems().empty()) return;
  QStringList texts;
  for (const std::string& t : paste.Problems()) texts << QStringLiteral("=") + Utf(t);
  ShowMessage(FormatMessage(msg::kPastedAsText, texts.join(QStringLiteral("\n"))), parent);
}

}  // namespace

void TMainForm::CreateClipboardCommands() {
  OnTriggered("AcCopy", [this] { AcCopyExecute(); });
  OnTriggered("AcCut", [this] { AcCutExecute(); });
  OnTriggered("AcPasteAll", [this] { PasteClipboard(pwAll); });
  OnTriggered("AcPasteValue", [this] { PasteClipboard(pwValues); });
  OnTriggered("AcPasteFormula", [this] { PasteClipboard(pwFormulas); });
  OnTriggered("AcPasteFormat", [this] { PasteClipboard(pwFormats); });
  OnTriggered("AcCopyFormat", [this] { AcCopyFormatExecute(); });
  OnTriggered("AcCopyCustom", [this] { AcCopyCustomExecute(); });
  OnTriggered("AcPasteCustom", [this] { AcPasteCustomExecute(); });
  OnTriggered("AcFillDown", [this] { AcFillDownExecute(); });
  OnTriggered("AcFillRight", [this] { AcFillRightExecute(); });
  WorksheetGrid->OnEscape = [this] {
    if (!WorksheetGrid->HasClipboardRange() && !painter_) return false;
    if (copied_) copied_->Cut = false;  // a cut that is not pasted leaves the cells where they are
    WorksheetGrid->ClearClipboardRange();
    painter_.reset();
    return true;
  };
  WorksheetGrid->OnFill = [this](const TsCellRange& area, uint32_t lines, int direction) {
    RunGuarded(this, [&] {
      WorkbookSource->Execute(std::make_unique<TsFillCommand>(
          WorkbookSource->WorksheetIndex(), area, static_cast<TsFillDirection>(direction), true, lines));
    });
  };
  connect(WorksheetGrid, &TsWorksheetGrid::MouseSelectionDone, this, [this] {
    if (!painter_) return;
    auto block = std::move(painter_);
    RunGuarded(this, [&] {
      WorkbookSource->Execute(std::make_unique<TsPasteCommand>(
          WorkbookSource->WorksheetIndex(), WorksheetGrid->SelectedRanges(), block, pwFormats));
    });
  });
  // A workbook that goes away takes a pending cut and the copy frame with it.
  connect(WorkbookSource, &TsWorkbookSource::WorkbookChanged, this, [this] {
    if (copied_) copied_->Cut = false;
    WorksheetGrid->ClearClipboardRange();
  });
}

void TMainForm::PutOnClipboard(std::shared_ptr<TsClipboardBlock> block) {
  copied_ = block;
  QApplication::clipboard()->setMimeData(new TsCellsMimeData(std::move(block)));
}

void TMainForm::AcCopyExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  const TsCellRange range = CurrentRange(*WorksheetGrid);
  PutOnClipboard(std::make_shared<TsClipboardBlock>(CopyBlock(*sheet, range)));
  WorksheetGrid->SetClipboardRange(sheet, range, false);
}

void TMainForm::AcCutExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  const TsCellRange range = CurrentRange(*WorksheetGrid);
  auto block = std::make_shared<TsClipboardBlock>(CopyBlock(*sheet, range));
  block->Cut = true;
  PutOnClipboard(block);
  WorksheetGrid->SetClipboardRange(sheet, range, true);
}

void TMainForm::PasteClipboard(uint8_t what) {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  TsWorkbook& book = *WorkbookSource->Workbook();
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data) return;
  std::shared_ptr<TsClipboardBlock> block;
  const QString own = QString::fromLatin1(kOwnMime);
  if (auto* ours = dynamic_cast<const TsCellsMimeData*>(data)) {
    block = ours->Block();  // copied here: exact, and it knows a pending cut
  } else if (data->hasFormat(own)) {
    const QByteArray bytes = data->data(own);
    auto read = std::make_shared<TsClipboardBlock>();
    if (DeserializeBlock(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), *read))
      block = read;
  }
  if (!block && data->hasHtml()) {
    auto read = std::make_shared<TsClipboardBlock>();
    if (BlockFromHtml(data->html().toStdString(), book, *read)) block = read;
  }
  if (!block && data->hasText()) block = std::make_shared<TsClipboardBlock>(BlockFromText(data->text().toStdString(), book));
  if (!block) return;

  const int32_t index = WorkbookSource->WorksheetIndex();
  // A paste onto one cell selects the block it wrote, as a user expects to see it.
  const std::vector<TsCellRange> selection = WorksheetGrid->SelectedRanges();
  auto selectPasted = [&] {
    const TsCellRange& r = selection.back();
    if (selection.size() != 1 || r.Row1 != r.Row2 || r.Col1 != r.Col2) return;
    WorksheetGrid->SelectRange(r.Row1, r.Col1, std::min(r.Row1 + block->Rows() - 1, kSheetMaxRows - 1),
                               std::min(r.Col1 + block->Cols() - 1, kSheetMaxCols - 1));
  };
  if (block->Cut && what == pwAll && block->SourceBook == &book) {
    // A cut moves the cells, and once only.
    TsWorksheet* from = book.GetWorksheetByName(block->SourceSheet);
    const TsCellRange target = WorksheetGrid->SelectedRanges().back();
    if (from) {
      WorkbookSource->Execute(std::make_unique<TsMoveCellsCommand>(book.GetWorksheetIndex(from), block->Area,
                                                                   index, target.Row1, target.Col1));
      block->Cut = false;
      WorksheetGrid->ClearClipboardRange();
      selectPasted();
      return;
    }
  }
  auto command = std::make_unique<TsPasteCommand>(index, WorksheetGrid->SelectedRanges(), block,
                                                  static_cast<TsPasteWhat>(what));
  TsPasteCommand* paste = command.get();
  WorkbookSource->Execute(std::move(command));
  selectPasted();
  ReportPastedAsText(*paste, this);
}

void TMainForm::AcCopyFormatExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) return;
  painter_ = std::make_shared<TsClipboardBlock>(CopyBlock(*sheet, CurrentRange(*WorksheetGrid)));
}

// "Copy (Custom)": the selection as tab-separated text in which formula cells give their own
// formula text; the paste shifts them by the distance from the copied block's corner.
void TMainForm::AcCopyCustomExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) {
    ShowErrorMessage(QString::fromUtf8(msg::kWorksheetNotAssigned), this);
    return;
  }
  const TsCellRange range = CurrentRange(*WorksheetGrid);
  CopyOriginRow = range.Row1;
  CopyOriginCol = range.Col1;
  const TsClipboardBlock block = CopyBlock(*sheet, range);
  QApplication::clipboard()->setText(Utf(BlockToText(block, true)));
}

void TMainForm::AcPasteCustomExecute() {
  TsWorksheet* sheet = WorkbookSource->Worksheet();
  if (!sheet) {
    ShowErrorMessage(QString::fromUtf8(msg::kWorksheetNotAssigned), this);
    return;
  }
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) {
    ShowMessage(QString::fromUtf8(msg::kClipboardNoText), this);
    return;
  }
  auto block = std::make_shared<TsClipboardBlock>(
      BlockFromText(data->text().toStdString(), *WorkbookSource->Workbook(), true));
  if (block->Empty()) return;
  // The block stands where it was copied, so that formulas shift by the distance pasted.
  TsClipboardBlock placed = PlaceCustomBlock(*block, *WorkbookSource->Workbook(), CopyOriginRow, CopyOriginCol);
  auto command = std::make_unique<TsPasteCommand>(WorkbookSource->WorksheetIndex(), WorksheetGrid->SelectedRanges(),
                                                  std::make_shared<TsClipboardBlock>(std::move(placed)), pwFormulas);
  TsPasteCommand* paste = command.get();
  WorkbookSource->Execute(std::move(command));
  ReportPastedAsText(*paste, this);
}

// Fill down (right) copies the first row (column) of every selected range over the rest of it,
// all ranges as one undo step.
void TMainForm::FillSelection(int direction) {
  if (!WorkbookSource->Worksheet()) return;
  std::vector<std::unique_ptr<TsEditCommand>> parts;
  for (const TsCellRange& r : WorksheetGrid->SelectedRanges())
    if (direction == fdDown ? r.Row2 > r.Row1 : r.Col2 > r.Col1)
      parts.push_back(std::make_unique<TsFillCommand>(WorkbookSource->WorksheetIndex(), r,
                                                      static_cast<TsFillDirection>(direction), false));
  if (parts.empty()) return;
  if (parts.size() == 1)
    WorkbookSource->Execute(std::move(parts.front()));
  else
    WorkbookSource->Execute(std::make_unique<TsCompositeCommand>("Fill", std::move(parts)));
}

void TMainForm::AcFillDownExecute() { FillSelection(fdDown); }
void TMainForm::AcFillRightExecute() { FillSelection(fdRight); }

}  // namespace cellora::app
