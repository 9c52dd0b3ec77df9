#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "app_test_support.h"
#include "dialogs/ai/ask_local_settings_form.h"
#include "dialogs/ai/perplexity_settings_form.h"
#include "main_form.h"

namespace cellora::app::test {
namespace {

using AISettingsDialogs = TAppTest;

TEST_F(AISettingsDialogs, PerplexityFieldsReadBackWithTheirFallbacks) {
  struct TCase {
    const char* Name;
    QString MaxInputLen, Delay, Retries;
    int32_t ExpectedInputLen, ExpectedDelay, ExpectedRetries;
  };
  const TCase cases[] = {
      {"numbers", "4000", "250", "3", 4000, 250, 3},
      {"all cleared", "", "", "", 3000, 1200, 5},
      {"too large for 32 bits", "99999999999", "4294967296", "2147483648", 3000, 1200, 5},
      {"leading zeros", "007", "0", "01", 7, 0, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPerplexitySettingsForm form;
    form.LoadSettings(TPerplexitySettings{});
    form.edtMaxInputLen->setText(c.MaxInputLen);
    form.edtAPIDelay->setText(c.Delay);
    form.edtMaxRetries->setText(c.Retries);
    TPerplexitySettings read;
    form.ReadSettings(read);
    EXPECT_EQ(read.MaxInputLen, c.ExpectedInputLen);
    EXPECT_EQ(read.ApiDelayMs, c.ExpectedDelay);
    EXPECT_EQ(read.MaxRetries, c.ExpectedRetries);
  }
}

TEST_F(AISettingsDialogs, PerplexityStringsAreTakenAsTypedAndTheKeyIsMasked) {
  TPerplexitySettingsForm form;
  TPerplexitySettings settings;
  settings.ApiKey = "k";
  form.LoadSettings(settings);
  EXPECT_EQ(form.edtAPIKey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.edtMaxInputLen->text(), QStringLiteral("10000"));
  EXPECT_EQ(form.edtAPIDelay->text(), QStringLiteral("1200"));
  form.edtAPIURL->setText(QStringLiteral("   "));
  form.edtAPIModel->setText(QStringLiteral(" sonar "));
  form.edtAPIKey->setText(QString::fromUtf8(" pplx-ä "));
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted) << "the Perplexity dialog checks nothing";
  TPerplexitySettings read;
  form.ReadSettings(read);
  EXPECT_EQ(read.ApiUrl, "   ");
  EXPECT_EQ(read.ApiModel, " sonar ");
  EXPECT_EQ(read.ApiKey, " pplx-\xC3\xA4 ");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AISettingsDialogs, NumberFieldsAcceptDigitsOnly) {
  TPerplexitySettingsForm form;
  form.edtMaxRetries->setText(QString());
  form.edtMaxRetries->setFocus();
  for (const QChar ch : QStringLiteral("1a-2 3")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(form.edtMaxRetries, &press);
  }
  EXPECT_EQ(form.edtMaxRetries->text(), QStringLiteral("123"));
}

TEST_F(AISettingsDialogs, LocalFieldsReadBackWithTheirFallbacks) {
  TAskLocalSettingsForm form;
  form.LoadSettings(TAskLocalSettings{});
  EXPECT_EQ(form.edtMaxRetries->text(), QStringLiteral("5"));
  form.edtMaxInputLen->clear();
  form.edtMaxRetries->clear();
  TAskLocalSettings read;
  form.ReadSettings(read);
  EXPECT_EQ(read.MaxInputLen, 3000);
  EXPECT_EQ(read.MaxRetries, 1);
}

TEST_F(AISettingsDialogs, LocalDialogRefusesAnEmptyUrl) {
  struct TCase {
    const char* Name;
    QString Url;
    bool Accepted;
  };
  const TCase cases[] = {
      {"empty", "", false},
      {"three spaces", "   ", false},
      {"tab and newline", "\t\n", false},
      {"a URL", "http://localhost:11434/api/chat", true},
      {"a URL with blanks around", "  http://127.0.0.1:11434/api/chat ", true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    messages_.clear();
    TAskLocalSettingsForm form;
    form.LoadSettings(TAskLocalSettings{});
    form.edtAPIURL->setText(c.Url);
    form.btnOK->click();
    EXPECT_EQ(form.result(), c.Accepted ? QDialog::Accepted : 0);
    if (c.Accepted) {
      EXPECT_TRUE(messages_.empty());
    } else {
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].Text, QStringLiteral("API URL cannot be empty."));
    }
  }
}

// Answers the next modal dialog: `fill` edits it, then OK or Cancel is clicked.
template <class TForm, class F>
void AnswerModal(F fill, bool ok) {
  QTimer::singleShot(0, [fill, ok] {
    auto* form = qobject_cast<TForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    fill(*form);
    (ok ? form->btnOK : form->btnCancel)->click();
  });
}

TEST_F(AISettingsDialogs, ConfirmedLocalSettingsAreSavedAtOnce) {
  TMainForm form;
  form.ReadConfiguration();
  AnswerModal<TAskLocalSettingsForm>(
      [](TAskLocalSettingsForm& d) {
        d.edtAPIModel->setText(QStringLiteral("qwen"));
        d.edtMaxRetries->clear();
      },
      true);
  form.AcAskLocalSettings->trigger();
  EXPECT_EQ(form.AskLocalSettings.ApiModel, "qwen");
  EXPECT_EQ(form.AskLocalSettings.MaxRetries, 1);
  TConfigFile file;
  EXPECT_EQ(file.ReadString(kSectionAskLocal, "API_MODEL", {}), QStringLiteral("qwen"));
  EXPECT_EQ(file.ReadInteger(kSectionAskLocal, "MAX_RETRIES", 0), 1);
  EXPECT_FALSE(file.HasKey(kSectionPerplexity, "API_URL")) << "only the dialog's own section is written";
}

TEST_F(AISettingsDialogs, ConfirmedPerplexitySettingsKeepTheKeyOutOfTheFile) {
  TMainForm form;
  form.ReadConfiguration();
  AnswerModal<TPerplexitySettingsForm>(
      [](TPerplexitySettingsForm& d) {
        d.edtAPIKey->setText(QStringLiteral("pplx-123"));
        d.edtMaxRetries->clear();
      },
      true);
  form.AcPerplexitySettings->trigger();
  EXPECT_EQ(form.PerplexitySettings.ApiKey, "pplx-123");
  EXPECT_EQ(form.PerplexitySettings.MaxRetries, 5);
  EXPECT_EQ(store_->Secrets[PerplexityKeyName()], QStringLiteral("pplx-123"));
  TConfigFile file;
  EXPECT_FALSE(file.HasKey(kSectionPerplexity, "API_KEY"));
  EXPECT_EQ(file.ReadInteger(kSectionPerplexity, "MAX_RETRIES", 0), 5);
}

TEST_F(AISettingsDialogs, CancelChangesNothing) {
  TMainForm form;
  form.ReadConfiguration();
  const TAskLocalSettings before = form.AskLocalSettings;
  AnswerModal<TAskLocalSettingsForm>([](TAskLocalSettingsForm& d) { d.edtAPIModel->setText(QStringLiteral("x")); },
                                     false);
  form.AcAskLocalSettings->trigger();
  EXPECT_EQ(form.AskLocalSettings.ApiModel, before.ApiModel);
  EXPECT_FALSE(QFile::exists(configFile_));
}

}  // namespace
}  // namespace cellora::app::test
