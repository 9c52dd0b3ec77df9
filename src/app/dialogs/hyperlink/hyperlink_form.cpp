/*
 * Edits a hyperlink's target and tooltip through four pages: a cell of this workbook, a file, a
 * web or FTP address, and a mail address. The index of the stacked page doubles as the kind
 * button's id and as the TKind value. SetHyperlink parses an existing target by its form (a
 * leading '#' or its URL scheme), fills that page and shows it. Target builds the string back from
 * the current page only, and UpdateInfo shows that string, with any password masked, after every
 * edit. accept checks just the current page before closing, and GetHyperlink then reads the
 * result.
 */
#include "hyperlink_form.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#include "base/exceptions.h"
#include "dialogs/dialog_buttons.h"
#include "dialogs/history_combo.h"
#include "formats/workbook_io.h"
#include "message_box.h"
#include "model/cell_references.h"
#include "model/hyperlinks.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::app {

namespace {

// This is item 0 of the worksheet box. It means the link's own sheet, and it puts no sheet name
// into the target.
const QString kCurrentWorksheet = QStringLiteral("(current worksheet)");

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string Utf8(const QString& s) { return s.toStdString(); }

QComboBox* HistoryBox(QWidget* parent) {
  QComboBox* box = NewHistoryCombo(parent);
  box->setMinimumWidth(280);
  return box;
}

// The box's current text is recorded with no limit on the number of entries.
void AddToHistory(QComboBox& box) { cellora::app::AddToHistory(box, box.currentText()); }

QGroupBox* Group(const QString& caption, QWidget* parent, QLayout* layout) {
  auto* group = new QGroupBox(caption, parent);
  group->setLayout(layout);
  return group;
}

}  // namespace

