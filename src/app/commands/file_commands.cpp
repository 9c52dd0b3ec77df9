// File commands of the main window: new, open, save, save as, export, the common open routine,
// drag-and-drop, the command line, the window title and the recent-files list. Every path
// that could lose the user's work asks first, writes atomically, or leaves the open workbook
// untouched when it fails.
#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app_messages.h"
#include "base/exceptions.h"
#include "base/messages.h"
#include "configuration.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "edit/edit_session.h"
#include "formats/displayed_values.h"
#include "formats/kept_notes.h"
#include "formats/registry.h"
#include "formats/workbook_io.h"
#include "formats/csv/csv_params.h"
#include "main_form.h"
#include "message_box.h"
#include "model/worksheet.h"
#include "mru_menu_manager.h"

namespace cellora::app {

namespace {

constexpr int kRecentCapacity = 16;
const char* const kRecentCaptionMask = "&%x - %s";
const char* const kSaveAsTitle = "AcSaveFileAs";
const char* const kExportTitle = "Export as";
const char* const kCsvSuffix = "csv";

// Priority of the formats in the file dialogs.
TsSpreadFormatIDArray DialogPriority() {
  SpreadFormatRegistry();  // registers the formats, which gives the SYLK identifier its value
  return {sfOOXML, sfExcel8, sfExcel5, sfExcel2, sfExcelXML, sfOpenDocument, sfCSV, sfidSYLK, sfHTML};
}

std::string Std(const QString& text) { return text.toUtf8().toStdString(); }
QString Qt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// "%s" placeholders filled in order.
QString FormatMessage2(const char* mask, const QString& first, const QString& second) {
  return FormatMessage(mask, first).replace(QStringLiteral("%s"), second);
}

QString FullName(const QString& fileName) { return QFileInfo(fileName).absoluteFilePath(); }

// The XLSX reader that also decrypts is written back by the plain XLSX writer.
TsSpreadFormatID WritableCounterpart(TsSpreadFormatID id) {
  return id == sfidOOXML_Crypto ? static_cast<TsSpreadFormatID>(sfOOXML) : id;
}

void ReadWorkbook(TsWorkbook& book, const std::string& fileName, bool detect, TsSpreadFormatID id) {
  if (detect || id == sfidUnknown) return ReadFromFile(book, fileName);
  try {
    ReadFromFile(book, fileName, id);
  } catch (const ETabuloNotSupportedYet&) {
    // Without decryption the decrypting reader is the plain XLSX reader.
    if (id != sfidOOXML_Crypto) throw;
    ReadFromFile(book, fileName, static_cast<TsSpreadFormatID>(sfOOXML));
  }
}

// The log of a read in two lists: entries that name content the program drops (charts, images,
// ...), told when the user saves over the file, and the other warnings (a read cut at a limit,
// cells that could not be converted), told at once.
struct TReadNotes {
  QStringList Dropped;
  QStringList Warnings;
};

TReadNotes SplitReadLog(const TsWorkbook& book) {
  const std::string mask = cellora::msg::kXlsxNotKept;
  const size_t at = mask.find("%s");
  const std::string prefix = mask.substr(0, at), suffix = mask.substr(at + 2);
  TReadNotes notes;
  for (const std::string& line : book.Log) {
    if (line.size() >= prefix.size() + suffix.size() && line.compare(0, prefix.size(), prefix) == 0 &&
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
      notes.Dropped << Qt(line);
    else
      notes.Warnings << Qt(line);
  }
  return notes;
}

// The warnings of a read as the text of one message; a long log is cut after its first lines.
QString ReadWarningsText(const QString& fileName, const QStringList& warnings) {
  constexpr int kShown = 12;
  QStringList shown = warnings.mid(0, kShown);
  if (warnings.size() > kShown) shown << FormatMessage(msg::kMoreWarnings, QString::number(warnings.size() - kShown));
  return FormatMessage2(msg::kReadWithWarnings, fileName, shown.join(QLatin1Char('\n')));
}

// Writes `book` to `fileName` through the atomic path; the workbook's file name and format stay
// as they were when `keepIdentity` is set or the write fails.
void WriteWorkbook(TsWorkbook& book, const QString& fileName, TsSpreadFormatID format, bool keepIdentity) {
  const std::string oldName = book.FileName;
  const int32_t oldFormat = book.FileFormatID;
  try {
    WriteToFile(book, Std(fileName), format, true);
  } catch (...) {
    book.FileName = oldName;
    book.FileFormatID = oldFormat;
    throw;
  }
  if (keepIdentity) {
    book.FileName = oldName;
    book.FileFormatID = oldFormat;
  }
}

[[noreturn]] void RethrowWithContext(const char* mask, const QString& fileName) {
  try {
    throw;
  } catch (const ETabuloNotSupportedYet&) {
    throw;
  } catch (const std::exception& e) {
    throw ETabuloWriter(Std(FormatMessage2(mask, fileName, QString::fromUtf8(e.what()))));
  }
}

}  // namespace

// --- Set-up at window creation -------------------------------------------------------------------

void TMainForm::CreateFileCommands() {
  if (!Dialogs.Run) Dialogs = TFileDialogs::Standard();
  MnuFileReopen = findChild<QMenu*>(QStringLiteral("MnuFileReopen"));
  PuRecentFiles = new QMenu(this);
  PuRecentFiles->setObjectName(QStringLiteral("PuRecentFiles"));
  if (auto* button = qobject_cast<QToolButton*>(ToolBar2->widgetForAction(Action(QStringLiteral("AcFileOpen"))))) {
    button->setMenu(PuRecentFiles);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }

  RecentFiles = new TMRUMenuManager(this);
  RecentFiles->setObjectName(QStringLiteral("MRUMenuManager"));
  RecentFiles->SetStorage(ConfigurationFileName(), QString::fromLatin1(kSectionRecentFiles));
  RecentFiles->SetCapacity(kRecentCapacity);
  RecentFiles->SetCaptionMask(QString::fromLatin1(kRecentCaptionMask));
  RecentFiles->SetMenuItem(MnuFileReopen);
  RecentFiles->SetPopupMenu(PuRecentFiles);
  RecentFiles->OnOpen = [this](const QString& fileName) {
    RunGuarded(this, [&] {
      if (!QuerySaveChanges()) return;
      WorkbookSource->AutoDetectFormat = true;
      OpenSpreadsheetFile(fileName);
    });
  };

  OpenFilter = Qt(BuildFileFilter('|', ';', accRead, DialogPriority(), true, true));
  OpenFormatIDs = ListSpreadFormats(accRead, DialogPriority());
  for (TsSpreadFormatID& id : OpenFormatIDs)
    if (id == sfOOXML) id = sfidOOXML_Crypto;
  SaveFilter = Qt(BuildFileFilter('|', ';', accWrite, DialogPriority(), false, false));
  SaveFormatIDs = ListSpreadFormats(accWrite, DialogPriority());

  const auto run = [this](auto command) {
    return [this, command] { RunGuarded(this, [&] { command(); }); };
  };
  connect(Action(QStringLiteral("AcFileNew")), &QAction::triggered, this, run([this] { AcFileNewExecute(); }));
  connect(Action(QStringLiteral("AcFileOpen")), &QAction::triggered, this, run([this] { AcFileOpenExecute(); }));
  connect(Action(QStringLiteral("acFileSave")), &QAction::triggered, this, run([this] { acFileSaveExecute(); }));
  connect(Action(QStringLiteral("AcFileSaveAs")), &QAction::triggered, this,
          run([this] { AcFileSaveAsExecute(); }));
  connect(Action(QStringLiteral("AcFileExport")), &QAction::triggered, this,
          run([this] { AcFileExportExecute(); }));
}

bool TMainForm::IsModified() const { return WorkbookSource->Modified(); }

// --- Opening -------------------------------------------------------------------------------------

void TMainForm::OpenSpreadsheetFile(const QString& fileName) {
  TBusyCursor busy;
  struct TLoadingMark {
    bool& flag;
    explicit TLoadingMark(bool& f) : flag(f) { flag = true; }
    ~TLoadingMark() { flag = false; }
  } loading(Loading);
  const QString full = FullName(fileName);
  // The choices of the preview hold for this file only.
  const TsCSVParams csvParams = GlobalCSVParams;
  struct TRestoreCSVParams {
    const TsCSVParams& saved;
    ~TRestoreCSVParams() { GlobalCSVParams = saved; }
  } restoreCSV{csvParams};
  const QString suffix = QFileInfo(full).suffix().toLower();
  const bool delimited = WorkbookSource->AutoDetectFormat || WorkbookSource->FileFormatID == sfidUnknown
                             ? suffix == QLatin1String("csv") || suffix == QLatin1String("txt") ||
                                   suffix == QLatin1String("tsv") || suffix == QLatin1String("tab")
                             : WorkbookSource->FileFormatID == sfCSV;
  if (delimited && QFileInfo(full).isFile() && !PreviewCSVFile(full)) return;
  // Read into a workbook of its own: a failed read leaves the open one, its file name, options
  // and the window title as they were.
  auto book = std::make_unique<TsWorkbook>();
  // Deferral keeps automatic calculation: ordinary formulas follow their inputs, while the AI
  // functions keep the answers stored in the file (or "Deferred") until a recalculation.
  book->Options = WorkbookSource->Options;
  // Typed input and the values a file leaves to the locale (CSV numbers, the short date of a
  // built-in format) follow the user's settings.
  book->FormatSettings = WorkbookSource->FormatSettings;
  ReadWorkbook(*book, Std(full), WorkbookSource->AutoDetectFormat, WorkbookSource->FileFormatID);
  const TReadNotes notes = SplitReadLog(*book);
  WorkbookSource->SetWorkbook(std::move(book));
  RecentFiles->AddToRecent(full);
  UpdateCaption();
  if (AcSettingsAutoUpdateRowheights->isChecked() && WorksheetGrid->UpdateRowHeights(0)) {
    // Part of opening, not a change of the user's: nothing to undo, nothing to save.
    WorkbookSource->Session().ClearHistory();
  }
  WorkbookSource->SetSaved();
  lossFile_ = full;
  lossNotes_ = notes.Dropped;
  keptLossAccepted_.clear();
  // Told once the window shows the workbook: a file given on the command line is opened before
  // the window appears.
  if (!notes.Warnings.isEmpty())
    QTimer::singleShot(0, this, [this, text = ReadWarningsText(full, notes.Warnings)] { ShowMessage(text, this); });
}

void TMainForm::UpdateCaption() {
  const TsWorkbook* book = WorkbookSource ? WorkbookSource->Workbook() : nullptr;
  if (!book || book->FileName.empty()) {
    setWindowTitle(QString::fromUtf8(msg::kCaptionNoFile));
    return;
  }
  setWindowTitle(FormatMessage2(msg::kCaptionWithFile, Qt(book->FileName), Qt(TechnicalNameOf(book->FileFormatID))));
}

void TMainForm::AcFileOpenExecute() {
  if (!QuerySaveChanges()) return;
  TFileDialogRequest request;
  request.Filter = OpenFilter;
  request.FilterIndex = 1;
  const TFileDialogResult result = Dialogs.Run(this, request);
  if (result.Accepted) AcFileOpenAccept(result.FileName, result.FilterIndex);
}

void TMainForm::AcFileOpenAccept(const QString& fileName, int entry) {
  WorkbookSource->AutoDetectFormat = false;
  const int index = entry - 3;
  if (entry <= 2 || index >= static_cast<int>(OpenFormatIDs.size()))
    WorkbookSource->AutoDetectFormat = true;
  else
    WorkbookSource->FileFormatID = OpenFormatIDs[static_cast<size_t>(index)];
  OpenSpreadsheetFile(fileName);
}

void TMainForm::FormDropFiles(const QStringList& fileNames) {
  if (fileNames.isEmpty() || !QuerySaveChanges()) return;
  WorkbookSource->AutoDetectFormat = true;
  OpenSpreadsheetFile(fileNames.first());
}

void TMainForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event) {
  QStringList names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  if (names.isEmpty()) return;
  event->acceptProposedAction();
  RunGuarded(this, [&] { FormDropFiles(names); });
}

void TMainForm::HandleCommandLine(const QStringList& arguments) {
  if (arguments.isEmpty()) return;
  const QString fileName = arguments.first();
  const bool opened = RunGuarded(this, [&] {
    if (!QFileInfo(fileName).isFile()) {
      TsWorkbook book;
      book.AddWorksheet("Sheet1");
      WriteToFile(book, Std(fileName), false);
    }
    OpenSpreadsheetFile(fileName);
  });
  if (!opened || arguments.size() < 2) return;
  bool ok = false;
  const int index = arguments[1].trimmed().toInt(&ok, 10);
  if (!ok) {
    ShowErrorMessage(FormatMessage(msg::kNotAnInteger, arguments[1]), this);
    return;
  }
  // An index that names no worksheet leaves the first one selected.
  TsWorkbook* book = WorkbookSource->Workbook();
  if (book && index >= 0 && index < book->GetWorksheetCount())
    WorkbookSource->SelectWorksheet(book->GetWorksheetByIndex(index));
}

// --- New -----------------------------------------------------------------------------------------

void TMainForm::AcFileNewExecute() {
  if (!QuerySaveChanges()) return;
  WorkbookSource->CreateNewWorkbook();
  WorksheetGrid->BeginUpdate();
  WorkbookSource->SelectCell(0, 0);
  UpdateCaption();
  WorksheetGrid->EndUpdate();
  WorkbookSource->SetSaved();
  lossNotes_.clear();
  keptLossAccepted_.clear();
}

// --- Saving --------------------------------------------------------------------------------------

bool TMainForm::QuerySaveChanges() {
  if (!IsModified()) return true;
  switch (Dialogs.AskSaveChanges(this, QString::fromUtf8(msg::kSaveChangesQuestion))) {
    case scaSave: {
      bool saved = false;
      RunGuarded(this, [&] { saved = acFileSaveExecute(); });
      return saved;
    }
    case scaDiscard: return true;
    case scaCancel: break;
  }
  return false;
}

bool TMainForm::ConfirmLossBeforeSave(const QString& fileName, TsSpreadFormatID format) {
  if (!lossNotes_.isEmpty() && FullName(fileName) == lossFile_) {
    const QString text = FormatMessage2(msg::kContentLostQuestion, lossFile_, lossNotes_.join(QLatin1Char('\n')));
    if (!Dialogs.AskYesNo(this, text)) return false;
    lossNotes_.clear();  // told once
  }
  // Charts, pictures and the like kept from the file that this format cannot store: told once
  // for each target.
  const TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return true;
  const QString target = FullName(fileName) + QStringLiteral("|") + QString::number(format);
  if (target == keptLossAccepted_) return true;
  QStringList notes;
  for (const std::string& note : KeptContentLossNotes(*book, format, Std(fileName))) notes << Qt(note);
  if (notes.isEmpty()) return true;
  if (!Dialogs.AskYesNo(this, FormatMessage(msg::kKeptContentLostQuestion, notes.join(QLatin1Char('\n')))))
    return false;
  keptLossAccepted_ = target;
  return true;
}

bool TMainForm::SaveDocument(const QString& fileName, TsSpreadFormatID format) {
  TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return false;
  {
    TBusyCursor busy;
    // Results of the calculation before saving reach the controls as one change.
    TsEditSession::TsBatch batch(WorkbookSource->Session());
    try {
      WriteWorkbook(*book, fileName, format, false);
    } catch (...) {
      RethrowWithContext(msg::kSaveFailed, fileName);
    }
  }
  WorkbookSource->SetSaved();
  if (FullName(fileName) == lossFile_) lossNotes_.clear();  // the file no longer holds it
  RecentFiles->AddToRecent(fileName);
  UpdateCaption();
  return true;
}

void TMainForm::AcFileSaveAsBeforeExecute() {
  const TsWorkbook* book = WorkbookSource->Workbook();
  if (!book || book->FileName.empty()) return;
  const QFileInfo info(Qt(book->FileName));
  SaveDialogFolder = info.absolutePath();
  SaveDialogFileName = info.fileName();
  const TsSpreadFormatID format = WritableCounterpart(book->FileFormatID);
  for (size_t i = 0; i < SaveFormatIDs.size(); ++i) {
    if (SaveFormatIDs[i] == format) {
      SaveDialogFilterIndex = static_cast<int>(i) + 1;
      break;
    }
  }
}

QString TMainForm::TSaveDialogTypeChange(const QString& fileName, int entry) const {
  if (entry < 1 || entry > static_cast<int>(SaveFormatIDs.size())) return fileName;
  const QString extension = Qt(DefaultExtensionOf(SaveFormatIDs[static_cast<size_t>(entry) - 1]));
  const qsizetype slash = std::max(fileName.lastIndexOf(QLatin1Char('/')), fileName.lastIndexOf(QLatin1Char('\\')));
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString stem = dot > slash ? fileName.left(dot) : fileName;
  return stem + extension;
}

bool TMainForm::AcFileSaveAsExecute() {
  AcFileSaveAsBeforeExecute();
  TFileDialogRequest request;
  request.Save = true;
  request.Title = QString::fromLatin1(kSaveAsTitle);
  request.Folder = SaveDialogFolder;
  request.FileName = SaveDialogFileName;
  request.Filter = SaveFilter;
  request.FilterIndex = SaveDialogFilterIndex;
  request.TypeChange = [this](const QString& name, int entry) { return TSaveDialogTypeChange(name, entry); };
  const TFileDialogResult result = Dialogs.Run(this, request);
  if (!result.Accepted) return false;
  const TsWorkbook* book = WorkbookSource->Workbook();
  const bool sameFile = book && FullName(result.FileName) == FullName(Qt(book->FileName));
  if (!sameFile && QFileInfo(result.FileName).exists() &&
      !Dialogs.AskYesNo(this, FormatMessage(msg::kOverwriteQuestion, result.FileName)))
    return false;
  return AcFileSaveAsAccept(result.FileName, result.FilterIndex);
}

TsSpreadFormatID TMainForm::SaveFormatFor(const QString& fileName, int entry) const {
  if (entry < 1 || entry > static_cast<int>(SaveFormatIDs.size())) entry = 1;
  const TsSpreadFormatID chosen = SaveFormatIDs[static_cast<size_t>(entry) - 1];
  // The extension the user typed decides when it names a format that can be written; the
  // filter only when it names none, or when the filter's format has that extension too.
  TsSpreadFormatIDArray named;
  for (TsSpreadFormatID id : FormatsForFileName(accWrite, Std(fileName), chosen))
    if (std::find(SaveFormatIDs.begin(), SaveFormatIDs.end(), id) != SaveFormatIDs.end()) named.push_back(id);
  if (named.empty() || std::find(named.begin(), named.end(), chosen) != named.end()) return chosen;
  return named.front();
}

bool TMainForm::AcFileSaveAsAccept(const QString& fileName, int entry) {
  const TsSpreadFormatID format = SaveFormatFor(fileName, entry);
  entry = static_cast<int>(std::find(SaveFormatIDs.begin(), SaveFormatIDs.end(), format) - SaveFormatIDs.begin()) + 1;
  SaveDialogFilterIndex = entry;
  SaveDialogFolder = QFileInfo(fileName).absolutePath();
  SaveDialogFileName = QFileInfo(fileName).fileName();
  if (!ConfirmLossBeforeSave(fileName, format)) return false;
  return SaveDocument(fileName, format);
}

bool TMainForm::acFileSaveExecute() {
  const TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return false;
  // A workbook never saved, or in a format that cannot be written, is saved under a name and
  // format the user picks.
  if (book->FileName.empty()) return AcFileSaveAsExecute();
  const TsSpreadFormatID format = WritableCounterpart(book->FileFormatID);
  const bool writable = WriterClassOf(format) != nullptr &&
                        std::find(SaveFormatIDs.begin(), SaveFormatIDs.end(), format) != SaveFormatIDs.end();
  if (!writable) return AcFileSaveAsExecute();
  const QString fileName = Qt(book->FileName);
  if (!ConfirmLossBeforeSave(fileName, format)) return false;
  try {
    return SaveDocument(fileName, format);
  } catch (const ETabuloNotSupportedYet&) {
    return AcFileSaveAsExecute();
  }
}

void TMainForm::SaveRecentFiles() {
  QString error;
  if (RecentFiles && !RecentFiles->Save(error)) ShowErrorMessage(error, this);
}

// --- Export --------------------------------------------------------------------------------------

void TMainForm::AcFileExportExecute() {
  const TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return;
  TFileDialogRequest request;
  request.Save = true;
  request.Title = QString::fromLatin1(kExportTitle);
  request.Filter = SaveFilter;
  request.DefaultSuffix = QString::fromLatin1(kCsvSuffix);
  const auto csv = std::find(SaveFormatIDs.begin(), SaveFormatIDs.end(), static_cast<TsSpreadFormatID>(sfCSV));
  request.FilterIndex = csv == SaveFormatIDs.end() ? 1 : static_cast<int>(csv - SaveFormatIDs.begin()) + 1;
  if (!book->FileName.empty()) {
    const QFileInfo info(Qt(book->FileName));
    request.Folder = info.absolutePath();
    request.FileName = info.completeBaseName() + QStringLiteral(".") + QString::fromLatin1(kCsvSuffix);
  }
  request.TypeChange = [this](const QString& name, int entry) { return TSaveDialogTypeChange(name, entry); };
  const TFileDialogResult result = Dialogs.Run(this, request);
  if (!result.Accepted) return;
  if (QFileInfo(result.FileName).exists() &&
      !Dialogs.AskYesNo(this, FormatMessage(msg::kOverwriteQuestion, result.FileName)))
    return;
  ExportWorkbook(result.FileName, result.FilterIndex);
}

void TMainForm::ExportWorkbook(const QString& fileName, int entry) {
  TsWorkbook* book = WorkbookSource->Workbook();
  if (!book) return;
  if (entry < 1 || entry > static_cast<int>(SaveFormatIDs.size())) entry = 1;
  const TsSpreadFormatID format = SaveFormatIDs[static_cast<size_t>(entry) - 1];
  {
    TBusyCursor busy;
    TsEditSession::TsBatch batch(WorkbookSource->Session());
    try {
      // The old target is replaced only by a complete new file, never deleted first.
      if (format == sfCSV) {
        std::unique_ptr<TsWorkbook> copy = DisplayedValuesCopy(*book);
        WriteToFile(*copy, Std(fileName), format, true);
      } else {
        WriteWorkbook(*book, fileName, format, true);
      }
    } catch (...) {
      RethrowWithContext(msg::kExportFailed, fileName);
    }
  }
  ShowMessage(QString::fromUtf8(msg::kExportedTo) + fileName, this);
}

}  // namespace cellora::app
