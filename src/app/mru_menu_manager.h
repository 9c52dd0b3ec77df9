// The recent-files list: full file names, most recent first, shown in a menu and a pop-up menu
// and kept in a section of an INI file.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QMenu;

namespace cellora::app {

class TMRUMenuManager : public QObject {
  Q_OBJECT
 public:
  explicit TMRUMenuManager(QObject* parent = nullptr);

  // Setting the storage file or the section loads the list stored there.
  QString StorageFile() const { return storageFile_; }
  void SetStorageFile(const QString& fileName);
  QString Section() const { return section_; }
  void SetSection(const QString& section);
  // Both at once, loading once.
  void SetStorage(const QString& fileName, const QString& section);

  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);
  // Caption of a menu entry: the mask formatted with the position (from 1) and the display name;
  // "%d" and "%x" take the position (decimal, hexadecimal), "%s" the name; "%0:d" and "%1:s"
  // pick an argument by index.
  QString CaptionMask() const { return captionMask_; }
  void SetCaptionMask(const QString& mask);
  int MaxCaptionLength() const { return maxCaptionLength_; }

  // The menus whose entries are rebuilt from the list (either may be nullptr).
  void SetMenuItem(QMenu* menu);
  void SetPopupMenu(QMenu* menu);
  QMenu* MenuItem() const { return menuItem_; }
  QMenu* PopupMenu() const { return popupMenu_; }

  // Called with the full name of a chosen entry.
  std::function<void(const QString& fileName)> OnOpen;

  const QStringList& Files() const { return files_; }
  // Puts the name (expanded to a full path) at the top; a name already listed moves there, and
  // the oldest entries go when the list is full.
  void AddToRecent(const QString& fileName);
  void Clear();

  // Re-reads the stored list (nothing happens without a stored file).
  void Load();
  // Writes the list into its section of the storage file; the file is read again first, so the
  // other sections stay as another writer left them. Returns false with `error` on failure.
  bool Save(QString& error) const;

  // The text shown for a file: the full name up to MaxCaptionLength characters, else shortened
  // with "..." in the middle.
  static QString DisplayName(const QString& fileName, int maxLength = 80);
  static QString FormatCaption(const QString& mask, int position, const QString& name);

 private:
  QString EffectiveStorageFile() const;
  QString EffectiveSection() const;
  void RebuildMenus();
  void FillMenu(QMenu* menu);

  QString storageFile_;
  QString section_;
  int capacity_ = 10;
  int maxCaptionLength_ = 80;
  QString captionMask_ = QStringLiteral("%0:d.  %1:s");
  QMenu* menuItem_ = nullptr;
  QMenu* popupMenu_ = nullptr;
  QStringList files_;
};

}  // namespace cellora::app