THyperlinkForm::THyperlinkForm(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Hyperlink"));
  setObjectName(QStringLiteral("HyperlinkForm"));
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  outer->addLayout(body);

  // The kinds of target, one pressed.
  auto* kindBar = new QVBoxLayout;
  // Button ids 0 to 3 follow the order in which the pages are added and the TKind values. This
  // lets Kind read the page index and lets SetKind index btnKind by the enum.
  kinds_ = new QButtonGroup(this);
  const char* kindCaptions[] = {"internal", "File", "Internet", "Mail"};
  const char* kindIcons[] = {"go-jump", "document-open", "applications-internet", "mail-message"};
  for (int i = 0; i < 4; ++i) {
    btnKind[i] = new QToolButton(this);
    btnKind[i]->setText(QString::fromLatin1(kindCaptions[i]));
    btnKind[i]->setIcon(QIcon::fromTheme(QString::fromLatin1(kindIcons[i])));
    btnKind[i]->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    btnKind[i]->setCheckable(true);
    btnKind[i]->setMinimumWidth(72);
    kinds_->addButton(btnKind[i], i);
    kindBar->addWidget(btnKind[i]);
  }
  kindBar->addStretch();
  body->addLayout(kindBar);

  pages = new QStackedWidget(this);
  body->addWidget(pages, 1);

  // Internal: a cell of this workbook.
  {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    cbWorksheets = new QComboBox(page);
    edCellAddress = new QLineEdit(page);
    form->addRow(QStringLiteral("Worksheet:"), cbWorksheets);
    form->addRow(QStringLiteral("Cell address:"), edCellAddress);
    layout->addWidget(Group(QStringLiteral("Target within current workbook"), page, form));
    layout->addStretch();
    pages->addWidget(page);
    // When editing ends, the address is upper-cased, so "b3" becomes "B3".
    connect(edCellAddress, &QLineEdit::editingFinished, this,
            [this] { edCellAddress->setText(edCellAddress->text().toUpper()); });
  }
  // File: a file name (or file URI) and a bookmark inside it.
  {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* fileRow = new QHBoxLayout;
    cbFileName = HistoryBox(page);
    btnBrowse = new QPushButton(QStringLiteral("Browse..."), page);
    btnBrowse->setAutoDefault(false);
    fileRow->addWidget(cbFileName, 1);
    fileRow->addWidget(btnBrowse);
    layout->addWidget(Group(QStringLiteral("File / Document"), page, fileRow));
    auto* bookmarkRow = new QHBoxLayout;
    cbFileBookmark = HistoryBox(page);
    bookmarkRow->addWidget(cbFileBookmark);
    layout->addWidget(Group(QStringLiteral("Bookmark within document"), page, bookmarkRow));
    layout->addStretch();
    pages->addWidget(page);
    connect(btnBrowse, &QPushButton::clicked, this, &THyperlinkForm::Browse);
    // Leaving the file name both records it and reloads the bookmark list for the new file, which
    // is why the shared editing handler below leaves this box out.
    connect(cbFileName->lineEdit(), &QLineEdit::editingFinished, this, [this] {
      AddToHistory(*cbFileName);
      FillFileBookmarks();
    });
  }
  // Internet: a web page with a bookmark, or an FTP server.
  {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* typeRow = new QHBoxLayout;
    rbHttp = new QRadioButton(QStringLiteral("http"), page);
    rbFtp = new QRadioButton(QStringLiteral("ftp"), page);
    rbHttp->setChecked(true);
    typeRow->addWidget(rbHttp);
    typeRow->addWidget(rbFtp);
    typeRow->addStretch();
    layout->addWidget(Group(QStringLiteral("Type of link"), page, typeRow));
    auto* http = new QFormLayout;
    cbHttpAddress = HistoryBox(page);
    cbHttpBookmark = HistoryBox(page);
    http->addRow(QStringLiteral("URL of web document;"), cbHttpAddress);
    http->addRow(QStringLiteral("Bookmark within document:"), cbHttpBookmark);
    // The named part is found again by findChild in UpdateInternetParts, since no member points at
    // it.
    auto* httpPart = new QWidget(page);
    httpPart->setObjectName(QStringLiteral("HttpPart"));
    httpPart->setLayout(http);
    layout->addWidget(httpPart);
    auto* ftp = new QFormLayout;
    cbFtpServer = HistoryBox(page);
    cbFtpUser = HistoryBox(page);
    edFtpPassword = new QLineEdit(page);
    edFtpPassword->setEchoMode(QLineEdit::Password);
    ftp->addRow(QStringLiteral("Server:"), cbFtpServer);
    ftp->addRow(QStringLiteral("User name:"), cbFtpUser);
    ftp->addRow(QStringLiteral("Password:"), edFtpPassword);
    gbFtp = Group(QStringLiteral("ftp server"), page, ftp);
    layout->addWidget(gbFtp);
    layout->addStretch();
    pages->addWidget(page);
    // Checking ftp unchecks rbHttp, because both buttons share one parent, so this one connection
    // reacts to either choice.
    connect(rbHttp, &QRadioButton::toggled, this, [this] { UpdateInternetParts(); });
  }
  // Mail: a recipient and a subject.
  {
    auto* page = new QWidget(pages);
    auto* layout = new QVBoxLayout(page);
    auto* recipientRow = new QHBoxLayout;
    cbMailRecipient = HistoryBox(page);
    recipientRow->addWidget(cbMailRecipient);
    layout->addWidget(Group(QStringLiteral("Mail address of recipient"), page, recipientRow));
    auto* subjectRow = new QHBoxLayout;
    cbMailSubject = HistoryBox(page);
    subjectRow->addWidget(cbMailSubject);
    layout->addWidget(Group(QStringLiteral("Subject"), page, subjectRow));
    layout->addStretch();
    pages->addWidget(page);
  }

  auto* tooltipRow = new QHBoxLayout;
  edTooltip = new QLineEdit(this);
  tooltipRow->addWidget(edTooltip);
  outer->addWidget(Group(QStringLiteral("Cell tooltip"), this, tooltipRow));
  lblInfo = new QLabel(QStringLiteral(" "), this);
  lblInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
  outer->addWidget(lblInfo);
  QPushButton* ok = nullptr;
  QPushButton* cancel = nullptr;
  AddOkCancel(*this, *outer, ok, cancel);

  connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { SetKind(static_cast<TKind>(id)); });
  // Every text change rebuilds the target, which keeps lblInfo current.
  for (QComboBox* box : {cbWorksheets, cbFileName, cbFileBookmark, cbHttpAddress, cbHttpBookmark, cbFtpServer,
                         cbFtpUser, cbMailRecipient, cbMailSubject})
    connect(box, &QComboBox::currentTextChanged, this, &THyperlinkForm::UpdateInfo);
  for (QComboBox* box : {cbFileBookmark, cbHttpAddress, cbHttpBookmark, cbFtpServer, cbFtpUser, cbMailRecipient,
                         cbMailSubject})
    connect(box->lineEdit(), &QLineEdit::editingFinished, this, [box] { AddToHistory(*box); });
  for (QLineEdit* edit : {edCellAddress, edFtpPassword})
    connect(edit, &QLineEdit::textChanged, this, &THyperlinkForm::UpdateInfo);
  connect(rbFtp, &QRadioButton::toggled, this, &THyperlinkForm::UpdateInfo);
  // No kind button starts pressed, so this shows the internal page and checks its button.
  // UpdateInternetParts then hides the FTP group, since http starts checked.
  SetKind(hkInternal);
  UpdateInternetParts();
}

