// The API key against a real Secret Service: the test starts a private session bus with its own
// keyring daemon and runs the session half of this test binary inside it.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "app_test_support.h"
#include "main_form.h"

namespace cellora::app::test {
namespace {

constexpr const char* kSessionVariable = "CELLORA_KEYRING_SESSION";
const char* const kKey = "pplx-secret-service-test-key";

class SecretServiceSession : public TAppTest {
 protected:
  void SetUp() override {
    if (qEnvironmentVariable(kSessionVariable) != QStringLiteral("1"))
      GTEST_SKIP() << "runs inside the keyring session started by SecretService.*";
    TAppTest::SetUp();
    SetCredentialStore(std::make_unique<TKeychainStore>());
  }
  QString FileText() const {
    QFile file(configFile_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
  }
};

TEST_F(SecretServiceSession, TheKeySurvivesARestartAndNeverReachesTheFile) {
  {
    TMainForm form;
    form.ReadConfiguration();
    form.PerplexitySettings.ApiKey = kKey;
    ASSERT_TRUE(form.close());
  }
  EXPECT_FALSE(FileText().isEmpty());
  EXPECT_FALSE(FileText().contains(QString::fromUtf8(kKey)));
  SetCredentialStore(std::make_unique<TKeychainStore>());  // a new program run
  TMainForm form;
  form.ReadConfiguration();
  EXPECT_EQ(form.PerplexitySettings.ApiKey, kKey);
  EXPECT_TRUE(messages_.empty());
}

TEST(SecretService, KeyIsKeptInTheRealStore) {
  const QString bus = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
  const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
  if (bus.isEmpty() || daemon.isEmpty())
    GTEST_SKIP() << "dbus-run-session or gnome-keyring-daemon is not installed";
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("HOME"), home.path());
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
  env.insert(QString::fromLatin1(kSessionVariable), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // The keyring is created and unlocked with a password given on standard input, so nothing
  // prompts; then this binary runs the session half.
  const QString script = QStringLiteral(
      "printf cellora-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null && "
      "exec \"$0\" --gtest_filter='SecretServiceSession.*'");
  QProcess process;
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(bus, {QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                      QCoreApplication::applicationFilePath()});
  ASSERT_TRUE(process.waitForFinished(120000)) << "the keyring session did not finish";
  const QString output = QString::fromUtf8(process.readAll());
  EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

}  // namespace
}  // namespace cellora::app::test
