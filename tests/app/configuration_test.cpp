/*
 * Checks that a main form reads its window, inspector, formula and AI-service settings from the
 * configuration file and writes them back when it closes. Each test either starts with no file or
 * seeds one through a TConfigFile whose scope ends before the form reads it. It then builds a
 * TMainForm, calls ReadConfiguration, and inspects the file text, the credential store's Secrets
 * map or the recorded messages. API keys may appear only in the store or the environment, never in
 * the file text. Setting store_->Fail makes every store use fail, so the error and session-only
 * paths can be checked. FitIntoDesktop is tested on its own as a function of two rectangles.
 */
#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <stdlib.h>

#include "app_test_support.h"
#include "commands/ai_recalc_question.h"
#include "controls/workbook_source.h"
#include "main_form.h"

namespace cellora::app::test {
namespace {

class ConfigurationTest : public TAppTest {
 protected:
  // Returns an empty string when the file cannot be opened, so a "does not contain" check also
  // passes when nothing was written.
  QString FileText() const {
    QFile file(configFile_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll());
  }
  // This is the virtual geometry of all screens, the same rectangle a reread window position is
  // fitted into.
  static QRect Desktop() { return QGuiApplication::primaryScreen()->virtualGeometry(); }
};

TEST_F(ConfigurationTest, FirstStartGivesTheDefaults) {
  TMainForm form;
  form.ReadConfiguration();
  // Four fifths of the screen's free area, centred on it.
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Integer division truncates: a free area of 1920x1080 gives 1536x864.
  EXPECT_EQ(form.geometry().size(), QSize(area.width() * 4 / 5, area.height() * 4 / 5));
  // The centre may differ by one pixel because integer centres of odd sizes round differently.
  EXPECT_LE(std::abs(form.geometry().center().x() - area.center().x()), 1);
  EXPECT_LE(std::abs(form.geometry().center().y() - area.center().y()), 1);
  EXPECT_FALSE(form.isMaximized());
  EXPECT_FALSE(form.InspectorVisible());
  EXPECT_FALSE(form.AcViewInspector->isChecked());
  EXPECT_TRUE(form.AcSettingsReadFormulas->isChecked());
  EXPECT_TRUE(form.WorkbookSource->Options.Contains(boReadFormulas));
  EXPECT_FALSE(form.AcSettingsAutoUpdateRowheights->isChecked());
  // Deferral is on by default only once the configuration has been read; the next test shows it is
  // off before.
  EXPECT_TRUE(form.DeferCalculation);
  EXPECT_TRUE(form.AcSettingsDeferCalculation->isChecked());
  EXPECT_EQ(form.PerplexitySettings.ApiKey, "");
  EXPECT_EQ(form.PerplexitySettings.ApiUrl, "https://api.perplexity.ai/chat/completions");
  EXPECT_EQ(form.PerplexitySettings.ApiModel, "sonar-pro");
  EXPECT_EQ(form.PerplexitySettings.MaxInputLen, 10000);
  EXPECT_EQ(form.PerplexitySettings.ApiDelayMs, 1200);
  EXPECT_EQ(form.PerplexitySettings.MaxRetries, 5);
  EXPECT_EQ(form.AskLocalSettings.ApiUrl, "http://localhost:11434/api/chat");
  EXPECT_EQ(form.AskLocalSettings.ApiModel, "deepseek-r1");
  EXPECT_EQ(form.AskLocalSettings.MaxInputLen, 10000);
  EXPECT_EQ(form.AskLocalSettings.MaxRetries, 5);
  EXPECT_EQ(form.AIRequestSettings.PerplexityParallel, 4);
  EXPECT_EQ(form.AIRequestSettings.AskLocalParallel, 1);
  EXPECT_EQ(form.AIRequestSettings.AskRemoteParallel, 2);
  EXPECT_EQ(form.AIRequestSettings.RecalcQuestionThreshold, 20);
  // Reading with no file and an empty store must report nothing.
  EXPECT_TRUE(messages_.empty());
}

// A freshly built form has deferral off, so code that depends on the default deferral must call
// ReadConfiguration first.
TEST_F(ConfigurationTest, DeferralIsOffUntilTheConfigurationIsRead) {
  TMainForm form;
  EXPECT_FALSE(form.DeferCalculation);
}

TEST_F(ConfigurationTest, ClosingWritesTheConfigurationAndTheNextStartReadsItBack) {
  {
    TMainForm form;
    form.ReadConfiguration();
    form.setGeometry(QRect(10, 20, 500, 400));
    form.show();
    form.AcViewInspector->setChecked(true);
    // setChecked does not run the action's handler, so the Execute method is called to apply the
    // new state; the same pattern is used for the read-formulas action.
    form.AcViewInspectorExecute();
    // The selected tab is written as a page name, "Page=Row", not as an index, and is turned back
    // into index 4 on reading.
    form.InspectorTabs->setCurrentIndex(4);
    form.AcSettingsReadFormulas->setChecked(false);
    form.AcSettingsReadFormulasExecute();
    form.AcSettingsAutoUpdateRowheights->setChecked(true);
    // trigger() toggles the checkable action and runs its handler, switching the default deferral
    // from on to off.
    form.AcSettingsDeferCalculation->trigger();  // defer: on -> off
    // The fields are key, URL, model, maximum input length, delay in milliseconds and maximum
    // retries, in the order they are checked after the reread.
    form.PerplexitySettings = {"secret-key", "https://example.test/chat", "sonar", 123, 45, 6};
    form.AskLocalSettings = {"http://127.0.0.1:9/api/chat", "llama", 77, 8};
    // The fields are PerplexityParallel, AskLocalParallel, AskRemoteParallel and
    // RecalcQuestionThreshold.
    form.AIRequestSettings = {5, 2, 3, 9};
    ASSERT_TRUE(form.close());
  }
  const QString text = FileText();
  EXPECT_TRUE(text.contains(QStringLiteral("[MainForm]")));
  EXPECT_TRUE(text.contains(QStringLiteral("Maximized=0")));
  EXPECT_TRUE(text.contains(QStringLiteral("Visible=1")));
  EXPECT_TRUE(text.contains(QStringLiteral("Page=Row")));
  EXPECT_TRUE(text.contains(QStringLiteral("DeferFormulaCalculation=0")));
  EXPECT_TRUE(text.contains(QStringLiteral("MAX_RETRIES=6")));
  EXPECT_FALSE(text.contains(QStringLiteral("secret-key"))) << "the API key never goes to the file";
  // Neither the key's value nor its key name may appear in the file.
  EXPECT_FALSE(text.contains(QStringLiteral("API_KEY")));
  // The key goes to the credential store under PerplexityKeyName() instead.
  EXPECT_EQ(store_->Secrets[PerplexityKeyName()], QStringLiteral("secret-key"));

  TMainForm form;
  form.ReadConfiguration();
  // The saved rectangle comes back passed through FitIntoDesktop, so a position that lies off
  // screen would be moved inside the desktop.
  EXPECT_EQ(form.geometry(), FitIntoDesktop(QRect(10, 20, 500, 400), Desktop()));
  EXPECT_TRUE(form.InspectorVisible());
  EXPECT_EQ(form.InspectorTabs->currentIndex(), 4);
  EXPECT_FALSE(form.AcSettingsReadFormulas->isChecked());
  EXPECT_FALSE(form.WorkbookSource->Options.Contains(boReadFormulas));
  EXPECT_TRUE(form.AcSettingsAutoUpdateRowheights->isChecked());
  EXPECT_FALSE(form.DeferCalculation);
  EXPECT_FALSE(form.AcSettingsDeferCalculation->isChecked());
  EXPECT_EQ(form.PerplexitySettings.ApiKey, "secret-key");
  EXPECT_EQ(form.PerplexitySettings.ApiUrl, "https://example.test/chat");
  EXPECT_EQ(form.PerplexitySettings.ApiModel, "sonar");
  EXPECT_EQ(form.PerplexitySettings.MaxInputLen, 123);
  EXPECT_EQ(form.PerplexitySettings.ApiDelayMs, 45);
  EXPECT_EQ(form.PerplexitySettings.MaxRetries, 6);
  EXPECT_EQ(form.AskLocalSettings.ApiUrl, "http://127.0.0.1:9/api/chat");
  EXPECT_EQ(form.AskLocalSettings.ApiModel, "llama");
  EXPECT_EQ(form.AskLocalSettings.MaxInputLen, 77);
  EXPECT_EQ(form.AskLocalSettings.MaxRetries, 8);
  EXPECT_EQ(form.AIRequestSettings.PerplexityParallel, 5);
  EXPECT_EQ(form.AIRequestSettings.AskLocalParallel, 2);
  EXPECT_EQ(form.AIRequestSettings.AskRemoteParallel, 3);
  EXPECT_EQ(form.AIRequestSettings.RecalcQuestionThreshold, 9);
  // Resets the recalc-question threshold to its default of 20, so the 9 read above does not carry
  // over into later tests.
  SetAIRecalcQuestionThreshold(20);
}

// Closing must merge its keys into the existing file: a recent-files section written beforehand
// survives, and the MainForm keys are added beside it.
TEST_F(ConfigurationTest, WritingAtCloseKeepsTheRecentFilesSection) {
  {
    TConfigFile file;
    file.WriteInteger(kSectionRecentFiles, "MaxRecent", 16);
    file.WriteInteger(kSectionRecentFiles, "Count", 1);
    // The value contains a comma and a space, which checks that it round-trips as one unsplit
    // string.
    file.WriteString(kSectionRecentFiles, "File1", QStringLiteral("/tmp/a, b.xlsx"));
  }
  {
    TMainForm form;
    form.ReadConfiguration();
    ASSERT_TRUE(form.close());
  }
  TConfigFile file;
  EXPECT_EQ(file.ReadInteger(kSectionRecentFiles, "Count", 0), 1);
  EXPECT_EQ(file.ReadString(kSectionRecentFiles, "File1", {}), QStringLiteral("/tmp/a, b.xlsx"));
  EXPECT_TRUE(file.HasKey(kSectionMainForm, "Width"));
}

// The file holds the normal rectangle 30,40,300,200 together with Maximized=1, and closing while
// maximized must not overwrite it with the maximized size.
TEST_F(ConfigurationTest, ClosingWhileMaximizedKeepsTheNormalRectangle) {
  {
    TConfigFile file;
    file.WriteInteger(kSectionMainForm, "Left", 30);
    file.WriteInteger(kSectionMainForm, "Top", 40);
    file.WriteInteger(kSectionMainForm, "Width", 300);
    file.WriteInteger(kSectionMainForm, "Height", 200);
    file.WriteBool(kSectionMainForm, "Maximized", true);
  }
  {
    TMainForm form;
    form.ReadConfiguration();
    // ReadConfiguration sets the maximized window state before the form is ever shown.
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    form.show();
    ASSERT_TRUE(form.close());
  }
  TConfigFile file;
  EXPECT_TRUE(file.ReadBool(kSectionMainForm, "Maximized", false));
  EXPECT_EQ(file.ReadInteger(kSectionMainForm, "Left", -1), 30);
  EXPECT_EQ(file.ReadInteger(kSectionMainForm, "Width", -1), 300);
}

// Each bad or unknown value falls back on its own, and the valid values beside it are still used.
TEST_F(ConfigurationTest, UnknownInspectorPageLeavesTheSelectionAndBadNumbersGiveDefaults) {
  {
    TConfigFile file;
    file.WriteString(kSectionInspector, "Page", QStringLiteral("No such page"));
    file.WriteString(kSectionPerplexity, "MAX_RETRIES", QStringLiteral("many"));
    file.WriteString(kSectionSettings, "DeferFormulaCalculation", QStringLiteral("0"));
    file.WriteString(kSectionSettings, "ReadFormulas", QStringLiteral("maybe"));
  }
  TMainForm form;
  form.ReadConfiguration();
  // An unknown page name leaves the first tab, index 0, selected.
  EXPECT_EQ(form.InspectorTabs->currentIndex(), 0);
  // "many" is not a number, so the default of 5 retries is used.
  EXPECT_EQ(form.PerplexitySettings.MaxRetries, 5);
  // "0" is a valid false and overrides the default deferral of true.
  EXPECT_FALSE(form.DeferCalculation);
  // "maybe" is not a boolean, so read-formulas keeps its default of true.
  EXPECT_TRUE(form.AcSettingsReadFormulas->isChecked());
}

// A plain key found in the file is still used, and the next close moves it into the store and
// drops it from the file.
TEST_F(ConfigurationTest, APlainKeyInAnOlderFileIsUsedAndMovedToTheCredentialStore) {
  {
    TConfigFile file;
    file.WriteString(kSectionPerplexity, "API_KEY", QStringLiteral("old-plain-key"));
  }
  {
    TMainForm form;
    form.ReadConfiguration();
    EXPECT_EQ(form.PerplexitySettings.ApiKey, "old-plain-key");
    ASSERT_TRUE(form.close());
  }
  EXPECT_FALSE(FileText().contains(QStringLiteral("old-plain-key")));
  EXPECT_EQ(store_->Secrets[PerplexityKeyName()], QStringLiteral("old-plain-key"));
}

// ReadPerplexitySettings is called here without a form; a key in the store takes precedence over
// the plain copy in the file.
TEST_F(ConfigurationTest, TheStoredKeyWinsOverAPlainCopy) {
  store_->Secrets[PerplexityKeyName()] = QStringLiteral("stored");
  {
    TConfigFile file;
    file.WriteString(kSectionPerplexity, "API_KEY", QStringLiteral("plain"));
  }
  TConfigFile file;
  EXPECT_EQ(ReadPerplexitySettings(file).ApiKey, "stored");
}

// Writing settings with an empty key removes the entry from the store. The stale plain copy in the
// file is not read back either, so a cleared key stays empty.
TEST_F(ConfigurationTest, AClearedKeyLeavesTheStoreAndDoesNotComeBackFromTheFile) {
  store_->Secrets[PerplexityKeyName()] = QStringLiteral("stored");
  {
    TConfigFile file;
    file.WriteString(kSectionPerplexity, "API_KEY", QStringLiteral("plain"));
    TPerplexitySettings settings;
    settings.ApiKey.clear();
    QString error;
    EXPECT_TRUE(WritePerplexitySettings(file, settings, error));
  }
  TConfigFile file;
  EXPECT_EQ(ReadPerplexitySettings(file).ApiKey, "");
  EXPECT_EQ(store_->Secrets.count(PerplexityKeyName()), 0u);
}

// With a failing store, closing drops a typed key instead of writing it to the file, and reports
// exactly one error.
TEST_F(ConfigurationTest, AnUnavailableStoreNeverPutsTheKeyIntoTheFile) {
  store_->Fail = true;
  {
    TMainForm form;
    form.ReadConfiguration();
    form.PerplexitySettings.ApiKey = "typed-key";
    ASSERT_TRUE(form.close());
  }
  EXPECT_FALSE(FileText().contains(QStringLiteral("typed-key")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].Kind, mkError);
  EXPECT_TRUE(messages_[0].Text.startsWith(QStringLiteral("The API key could not be kept")));
}

// The store is touched at close only when the key differs from the one read. Because Fail is set
// after reading, any store write would add a message, so an empty message list proves no write
// happened.
TEST_F(ConfigurationTest, ClosingLeavesTheStoreAloneWhileTheKeyIsUnchanged) {
  store_->Secrets[PerplexityKeyName()] = QStringLiteral("stored");
  {
    TMainForm form;
    form.ReadConfiguration();
    EXPECT_EQ(form.PerplexitySettings.ApiKey, "stored");
    store_->Fail = true;  // any use of the store now would be reported
    ASSERT_TRUE(form.close());
  }
  EXPECT_TRUE(messages_.empty());
}

// A key taken from PERPLEXITY_API_KEY is used for the session but is written neither to the store
// nor to the file. The variable is removed after the form's scope so later tests do not see it.
TEST_F(ConfigurationTest, TheEnvironmentKeyIsUsedAndNeverStored) {
  ::setenv("PERPLEXITY_API_KEY", "env-key", 1);
  {
    TMainForm form;
    form.ReadConfiguration();
    EXPECT_EQ(form.PerplexitySettings.ApiKey, "env-key");
    ASSERT_TRUE(form.close());
  }
  ::unsetenv("PERPLEXITY_API_KEY");
  EXPECT_EQ(store_->Secrets.count(PerplexityKeyName()), 0u);
  EXPECT_FALSE(FileText().contains(QStringLiteral("env-key")));
  EXPECT_TRUE(messages_.empty());
}

// Repeated saves with a failing store, including a save after the key changed, produce a single
// notice that the key is kept for this session only.
TEST_F(ConfigurationTest, WithoutAStoreTheUserIsToldOnceThatTheKeyIsForThisSession) {
  store_->Fail = true;
  {
    TMainForm form;
    form.ReadConfiguration();
    form.PerplexitySettings.ApiKey = "typed-key";
    form.SavePerplexitySettings();
    form.SavePerplexitySettings();
    form.PerplexitySettings.ApiKey = "another-key";
    form.SavePerplexitySettings();
    ASSERT_TRUE(form.close());
  }
  EXPECT_FALSE(FileText().contains(QStringLiteral("typed-key")));
  EXPECT_FALSE(FileText().contains(QStringLiteral("another-key")));
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(messages_[0].Text.contains(QStringLiteral("kept for this session only"))) << messages_[0].Text.toStdString();
}

// FitIntoDesktop first shrinks an oversized side to the desktop's size and then moves the
// rectangle inside. For example, a left edge of 1500 plus a width of 800 ends at 2300, past 1920,
// so the left edge becomes 1920-800=1120. A top of 900 plus a height of 600 ends at 1500, past
// 1080, so the top becomes 480. A width of 5000 shrinks to 1920 with the left edge at 0. On a
// desktop starting at -1920, a left edge of -1900 is already inside and stays.
TEST(FitIntoDesktop, MovesAndShrinksTheRectangleIntoTheDesktop) {
  struct TCase {
    const char* Name;
    QRect Rect, Desktop, Expected;
  };
  const QRect desktop(0, 0, 1920, 1080);
  const TCase cases[] = {
      {"inside stays", QRect(10, 10, 800, 600), desktop, QRect(10, 10, 800, 600)},
      {"too wide", QRect(100, 10, 5000, 600), desktop, QRect(0, 10, 1920, 600)},
      {"too high", QRect(10, 100, 800, 3000), desktop, QRect(10, 0, 800, 1080)},
      {"past the right edge", QRect(1500, 10, 800, 600), desktop, QRect(1120, 10, 800, 600)},
      {"past the bottom edge", QRect(10, 900, 800, 600), desktop, QRect(10, 480, 800, 600)},
      {"left of the desktop", QRect(-300, -50, 800, 600), desktop, QRect(0, 0, 800, 600)},
      {"second monitor to the left", QRect(-1900, 10, 800, 600), QRect(-1920, 0, 3840, 1080),
       QRect(-1900, 10, 800, 600)},
  };
  for (const TCase& c : cases) {
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(FitIntoDesktop(c.Rect, c.Desktop), c.Expected);
  }
}

}  // namespace
}  // namespace cellora::app::test