THyperlinkForm::TKind THyperlinkForm::Kind() const { return static_cast<TKind>(pages->currentIndex()); }

void THyperlinkForm::SetKind(TKind kind) {
  // The button group is exclusive, so checking this button unchecks the others. setChecked raises
  // no idClicked, so SetKind is not called again.
  btnKind[kind]->setChecked(true);
  pages->setCurrentIndex(kind);
  UpdateInfo();
}

void THyperlinkForm::UpdateInternetParts() {
  const bool http = rbHttp->isChecked();
  if (auto* part = findChild<QWidget*>(QStringLiteral("HttpPart"))) part->setVisible(http);
  gbFtp->setVisible(!http);
  UpdateInfo();
}

void THyperlinkForm::SetHyperlink(TsWorksheet* sheet, const TsHyperlink& hyperlink) {
  if (!sheet) throw ETabulo("[THyperlinkForm.SetWorksheet] Worksheet cannot be nil.");
  sheet_ = sheet;
  {
    // The list is rebuilt with signals blocked. Each sheet's index in the box is its workbook
    // index plus 1.
    const QSignalBlocker blocker(cbWorksheets);
    cbWorksheets->clear();
    cbWorksheets->addItem(kCurrentWorksheet);
    const TsWorkbook* book = sheet->Workbook();
    for (int32_t i = 0; book && i < book->GetWorksheetCount(); ++i)
      cbWorksheets->addItem(Q(book->GetWorksheetByIndex(i)->Name()));
  }
  edTooltip->setText(Q(hyperlink.Tooltip));
  const std::string& target = hyperlink.Target;
  // An empty target resets the internal and mail fields and opens the internal page. The other
  // pages keep whatever they held.
  if (target.empty()) {
    cbWorksheets->setCurrentIndex(0);
    edCellAddress->clear();
    cbMailRecipient->setEditText({});
    cbMailSubject->setEditText({});
    SetKind(hkInternal);
    return;
  }
  if (target.front() == '#') {
    TsWorksheet* linked = nullptr;
    TsCellRange range{};
    const TsWorkbook* book = sheet->Workbook();
    // substr(1) drops the '#'. When the text does not parse, the raw target is shown in lblInfo
    // and the current page stays unchanged.
    if (!book || !book->TryStrToCellRange(std::string_view(target).substr(1), linked, range)) {
      lblInfo->setText(Q(target));
      ShowErrorMessage(FormatMessage("Sheet not found in hyperlink \"%s\"", Q(target)), this);
      return;
    }
    // An address without a sheet name is a cell of the link's own sheet.
    if (target.find('!') == std::string::npos) linked = sheet;
    // The own sheet selects item 0. Any other sheet is looked up by name, and item 0 is used when
    // the name is not listed.
    if (!linked || linked == sheet)
      cbWorksheets->setCurrentIndex(0);
    else
      cbWorksheets->setCurrentIndex(std::max(0, cbWorksheets->findText(Q(linked->Name()))));
    // Only the first row and column of the range are kept, so a range target comes back as a
    // single cell.
    edCellAddress->setText(Q(GetCellString(range.Row1, range.Col1)));
    SetKind(hkInternal);
    return;
  }
  const QUrl url(Q(target));
  const QString scheme = url.scheme().toLower();
  std::string base, bookmark;
  SplitHyperlink(target, base, bookmark);
  if (scheme == QLatin1String("file")) {
    cbFileName->setEditText(Q(FileURIToFileName(base)));
    cbFileBookmark->setEditText(Q(bookmark));
    SetKind(hkFile);
  } else if (scheme == QLatin1String("mailto")) {
    // The recipient is everything before '?'. Example: "mailto:x?subject=Hi&cc=y" gives recipient
    // "x" and, through the check below, subject "Hi", cut at the next '&'. Nothing is
    // percent-decoded.
    const QString text = Q(target).mid(7);  // after "mailto:"
    const qsizetype query = text.indexOf(QLatin1Char('?'));
    cbMailRecipient->setEditText(query < 0 ? text : text.left(query));
    AddToHistory(*cbMailRecipient);
    QString subject;
    const qsizetype at = text.indexOf(QStringLiteral("subject="), 0, Qt::CaseInsensitive);
    // "subject=" counts only when it appears after the '?', so a recipient that contains that text
    // is not taken as a subject.
    if (query >= 0 && at > query) subject = text.mid(at + 8).section(QLatin1Char('&'), 0, 0);
    cbMailSubject->setEditText(subject);
    SetKind(hkMail);
  } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
    rbHttp->setChecked(true);
    cbHttpAddress->setEditText(Q(base));
    cbHttpBookmark->setEditText(Q(bookmark));
    SetKind(hkInternet);
  } else if (scheme == QLatin1String("ftp")) {
    rbFtp->setChecked(true);
    cbFtpServer->setEditText(url.host());
    cbFtpUser->setEditText(url.userName() == QLatin1String("anonymous") && url.password().isEmpty() ? QString()
                                                                                                   : url.userName());
    edFtpPassword->setText(url.password());
    SetKind(hkInternet);
  } else {
    cbFileName->setEditText(Q(base));
    cbFileBookmark->setEditText(Q(bookmark));
    SetKind(hkFile);
  }
}

