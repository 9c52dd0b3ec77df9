/*
 * Keeps the recent-file list in files_, most recent first, and rebuilds both attached menus from
 * it after every change. Load reads the list from an INI section, falling back to a default path
 * and section when none is set, and Save writes it back. The storage setters reload at once, while
 * AddToRecent and Clear change only memory until Save is called. Each caption is the caption mask
 * formatted with the position (from 1) and DisplayName's shortened path, and choosing an entry
 * calls OnOpen with the full name.
 */
#include "mru_menu_manager.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>

#include "app_messages.h"
#include "configuration.h"
#include "message_box.h"

namespace cellora::app {

namespace {

constexpr int kDefaultCapacity = 10;
const char* const kDefaultStorageName = "recent.ini";
const char* const kDefaultSection = "Global";

QByteArray Latin(const QString& text) { return text.toLatin1(); }

// Path components, each folder keeping its trailing separator: "/a/b.xlsx" -> "/", "a/", "b.xlsx".
QStringList SplitAfterSeparators(const QString& path) {
  QStringList parts;
  qsizetype start = 0;
  for (qsizetype i = 0; i < path.size(); ++i) {
    if (path[i] == QLatin1Char('/') || path[i] == QLatin1Char('\\')) {
      // Both slash and backslash end a component. A path that ends in a separator yields no empty
      // last part.
      parts << path.mid(start, i - start + 1);
      start = i + 1;
    }
  }
  if (start < path.size()) parts << path.mid(start);
  return parts;
}

// Replaces parts[m] with "..." plus the separator and keeps all other parts. For example, "/",
// "a/", "b/", "c.xlsx" with m 2 gives "/a/.../c.xlsx".
QString Elided(const QStringList& parts, qsizetype m, QChar separator) {
  QString text;
  for (qsizetype i = 0; i < m; ++i) text += parts[i];
  text += QStringLiteral("...") + separator;
  for (qsizetype i = m + 1; i < parts.size(); ++i) text += parts[i];
  return text;
}

}  // namespace

TMRUMenuManager::TMRUMenuManager(QObject* parent) : QObject(parent) {}

void TMRUMenuManager::SetStorageFile(const QString& fileName) {
  storageFile_ = fileName;
  Load();
}

void TMRUMenuManager::SetSection(const QString& section) {
  section_ = section;
  Load();
}

void TMRUMenuManager::SetStorage(const QString& fileName, const QString& section) {
  storageFile_ = fileName;
  section_ = section;
  Load();
}

// A capacity below 1 becomes 1. The list is not trimmed here; the next AddToRecent of a new name
// drops the oldest entries until it fits.
void TMRUMenuManager::SetCapacity(int capacity) { capacity_ = std::max(capacity, 1); }

void TMRUMenuManager::SetCaptionMask(const QString& mask) {
  captionMask_ = mask;
  RebuildMenus();
}

void TMRUMenuManager::SetMenuItem(QMenu* menu) {
  menuItem_ = menu;
  RebuildMenus();
}

void TMRUMenuManager::SetPopupMenu(QMenu* menu) {
  popupMenu_ = menu;
  RebuildMenus();
}

QString TMRUMenuManager::EffectiveStorageFile() const {
  if (!storageFile_.isEmpty()) return storageFile_;
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QString::fromLatin1(kDefaultStorageName));
}

QString TMRUMenuManager::EffectiveSection() const {
  return section_.isEmpty() ? QString::fromLatin1(kDefaultSection) : section_;
}

void TMRUMenuManager::AddToRecent(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QString full = QFileInfo(fileName).absoluteFilePath();
  const qsizetype at = files_.indexOf(full);
  // Names are compared as exact absolute-path strings. At index 0 the name is already on top, so
  // nothing moves, but the menus are still rebuilt.
  if (at > 0) {
    files_.move(at, 0);
  } else if (at < 0) {
    while (files_.size() >= capacity_) files_.removeLast();
    files_.prepend(full);
  }
  RebuildMenus();
}

void TMRUMenuManager::Clear() {
  files_.clear();
  RebuildMenus();
}

void TMRUMenuManager::Load() {
  const QString fileName = EffectiveStorageFile();
  // With no stored file, the list and capacity stay unchanged and the menus are not rebuilt.
  if (!QFileInfo::exists(fileName)) return;
  const TConfigFile file(fileName);
  const QByteArray section = Latin(EffectiveSection());
  capacity_ = std::max(file.ReadInteger(section.constData(), "MaxRecent", kDefaultCapacity), 1);
  const int count = file.ReadInteger(section.constData(), "Count", 0);
  files_.clear();
  // Keys File1 to FileCount are read in order. Empty and repeated names are skipped, so the list
  // can come out shorter than Count. Loaded names are kept as stored, not expanded.
  for (int i = 1; i <= count; ++i) {
    const QByteArray key = "File" + QByteArray::number(i);
    const QString name = file.ReadString(section.constData(), key.constData(), QString());
    if (!name.isEmpty() && !files_.contains(name)) files_ << name;
  }
  RebuildMenus();
}

