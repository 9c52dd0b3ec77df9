/*
 * Exercises the recent-files list manager: the order and capacity of its list, expansion of names
 * to full paths, captions with hexadecimal position numbers, shortening of long paths for display,
 * mirroring the list into menus, and saving to and loading from one section of a configuration
 * file. Most tests build a bare manager, configure it through its setters, add names and read the
 * result back through Files(), the menus or the stored file. Files written by the tests go under
 * the fixture's dir_ through Path. One test uses the whole main window to check that its settings
 * and the recent list, written to the same file by separate calls, leave each other's sections
 * intact.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <gtest/gtest.h>

#include "app_test_support.h"
#include "configuration.h"
#include "main_form.h"
#include "mru_menu_manager.h"

namespace cellora::app::test {
namespace {

class MRUMenuManagerTest : public TAppTest {
 protected:
  // Joins a name to dir_ from TAppTest, so every file a test writes lands in that one folder.
  QString Path(const QString& name) const { return QDir(dir_.path()).filePath(name); }
  // Gives distinct absolute names, e.g. Name(3) is "/data/book3.xlsx"; being absolute, they are
  // stored as given, so tests compare them directly.
  static QString Name(int i) { return QStringLiteral("/data/book%1.xlsx").arg(i); }
};

// Adding book1 to book16 fills the list with the newest first; book17 pushes out book1; re-adding
// book5, already listed, moves it to the front instead of duplicating it, so book17 becomes second
// and the size stays 16.
TEST_F(MRUMenuManagerTest, NewestFirstMovedToTopAndOldestDroppedAtCapacity) {
  TMRUMenuManager manager;
  manager.SetCapacity(16);
  for (int i = 1; i <= 16; ++i) manager.AddToRecent(Name(i));
  ASSERT_EQ(manager.Files().size(), 16);
  EXPECT_EQ(manager.Files().front(), Name(16));
  EXPECT_EQ(manager.Files().back(), Name(1));

  manager.AddToRecent(Name(17));
  EXPECT_EQ(manager.Files().size(), 16);
  EXPECT_EQ(manager.Files().front(), Name(17));
  EXPECT_FALSE(manager.Files().contains(Name(1))) << "the oldest goes";

  manager.AddToRecent(Name(5));
  EXPECT_EQ(manager.Files().size(), 16) << "a listed file is not added twice";
  EXPECT_EQ(manager.Files().front(), Name(5));
  EXPECT_EQ(manager.Files()[1], Name(17));
  EXPECT_EQ(manager.Files().count(Name(5)), 1);

  // Re-adding the name already at the front changes neither the order nor the size.
  manager.AddToRecent(Name(5));
  EXPECT_EQ(manager.Files().front(), Name(5));
  EXPECT_EQ(manager.Files().size(), 16);
}

// A relative name is resolved against the process's current directory, not dir_, so the expected
// value is built the same way.
TEST_F(MRUMenuManagerTest, NamesAreExpandedToFullPaths) {
  TMRUMenuManager manager;
  manager.AddToRecent(QStringLiteral("relative.csv"));
  EXPECT_EQ(manager.Files(), QStringList{QDir::current().absoluteFilePath(QStringLiteral("relative.csv"))});
}

// %x writes the position in hexadecimal, so 10 shows as A, 15 as F and 16 as 10; the "&" before it
// marks the keyboard accelerator in Qt menu text. The %0:d and %1:s form picks the position and
// the name by argument index, and %% gives one percent sign.
TEST_F(MRUMenuManagerTest, CaptionsCarryHexadecimalAccelerators) {
  struct TCase {
    const char* Mask;
    int Position;
    const char* Expected;
  };
  const TCase cases[] = {
      {"&%x - %s", 1, "&1 - f.xlsx"},   {"&%x - %s", 9, "&9 - f.xlsx"},
      {"&%x - %s", 10, "&A - f.xlsx"},  {"&%x - %s", 15, "&F - f.xlsx"},
      {"&%x - %s", 16, "&10 - f.xlsx"}, {"%0:d.  %1:s", 12, "12.  f.xlsx"},
      {"100%% %d", 3, "100% 3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mask);
    EXPECT_EQ(TMRUMenuManager::FormatCaption(QString::fromUtf8(c.Mask), c.Position, QStringLiteral("f.xlsx")),
              QString::fromUtf8(c.Expected));
  }
}

TEST_F(MRUMenuManagerTest, LongNamesAreShortenedInTheMiddle) {
  // One slash, 74 letters and ".xlsx" make exactly 80 characters; the name comes back untouched,
  // so shortening only starts above 80.
  const QString at80 = QStringLiteral("/") + QString(74, QLatin1Char('a')) + QStringLiteral(".xlsx");
  ASSERT_EQ(at80.size(), 80);
  EXPECT_EQ(TMRUMenuManager::DisplayName(at80), at80);

  // 120 characters in eight components.
  QString longName = QStringLiteral("/home/someone/");
  for (const char* part : {"projects/", "quarterly-reports/", "2026/", "finance-department/"})
    longName += QString::fromUtf8(part);
  // The last component is padded with 'r' so the total is exactly 120, leaving 5 characters for
  // ".xlsx".
  longName += QString(120 - longName.size() - 5, QLatin1Char('r')) + QStringLiteral(".xlsx");
  ASSERT_EQ(longName.size(), 120);
  const QString shown = TMRUMenuManager::DisplayName(longName);
  // The shortened form keeps the first folder and the whole file name and puts ".../" where middle
  // folders were removed, ending below 80 characters.
  EXPECT_LT(shown.size(), 80) << shown.toStdString();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("/home/"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral(".../"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(longName.section(QLatin1Char('/'), -1))) << shown.toStdString();

  // A file name that alone is too long leaves nothing to remove but the folders.
  const QString hugeFile = QStringLiteral("/x/y/") + QString(100, QLatin1Char('z')) + QStringLiteral(".csv");
  // The bare file name is 104 characters, still above 80 with every folder gone, so the result is
  // that name alone, without a ".../" marker.
  EXPECT_EQ(TMRUMenuManager::DisplayName(hugeFile), QString(100, QLatin1Char('z')) + QStringLiteral(".csv"));
}

// The menus are bound after the caption mask is set, and an empty list leaves the menu action
// disabled. Entries appear newest first, numbered from 1, in both the menu and the popup; the
// short names come back unshortened, and triggering an action hands its full name to OnOpen.
TEST_F(MRUMenuManagerTest, MenusListTheEntriesAndReportTheChosenOne) {
  TMRUMenuManager manager;
  QMenu menu, popup;
  manager.SetCaptionMask(QStringLiteral("&%x - %s"));
  manager.SetMenuItem(&menu);
  manager.SetPopupMenu(&popup);
  EXPECT_FALSE(menu.menuAction()->isEnabled()) << "an empty list offers nothing";
  QString opened;
  manager.OnOpen = [&](const QString& name) { opened = name; };
  manager.AddToRecent(Name(1));
  manager.AddToRecent(Name(2));
  ASSERT_EQ(menu.actions().size(), 2);
  ASSERT_EQ(popup.actions().size(), 2);
  EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("&1 - ") + Name(2));
  EXPECT_EQ(menu.actions()[1]->text(), QStringLiteral("&2 - ") + Name(1));
  // The popup's second action is the older entry, so OnOpen receives Name(1), showing the popup
  // follows the menu's order.
  popup.actions()[1]->trigger();
  EXPECT_EQ(opened, Name(1));
}

TEST_F(MRUMenuManagerTest, StoredListRoundTripsInItsOwnSection) {
  // The "sub" folder does not exist yet, so Save has to create it before writing.
  const QString file = Path(QStringLiteral("sub/recent.cfg"));
  {
    TMRUMenuManager manager;
    manager.SetStorage(file, QStringLiteral("RecentFiles"));
    manager.SetCapacity(16);
    for (int i = 1; i <= 3; ++i) manager.AddToRecent(Name(i));
    QString error;
    ASSERT_TRUE(manager.Save(error)) << error.toStdString();
  }
  {
    TConfigFile config(file);
    // The section holds the capacity under MaxRecent, the entry count and File1 to FileN newest
    // first, so File1 is book3 and File3 is book1.
    EXPECT_EQ(config.ReadInteger("RecentFiles", "MaxRecent", 0), 16);
    EXPECT_EQ(config.ReadInteger("RecentFiles", "Count", 0), 3);
    EXPECT_EQ(config.ReadString("RecentFiles", "File1", {}), Name(3));
    EXPECT_EQ(config.ReadString("RecentFiles", "File3", {}), Name(1));
  }
  // SetStorage alone loads the list and the capacity; no separate load call is made.
  TMRUMenuManager reloaded;
  reloaded.SetStorage(file, QStringLiteral("RecentFiles"));
  EXPECT_EQ(reloaded.Files(), (QStringList{Name(3), Name(2), Name(1)}));
  EXPECT_EQ(reloaded.Capacity(), 16);

  // A different section of the same file holds no entries, so this manager starts empty.
  TMRUMenuManager otherSection;
  otherSection.SetStorage(file, QStringLiteral("Elsewhere"));
  EXPECT_TRUE(otherSection.Files().isEmpty());
}

// The window writes its settings and the recent list to configFile_ in separate calls; each write
// has to keep the other's section, whichever runs last.
TEST_F(MRUMenuManagerTest, SettingsAndRecentFilesKeepEachOthersSections) {
  TMainForm form;
  form.RecentFiles->AddToRecent(Name(1));
  form.SaveRecentFiles();
  form.DeferCalculation = false;
  form.WriteConfiguration();
  {
    TConfigFile config(configFile_);
    EXPECT_EQ(config.ReadString("RecentFiles", "File1", {}), Name(1));
    EXPECT_FALSE(config.ReadBool("Settings", "DeferFormulaCalculation", true));
  }
  // The other order: the list written after the settings keeps them.
  form.DeferCalculation = true;
  form.WriteConfiguration();
  form.RecentFiles->AddToRecent(Name(2));
  form.SaveRecentFiles();
  TConfigFile config(configFile_);
  EXPECT_EQ(config.ReadString("RecentFiles", "File1", {}), Name(2));
  EXPECT_EQ(config.ReadInteger("RecentFiles", "Count", 0), 2);
  EXPECT_TRUE(config.ReadBool("Settings", "DeferFormulaCalculation", false));
  // The MainForm section written by WriteConfiguration also survives the later save of the list.
  EXPECT_TRUE(config.HasKey("MainForm", "Width"));
}

// A plain file named "blocker" takes the place of a folder, so "blocker/inner" cannot be created;
// Save returns false and names that folder in the error.
TEST_F(MRUMenuManagerTest, AFolderThatCannotBeMadeIsReported) {
  QFile blocker(Path(QStringLiteral("blocker")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TMRUMenuManager manager;
  manager.SetStorage(Path(QStringLiteral("blocker/inner/recent.cfg")), QStringLiteral("RecentFiles"));
  manager.AddToRecent(Name(1));
  QString error;
  EXPECT_FALSE(manager.Save(error));
  EXPECT_EQ(error, QStringLiteral("Failed to create directory \"%1\"").arg(Path(QStringLiteral("blocker/inner"))));
}

}  // namespace
}  // namespace cellora::app::test