QString THyperlinkForm::Target(bool maskPassword) const {
  switch (Kind()) {
    case hkInternal: {
      const QString address = edCellAddress->text().trimmed().toUpper();
      // Example: sheet "Data" with address "b3" gives "#Data!B3".
      if (cbWorksheets->currentIndex() > 0)
        return QLatin1Char('#') + cbWorksheets->currentText() + QLatin1Char('!') + address;
      // The own sheet gives "#B3", and an empty address gives an empty target.
      return address.isEmpty() ? QString() : QLatin1Char('#') + address;
    }
    case hkFile: {
      QString name = cbFileName->currentText().trimmed();
      if (name.isEmpty()) return {};
      if (QDir::isAbsolutePath(name) && !name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        name = QUrl::fromLocalFile(name).toString(QUrl::FullyEncoded);
      const QString bookmark = cbFileBookmark->currentText().trimmed();
      return bookmark.isEmpty() ? name : name + QLatin1Char('#') + bookmark;
    }
    case hkInternet: {
      if (rbHttp->isChecked()) {
        QString address = cbHttpAddress->currentText().trimmed();
        if (address.isEmpty()) return {};
        if (!address.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) address = QStringLiteral("http://") + address;
        const QString bookmark = cbHttpBookmark->currentText().trimmed();
        return bookmark.isEmpty() ? address : address + QLatin1Char('#') + bookmark;
      }
      const QString server = cbFtpServer->currentText().trimmed();
      if (server.isEmpty()) return {};
      const QString user = cbFtpUser->currentText().trimmed();
      const QString password = edFtpPassword->text();
      // With no user name the link is anonymous, and any password typed is ignored.
      if (user.isEmpty()) return QStringLiteral("ftp://anonymous@") + server;
      if (password.isEmpty()) return QStringLiteral("ftp://%1@%2").arg(user, server);
      // Only the label line passes maskPassword as true. GetHyperlink uses the default, which
      // keeps the password as typed.
      return QStringLiteral("ftp://%1:%2@%3").arg(user, maskPassword ? QStringLiteral("***") : password, server);
    }
    case hkMail: {
      const QString recipient = cbMailRecipient->currentText().trimmed();
      const QString subject = cbMailSubject->currentText().trimmed();
      if (recipient.isEmpty()) return {};
      return subject.isEmpty() ? QStringLiteral("mailto:") + recipient
                               : QStringLiteral("mailto:%1?subject=%2").arg(recipient, subject);
    }
  }
  // This is reached only when the page index is not one of the four kinds.
  return {};
}

void THyperlinkForm::GetHyperlink(TsHyperlink& hyperlink) const {
  hyperlink.Target = Utf8(Target());
  hyperlink.Tooltip = Utf8(edTooltip->text());
}

void THyperlinkForm::UpdateInfo() {
  const QString target = Target(true);
  lblInfo->setText(target.isEmpty() ? QStringLiteral(" ") : target);
}

// Returns ok. On failure it shows the message and moves focus to the control, so accept can chain
// checks with || and stop at the first one that fails.
bool THyperlinkForm::Check(QWidget* control, bool ok, const QString& message) {
  if (ok) return true;
  ShowErrorMessage(message, this);
  control->setFocus();
  return false;
}

void THyperlinkForm::accept() {
  // Only the current page is checked. On any failure the method returns without calling
  // QDialog::accept, so the dialog stays open.
  switch (Kind()) {
    case hkInternal: {
      const QString address = edCellAddress->text().trimmed();
      uint32_t row = 0, col = 0;
      // The checks run in order: the address is not empty, it parses as a cell, and the shown
      // worksheet text is an item of the list.
      if (!Check(edCellAddress, !address.isEmpty(), QStringLiteral("No cell address specified.")) ||
          !Check(edCellAddress, ParseCellString(Utf8(address), row, col),
                 FormatMessage("\"%s\" is not a valid cell address.", address)) ||
          !Check(cbWorksheets, cbWorksheets->findText(cbWorksheets->currentText()) >= 0,
                 FormatMessage("Worksheet \"%s\" does not exist.", cbWorksheets->currentText())))
        return;
      break;
    }
    case hkFile:
      if (!Check(cbFileName, !cbFileName->currentText().trimmed().isEmpty(), QStringLiteral("No filename specified.")))
        return;
      break;
    case hkInternet:
      if (rbHttp->isChecked()) {
        if (!Check(cbHttpAddress, !cbHttpAddress->currentText().trimmed().isEmpty(),
                   QStringLiteral("URL of web site not specified.")))
          return;
      } else if (!Check(cbFtpServer, !cbFtpServer->currentText().trimmed().isEmpty(),
                        QStringLiteral("Ftp server not specified."))) {
        return;
      }
      break;
    case hkMail:
      if (!Check(cbMailRecipient, !cbMailRecipient->currentText().trimmed().isEmpty(),
                 QStringLiteral("No mail recipient specified.")))
        return;
      break;
  }
  QDialog::accept();
}

void THyperlinkForm::Browse() {
  // browseFolder_ starts empty and afterwards holds the folder of the last file chosen, which is
  // where the next browse opens.
  const QString name = QFileDialog::getOpenFileName(this, QStringLiteral("Open"), browseFolder_,
                                                    QStringLiteral("All files (*)"));
  if (name.isEmpty()) return;
  browseFolder_ = QFileInfo(name).absolutePath();
  // The path is shown with native separators. Target turns an absolute path into a file URI again.
  cbFileName->setEditText(QDir::toNativeSeparators(name));
  AddToHistory(*cbFileName);
  FillFileBookmarks();
}

void THyperlinkForm::FillFileBookmarks() {
  // The typed bookmark is saved before the list is cleared and is put back at the end.
  const QString text = cbFileBookmark->currentText();
  // Signals stay blocked while the list is refilled, and UpdateInfo runs once at the end instead.
  const QSignalBlocker blocker(cbFileBookmark);
  cbFileBookmark->clear();
  QString name = cbFileName->currentText().trimmed();
  // A file URI is turned back into a file name so that QFileInfo can check it.
  if (name.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) name = Q(FileURIToFileName(Utf8(name)));
  const QFileInfo info(name);
  const QString suffix = info.suffix().toLower();
  // Only existing files with the suffix xls, xlsx or ods are read, with formulas ignored. Every
  // sheet name read is offered as a bookmark.
  if (info.isFile() && (suffix == QLatin1String("xls") || suffix == QLatin1String("xlsx") ||
                        suffix == QLatin1String("ods"))) {
    try {
      TBusyCursor busy;
      TsWorkbook book;
      book.Options.Include(boIgnoreFormulas);
      ReadFromFile(book, Utf8(info.absoluteFilePath()));
      for (int32_t i = 0; i < book.GetWorksheetCount(); ++i)
        cbFileBookmark->addItem(Q(book.GetWorksheetByIndex(i)->Name()));
    } catch (...) {
      // A file that cannot be read offers no sheet names; the bookmark is typed instead.
    }
  }
  cbFileBookmark->setEditText(text);
  UpdateInfo();
}

}  // namespace cellora::app
