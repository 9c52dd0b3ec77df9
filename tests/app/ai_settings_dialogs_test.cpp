/*
 * Drives the Perplexity, local-ask and AI-request settings dialogs, both directly and through the
 * main window's actions. The direct tests load defaults, edit fields and check what ReadSettings
 * returns, including the fallbacks for cleared or overflowing numbers and the clamping of values
 * to ranges. The window tests call AnswerModal before triggering an action, because the action
 * runs the dialog modally and does not return until the dialog closes. They then check the
 * window's in-memory settings, the configuration file and the credential store, using the private
 * file and message recorder that TAppTest sets up.
 */
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "ai/ai_request_queue.h"
#include "ai_functions_hook.h"
#include "app_test_support.h"
#include "commands/ai_recalc_question.h"
#include "dialogs/ai/ai_request_settings_form.h"
#include "dialogs/ai/ask_local_settings_form.h"
#include "dialogs/ai/perplexity_settings_form.h"
#include "main_form.h"

namespace cellora::app::test {
namespace {

using AISettingsDialogs = TAppTest;

// Cleared fields and values that do not fit 32 bits fall back to 3000 and 5 on read, not to the
// 10000 that LoadSettings shows; 2147483648 is one past the largest int32_t.
TEST_F(AISettingsDialogs, PerplexityFieldsReadBackWithTheirFallbacks) {
  struct TCase {
    const char* Name;
    QString MaxInputLen, Retries;
    int32_t ExpectedInputLen, ExpectedRetries;
  };
  const TCase cases[] = {
      {"numbers", "4000", "3", 4000, 3},
      {"all cleared", "", "", 3000, 5},
      {"too large for 32 bits", "99999999999", "2147483648", 3000, 5},
      {"leading zeros", "007", "01", 7, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // A fresh form for each case, so no edited text carries over from the previous case.
    TPerplexitySettingsForm form;
    form.LoadSettings(TPerplexitySettings{});
    form.edtMaxInputLen->setText(c.MaxInputLen);
    form.edtMaxRetries->setText(c.Retries);
    TPerplexitySettings read;
    // Set to a non-default value beforehand, so the check below shows that ReadSettings leaves
    // fields that have no editor alone.
    read.ApiDelayMs = 250;
    form.ReadSettings(read);
    EXPECT_EQ(read.MaxInputLen, c.ExpectedInputLen);
    EXPECT_EQ(read.MaxRetries, c.ExpectedRetries);
    EXPECT_EQ(read.ApiDelayMs, 250) << "no field edits the delay: the configured value stays";
  }
}

// Text fields are stored exactly as typed, with no trimming, and accept() runs no check, so even a
// URL made only of blanks goes through.
TEST_F(AISettingsDialogs, PerplexityStringsAreTakenAsTypedAndTheKeyIsMasked) {
  TPerplexitySettingsForm form;
  TPerplexitySettings settings;
  settings.ApiKey = "k";
  form.LoadSettings(settings);
  EXPECT_EQ(form.edtAPIKey->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.edtMaxInputLen->text(), QStringLiteral("10000"));
  // The form has no delay editor, which matches ApiDelayMs surviving ReadSettings in the test
  // above.
  EXPECT_EQ(form.findChild<QLineEdit*>(QStringLiteral("edtAPIDelay")), nullptr);
  form.edtAPIURL->setText(QStringLiteral("   "));
  form.edtAPIModel->setText(QStringLiteral(" sonar "));
  form.edtAPIKey->setText(QString::fromUtf8(" pplx-ä "));
  form.accept();
  EXPECT_EQ(form.result(), QDialog::Accepted) << "the Perplexity dialog checks nothing";
  TPerplexitySettings read;
  form.ReadSettings(read);
  EXPECT_EQ(read.ApiUrl, "   ");
  EXPECT_EQ(read.ApiModel, " sonar ");
  // The typed non-ASCII character comes back as its UTF-8 bytes, with the surrounding blanks kept.
  EXPECT_EQ(read.ApiKey, " pplx-\xC3\xA4 ");
  EXPECT_TRUE(messages_.empty());
}

TEST_F(AISettingsDialogs, NumberFieldsAcceptDigitsOnly) {
  TPerplexitySettingsForm form;
  form.edtMaxRetries->setText(QString());
  form.edtMaxRetries->setFocus();
  // Each character is sent as its own key press with key code 0, so only the event text carries
  // the character; the field drops the letter, the minus and the space.
  for (const QChar ch : QStringLiteral("1a-2 3")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(form.edtMaxRetries, &press);
  }
  EXPECT_EQ(form.edtMaxRetries->text(), QStringLiteral("123"));
}

// The local form reads a cleared input length back as 3000, like the Perplexity form, but reads
// cleared retries back as 1 even though it shows 5 after loading defaults.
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

// Text that holds only blanks is refused like empty text, while blanks around a real URL are
// accepted.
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
    // The fixture's sink keeps every earlier message, so it is cleared for each case to count only
    // this case's box.
    messages_.clear();
    TAskLocalSettingsForm form;
    form.LoadSettings(TAskLocalSettings{});
    form.edtAPIURL->setText(c.Url);
    // Clicking OK goes through the dialog's own check, unlike the direct accept() call in the
    // Perplexity test.
    form.btnOK->click();
    // A refused dialog stays open, so its result keeps the initial 0, which is QDialog::Rejected.
    EXPECT_EQ(form.result(), c.Accepted ? QDialog::Accepted : 0);
    if (c.Accepted) {
      EXPECT_TRUE(messages_.empty());
    } else {
      // ASSERT stops the case before messages_[0] is read when no message was recorded.
      ASSERT_EQ(messages_.size(), 1u);
      EXPECT_EQ(messages_[0].Text, QStringLiteral("API URL cannot be empty."));
    }
  }
}

// Answers the next modal dialog: `fill` edits it, then OK or Cancel is clicked.
template <class TForm, class F>
void AnswerModal(F fill, bool ok) {
  // A zero-delay timer runs only once control returns to an event loop, which here is the modal
  // dialog's own loop. At that point the dialog is the active modal widget, and clicking a button
  // closes it, which lets trigger() return.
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
  // trigger() blocks until the queued AnswerModal callback closes the dialog, so the checks below
  // see the saved result.
  form.AcAskLocalSettings->trigger();
  EXPECT_EQ(form.AskLocalSettings.ApiModel, "qwen");
  // The cleared retries field falls back to 1, and that value is what is written to the file.
  EXPECT_EQ(form.AskLocalSettings.MaxRetries, 1);
  TConfigFile file;
  EXPECT_EQ(file.ReadString(kSectionAskLocal, "API_MODEL", {}), QStringLiteral("qwen"));
  EXPECT_EQ(file.ReadInteger(kSectionAskLocal, "MAX_RETRIES", 0), 1);
  // Saving the local dialog leaves the Perplexity section unwritten.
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
  // The key is written under PerplexityKeyName() in the in-memory credential store that the
  // fixture installs, and no API_KEY entry goes to the file.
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
  // ReadConfiguration alone leaves no file, so a file here would mean that Cancel wrote something.
  EXPECT_FALSE(QFile::exists(configFile_));
}

// The three parallel limits are kept between 1 and 64, and zero becomes 1. The threshold's lowest
// value is 1, but 99999 stays as typed. Cleared fields fall back to 4, 1, 2 and 20.
TEST_F(AISettingsDialogs, RequestSettingsReadBackWithinTheirRanges) {
  struct TCase {
    const char* Name;
    QString Perplexity, Local, Remote, Threshold;
    TAIRequestSettings Expected;
  };
  const TCase cases[] = {
      {"numbers", "6", "2", "3", "50", {6, 2, 3, 50}},
      {"all cleared", "", "", "", "", {4, 1, 2, 20}},
      {"zeros", "0", "0", "0", "0", {1, 1, 1, 1}},
      {"too many", "500", "65", "64", "99999", {64, 64, 64, 99999}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TAIRequestSettingsForm form;
    form.LoadSettings(TAIRequestSettings{});
    EXPECT_EQ(form.edtPerplexityParallel->text(), QStringLiteral("4"));
    EXPECT_EQ(form.edtAskLocalParallel->text(), QStringLiteral("1"));
    EXPECT_EQ(form.edtAskRemoteParallel->text(), QStringLiteral("2"));
    EXPECT_EQ(form.edtRecalcQuestionThreshold->text(), QStringLiteral("20"));
    form.edtPerplexityParallel->setText(c.Perplexity);
    form.edtAskLocalParallel->setText(c.Local);
    form.edtAskRemoteParallel->setText(c.Remote);
    form.edtRecalcQuestionThreshold->setText(c.Threshold);
    TAIRequestSettings read;
    form.ReadSettings(read);
    EXPECT_EQ(read.PerplexityParallel, c.Expected.PerplexityParallel);
    EXPECT_EQ(read.AskLocalParallel, c.Expected.AskLocalParallel);
    EXPECT_EQ(read.AskRemoteParallel, c.Expected.AskRemoteParallel);
    EXPECT_EQ(read.RecalcQuestionThreshold, c.Expected.RecalcQuestionThreshold);
  }
}

// Confirmed, the settings are saved at once and the running window's queue and question use them.
TEST_F(AISettingsDialogs, ConfirmedRequestSettingsAreSavedAndTakeEffect) {
  TMainForm form;
  form.ReadConfiguration();
  // Registration must succeed before the window's queue can be looked up. The starting limits
  // match the defaults that were read.
  ASSERT_TRUE(RegisterAIFunctions(form));
  TAIRequestQueue* queue = AIRequestQueueOf(form);
  ASSERT_NE(queue, nullptr);
  EXPECT_EQ(queue->ParallelLimit(aisPerplexity), 4);
  EXPECT_EQ(queue->ParallelLimit(aisAskLocal), 1);
  EXPECT_EQ(queue->ParallelLimit(aisAskRemote), 2);
  // The threshold is read through a free function rather than from the window, so it is shared
  // beyond this form.
  EXPECT_EQ(AIRecalcQuestionThreshold(), 20);
  AnswerModal<TAIRequestSettingsForm>(
      [](TAIRequestSettingsForm& d) {
        d.edtPerplexityParallel->setText(QStringLiteral("6"));
        d.edtAskLocalParallel->setText(QStringLiteral("2"));
        d.edtAskRemoteParallel->setText(QStringLiteral("3"));
        d.edtRecalcQuestionThreshold->setText(QStringLiteral("7"));
      },
      true);
  form.AcAIRequestSettings->trigger();
  // The running queue reports the new limits right after the dialog closes, without the window
  // being rebuilt.
  EXPECT_EQ(queue->ParallelLimit(aisPerplexity), 6);
  EXPECT_EQ(queue->ParallelLimit(aisAskLocal), 2);
  EXPECT_EQ(queue->ParallelLimit(aisAskRemote), 3);
  EXPECT_EQ(AIRecalcQuestionThreshold(), 7);
  {
    TConfigFile file;
    EXPECT_EQ(file.ReadInteger(kSectionAIRequests, "PERPLEXITY_PARALLEL", 0), 6);
    EXPECT_EQ(file.ReadInteger(kSectionAIRequests, "ASK_LOCAL_PARALLEL", 0), 2);
    EXPECT_EQ(file.ReadInteger(kSectionAIRequests, "ASK_REMOTE_PARALLEL", 0), 3);
    EXPECT_EQ(file.ReadInteger(kSectionAIRequests, "RECALC_QUESTION_THRESHOLD", 0), 7);
    EXPECT_FALSE(file.HasKey(kSectionPerplexity, "API_URL")) << "only the dialog's own section is written";
  }
  // A new window reads them back.
  TMainForm again;
  // A second window reads the values back from the file that the first window wrote.
  again.ReadConfiguration();
  EXPECT_EQ(again.AIRequestSettings.PerplexityParallel, 6);
  EXPECT_EQ(again.AIRequestSettings.RecalcQuestionThreshold, 7);
  // The threshold is not tied to a window, so it is reset to its default of 20 for the tests that
  // follow.
  SetAIRecalcQuestionThreshold(20);
}

}  // namespace
}  // namespace cellora::app::test