bool TMRUMenuManager::Save(QString& error) const {
  const QString fileName = EffectiveStorageFile();
  const QString folder = QFileInfo(fileName).absolutePath();
  if (!QDir().mkpath(folder)) {
    error = FormatMessage(msg::kFailedToCreateDirectory, folder);
    return false;
  }
  // A fresh file object reads what is on disk now: sections written by others since we loaded
  // are kept.
  TConfigFile file(fileName);
  const QByteArray section = Latin(EffectiveSection());
  // Erasing the section first means File keys left from an older, longer list do not survive past
  // the new Count.
  file.EraseSection(section.constData());
  file.WriteInteger(section.constData(), "MaxRecent", capacity_);
  file.WriteInteger(section.constData(), "Count", static_cast<int>(files_.size()));
  for (qsizetype i = 0; i < files_.size(); ++i) {
    const QByteArray key = "File" + QByteArray::number(i + 1);
    file.WriteString(section.constData(), key.constData(), files_[i]);
  }
  if (!file.Flush()) {
    error = FormatMessage(msg::kRecentFilesNotSaved, fileName);
    return false;
  }
  return true;
}

QString TMRUMenuManager::DisplayName(const QString& fileName, int maxLength) {
  if (fileName.size() <= maxLength) return fileName;
  // The "..." takes a backslash only when the name has backslashes and no slashes; otherwise it
  // takes a slash.
  const QChar separator = fileName.contains(QLatin1Char('\\')) && !fileName.contains(QLatin1Char('/'))
                              ? QLatin1Char('\\')
                              : QLatin1Char('/');
  QStringList parts = SplitAfterSeparators(fileName);
  // The middle component gives way to "..." first, then its neighbours, until the text fits;
  // the first and last components stay as long as there is a middle to remove.
  while (parts.size() >= 3) {
    const qsizetype m = parts.size() / 2;
    const QString text = Elided(parts, m, separator);
    if (text.size() < maxLength) return text;
    parts.removeAt(m);
  }
  return QFileInfo(fileName).fileName();
}

QString TMRUMenuManager::FormatCaption(const QString& mask, int position, const QString& name) {
  QString result;
  int nextArg = 0;
  for (qsizetype i = 0; i < mask.size(); ++i) {
    // A "%" at the very end is copied as is, and "%%" yields one "%".
    if (mask[i] != QLatin1Char('%') || i + 1 >= mask.size()) {
      result += mask[i];
      continue;
    }
    qsizetype j = i + 1;
    if (mask[j] == QLatin1Char('%')) {
      result += QLatin1Char('%');
      i = j;
      continue;
    }
    // Without an explicit "n:" the argument index follows the previous one, so "%d %s" takes the
    // position, then the name.
    int index = nextArg;
    qsizetype k = j;
    while (k < mask.size() && mask[k].isDigit()) ++k;
    if (k < mask.size() && k > j && mask[k] == QLatin1Char(':')) {
      index = mask.mid(j, k - j).toInt();
      j = k + 1;
    }
    // If the mask ends right after "n:", formatting stops there.
    if (j >= mask.size()) break;
    const QChar kind = mask[j].toLower();
    nextArg = index + 1;
    // Index 0 is the position and any other index is the name. So "%d" or "%x" with a nonzero
    // index gives 0, and "%0:s" gives the position as text. The default mask with position 3 and
    // "a.xlsx" gives "3.  a.xlsx"; position 12 under "%x" gives "C". An unknown letter after "%"
    // is consumed and adds nothing.
    if (kind == QLatin1Char('d')) result += QString::number(index == 0 ? position : 0);
    else if (kind == QLatin1Char('x')) result += QString::number(index == 0 ? position : 0, 16).toUpper();
    else if (kind == QLatin1Char('s')) result += index == 0 ? QString::number(position) : name;
    i = j;
  }
  return result;
}

void TMRUMenuManager::RebuildMenus() {
  FillMenu(menuItem_);
  FillMenu(popupMenu_);
}

void TMRUMenuManager::FillMenu(QMenu* menu) {
  if (!menu) return;
  menu->clear();
  for (qsizetype i = 0; i < files_.size(); ++i) {
    const QString caption =
        FormatCaption(captionMask_, static_cast<int>(i + 1), DisplayName(files_[i], maxCaptionLength_));
    QAction* action = menu->addAction(caption);
    action->setToolTip(files_[i]);
    const QString fileName = files_[i];
    // The lambda captures its own copy of the name, so the entry opens the file it showed when it
    // was built.
    connect(action, &QAction::triggered, this, [this, fileName] {
      if (OnOpen) OnOpen(fileName);
    });
  }
  // The menu's own entry in its parent is disabled while the list is empty.
  menu->menuAction()->setEnabled(!files_.isEmpty());
}

}  // namespace cellora::app
