// The hyperlink dialog ("Hyperlink"): builds and edits the target of a cell's hyperlink — a cell
// of this workbook, a file (with a bookmark inside it), a web page or FTP server, or a mail
// address — and its tooltip. The line at the bottom shows the target being built, a password
// masked.
#pragma once

#include <QDialog>
#include <QString>

#include "model/cells.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QToolButton;

namespace cellora {
class TsWorksheet;
}

namespace cellora::app {

class THyperlinkForm : public QDialog {
  Q_OBJECT
 public:
  enum TKind { hkInternal, hkFile, hkInternet, hkMail };

  explicit THyperlinkForm(QWidget* parent = nullptr);

  // The worksheet the link belongs to and the link to edit (an empty target for a new one).
  // Throws when `sheet` is nullptr.
  void SetHyperlink(TsWorksheet* sheet, const TsHyperlink& hyperlink);
  // The link as the controls describe it.
  void GetHyperlink(TsHyperlink& hyperlink) const;
  // The target the controls describe; `maskPassword` shows an FTP password as "***".
  QString Target(bool maskPassword = false) const;

  TKind Kind() const;
  void SetKind(TKind kind);

  void accept() override;

  QToolButton* btnKind[4];
  QStackedWidget* pages;
  // Internal
  QComboBox* cbWorksheets;
  QLineEdit* edCellAddress;
  // File
  QComboBox* cbFileName;
  QPushButton* btnBrowse;
  QComboBox* cbFileBookmark;
  // Internet
  QRadioButton* rbHttp;
  QRadioButton* rbFtp;
  QComboBox* cbHttpAddress;
  QComboBox* cbHttpBookmark;
  QGroupBox* gbFtp;
  QComboBox* cbFtpServer;
  QComboBox* cbFtpUser;
  QLineEdit* edFtpPassword;
  // Mail
  QComboBox* cbMailRecipient;
  QComboBox* cbMailSubject;
  // Common
  QLineEdit* edTooltip;
  QLabel* lblInfo;

 private:
  void UpdateInfo();
  void UpdateInternetParts();
  // Fills the bookmark list with the sheet names of the chosen file, when it is a workbook.
  void FillFileBookmarks();
  void Browse();
  bool Check(QWidget* control, bool ok, const QString& message);

  TsWorksheet* sheet_ = nullptr;
  QButtonGroup* kinds_;
  QString browseFolder_;
};

}  // namespace cellora::app
