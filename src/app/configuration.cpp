/*
 * Keeps the application's settings in an INI file through QSettings, always written as text:
 * decimal integers, "1"/"0" for booleans and strings as they are. The file lies in the standard
 * writable configuration folder unless an override names it. Secrets go to a replaceable
 * credential store, by default the system keychain through QtKeychain, driven synchronously; an
 * in-memory store can stand in. The AI service functions combine both, taking the API key from the
 * store first and from a plain copy in the file second. The window rectangle helper keeps a saved
 * rectangle on the desktop.
 */
#include "configuration.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <qt6keychain/keychain.h>

#include "ai/ai_configuration.h"

namespace cellora::app {

namespace {

// A function-local static, so it exists before any use; an empty name means no override.
QString& FileNameOverride() {
  static QString name;
  return name;
}

// Empty until CredentialStore() or SetCredentialStore() fills it.
std::unique_ptr<TCredentialStore>& StoreInstance() {
  static std::unique_ptr<TCredentialStore> store;
  return store;
}

QString Latin(const char* text) { return QString::fromLatin1(text); }

// QSettings turns an unquoted value with commas into a list; the file's strings are plain text.
QString ValueText(const QVariant& value) {
  // The list is joined back with ", ", so a value such as "a, b" reads as it stands in the file.
  if (value.userType() == QMetaType::QStringList) return value.toStringList().join(QStringLiteral(", "));
  return value.toString();
}

}  // namespace

// ---- Location -------------------------------------------------------------------------------

QString ConfigurationFileName() {
  if (!FileNameOverride().isEmpty()) return FileNameOverride();
  // Falls back to the program's folder when the platform gives no configuration folder.
  QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
  // The file name is the application name plus ".cfg".
  return QDir(folder).filePath(QCoreApplication::applicationName() + QStringLiteral(".cfg"));
}

void SetConfigurationFileName(const QString& fileName) { FileNameOverride() = fileName; }

// ---- TConfigFile ----------------------------------------------------------------------------

TConfigFile::TConfigFile(const QString& fileName) : settings_(fileName, QSettings::IniFormat) {}

// Unsaved changes are written when the object goes away; the result of Flush is not checked here.
TConfigFile::~TConfigFile() { Flush(); }

// Builds the QSettings key "section/key", so section "A" and key "B" become "A/B".
QString TConfigFile::Path(const char* section, const char* key) {
  return Latin(section) + QLatin1Char('/') + Latin(key);
}

bool TConfigFile::HasKey(const char* section, const char* key) const {
  return settings_.contains(Path(section, key));
}

// A missing key or text that is not a decimal integer gives def: " 42 " reads as 42, "4x" as def.
int TConfigFile::ReadInteger(const char* section, const char* key, int def) const {
  const QVariant value = settings_.value(Path(section, key));
  if (!value.isValid()) return def;
  bool ok = false;
  const int result = ValueText(value).trimmed().toInt(&ok, 10);
  return ok ? result : def;
}

// Only "1" and "0" are recognised after trimming; "true" or "yes" give def.
bool TConfigFile::ReadBool(const char* section, const char* key, bool def) const {
  const QVariant value = settings_.value(Path(section, key));
  if (!value.isValid()) return def;
  const QString text = ValueText(value).trimmed();
  if (text == QLatin1String("1")) return true;
  if (text == QLatin1String("0")) return false;
  return def;
}

// Strings are returned untrimmed; a missing key gives def.
QString TConfigFile::ReadString(const char* section, const char* key, const QString& def) const {
  const QVariant value = settings_.value(Path(section, key));
  return value.isValid() ? ValueText(value) : def;
}

void TConfigFile::WriteInteger(const char* section, const char* key, int value) {
  settings_.setValue(Path(section, key), QString::number(value));
}

void TConfigFile::WriteBool(const char* section, const char* key, bool value) {
  settings_.setValue(Path(section, key), value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TConfigFile::WriteString(const char* section, const char* key, const QString& value) {
  settings_.setValue(Path(section, key), value);
}

void TConfigFile::DeleteKey(const char* section, const char* key) {
  settings_.remove(Path(section, key));
}

// Removes every key of the section.
void TConfigFile::EraseSection(const char* section) { settings_.remove(Latin(section)); }

// Creates the folder, writes pending changes and reports whether QSettings ended with no error.
bool TConfigFile::Flush() {
  // QSettings does not create the folder of a new file itself on every platform.
  QDir().mkpath(QFileInfo(settings_.fileName()).absolutePath());
  settings_.sync();
  return settings_.status() == QSettings::NoError;
}

// ---- Credential stores ----------------------------------------------------------------------

namespace {

// Runs one keychain job to its end. The job reports asynchronously; the configuration is read
// and written synchronously, so wait in a local loop that does not take user input.
bool RunJob(QKeychain::Job& job, QString& error) {
  // The job lives on the caller's stack, so it must not delete itself.
  job.setAutoDelete(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  // Blocks until finished, while timers and other events still run; user input is held back.
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (job.error() == QKeychain::NoError) return true;
  // A missing entry leaves the error empty, so callers can tell an absent secret from a failed
  // store.
  error = job.error() == QKeychain::EntryNotFound ? QString() : job.errorString();
  return false;
}

}  // namespace

// A successful read also remembers the secret in known_, so writing the same value later needs no
// keychain job.
bool TKeychainStore::Read(const QString& name, QString& secret, QString& error) {
  QKeychain::ReadPasswordJob job(QCoreApplication::applicationName());
  job.setKey(name);
  if (!RunJob(job, error)) return false;
  secret = job.textData();
  known_[name] = secret;
  return true;
}

bool TKeychainStore::Write(const QString& name, const QString& secret, QString& error) {
  auto it = known_.find(name);
  // Writing a secret already known with this value is reported as success without a keychain job.
  if (it != known_.end() && it->second == secret) return true;
  QKeychain::WritePasswordJob job(QCoreApplication::applicationName());
  job.setKey(name);
  job.setTextData(secret);
  if (!RunJob(job, error)) return false;
  known_[name] = secret;
  return true;
}

bool TKeychainStore::Remove(const QString& name, QString& error) {
  QKeychain::DeletePasswordJob job(QCoreApplication::applicationName());
  job.setKey(name);
  // Deleting an entry that does not exist counts as success, since RunJob then leaves the error
  // empty.
  if (!RunJob(job, error) && !error.isEmpty()) return false;
  known_.erase(name);
  return true;
}

// Fail makes every call fail with an error message; a name that is not there returns false with an
// empty error, as the keychain store does.
bool TMemoryCredentialStore::Read(const QString& name, QString& secret, QString& error) {
  error.clear();
  if (Fail) {
    error = QStringLiteral("no credential store");
    return false;
  }
  auto it = Secrets.find(name);
  if (it == Secrets.end()) return false;
  secret = it->second;
  return true;
}

bool TMemoryCredentialStore::Write(const QString& name, const QString& secret, QString& error) {
  if (Fail) {
    error = QStringLiteral("no credential store");
    return false;
  }
  Secrets[name] = secret;
  return true;
}

bool TMemoryCredentialStore::Remove(const QString& name, QString& error) {
  if (Fail) {
    error = QStringLiteral("no credential store");
    return false;
  }
  Secrets.erase(name);
  return true;
}

// Creates the keychain store on first use unless one was set before.
TCredentialStore& CredentialStore() {
  if (!StoreInstance()) StoreInstance() = std::make_unique<TKeychainStore>();
  return *StoreInstance();
}

// Replaces the current store; passing null makes the next CredentialStore() call create a keychain
// store again.
void SetCredentialStore(std::unique_ptr<TCredentialStore> store) {
  StoreInstance() = std::move(store);
}

QString PerplexityKeyName() { return QStringLiteral("PerplexityAPI/API_KEY"); }

// ---- AI service sections --------------------------------------------------------------------

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

// keySettled is true when the key came from the store, or when there is no key anywhere and the
// store reported no error. A key read from the file's plain copy, or a store error, leaves it
// false.
TPerplexitySettings ReadPerplexitySettings(const TConfigFile& file, bool* keySettled) {
  const TPerplexitySettings def;
  TPerplexitySettings s;
  QString key, error;
  const bool fromStore = CredentialStore().Read(PerplexityKeyName(), key, error) && !key.isEmpty();
  if (!fromStore) key = file.ReadString(kSectionPerplexity, "API_KEY", QString());
  // For example, a store that fails with an error while the file holds a key gives that key and
  // keySettled false.
  if (keySettled != nullptr) *keySettled = fromStore || (key.isEmpty() && error.isEmpty());
  s.ApiKey = Utf8(key);
  s.ApiUrl = Utf8(file.ReadString(kSectionPerplexity, "API_URL", FromUtf8(def.ApiUrl)));
  s.ApiModel = Utf8(file.ReadString(kSectionPerplexity, "API_MODEL", FromUtf8(def.ApiModel)));
  s.MaxInputLen = file.ReadInteger(kSectionPerplexity, "MAX_INPUT_LEN", def.MaxInputLen);
  s.ApiDelayMs = file.ReadInteger(kSectionPerplexity, "API_DELAY_MS", def.ApiDelayMs);
  s.MaxRetries = file.ReadInteger(kSectionPerplexity, "MAX_RETRIES", def.MaxRetries);
  return s;
}

// Writes the service settings; with storeKey false the API key is left untouched both in the store
// and in the file. Returns false only when writing a non-empty key to the store failed.
bool WritePerplexitySettings(TConfigFile& file, const TPerplexitySettings& settings,
                             QString& error, bool storeKey) {
  bool stored = true;
  if (!storeKey) {
    // Unchanged: neither the store nor a plain copy is touched.
  } else if (settings.ApiKey.empty()) {
    // A cleared key must not come back from an older plain copy in the file.
    CredentialStore().Remove(PerplexityKeyName(), error);
    // Both copies are removed so an empty key stays empty on the next read.
    file.DeleteKey(kSectionPerplexity, "API_KEY");
  } else if (CredentialStore().Write(PerplexityKeyName(), FromUtf8(settings.ApiKey), error)) {
    // Once the store holds the key, the plain copy in the file is dropped.
    file.DeleteKey(kSectionPerplexity, "API_KEY");
  } else {
    // The key stays out of the file; a plain copy the user put there is left alone.
    stored = false;
  }
  // The other values are written whatever happened to the key.
  file.WriteString(kSectionPerplexity, "API_URL", FromUtf8(settings.ApiUrl));
  file.WriteString(kSectionPerplexity, "API_MODEL", FromUtf8(settings.ApiModel));
  file.WriteInteger(kSectionPerplexity, "MAX_INPUT_LEN", settings.MaxInputLen);
  file.WriteInteger(kSectionPerplexity, "API_DELAY_MS", settings.ApiDelayMs);
  file.WriteInteger(kSectionPerplexity, "MAX_RETRIES", settings.MaxRetries);
  return stored;
}

TAskLocalSettings ReadAskLocalSettings(const TConfigFile& file) {
  const TAskLocalSettings def;
  TAskLocalSettings s;
  s.ApiUrl = Utf8(file.ReadString(kSectionAskLocal, "API_URL", FromUtf8(def.ApiUrl)));
  s.ApiModel = Utf8(file.ReadString(kSectionAskLocal, "API_MODEL", FromUtf8(def.ApiModel)));
  s.MaxInputLen = file.ReadInteger(kSectionAskLocal, "MAX_INPUT_LEN", def.MaxInputLen);
  s.MaxRetries = file.ReadInteger(kSectionAskLocal, "MAX_RETRIES", def.MaxRetries);
  return s;
}

void WriteAskLocalSettings(TConfigFile& file, const TAskLocalSettings& settings) {
  file.WriteString(kSectionAskLocal, "API_URL", FromUtf8(settings.ApiUrl));
  file.WriteString(kSectionAskLocal, "API_MODEL", FromUtf8(settings.ApiModel));
  file.WriteInteger(kSectionAskLocal, "MAX_INPUT_LEN", settings.MaxInputLen);
  file.WriteInteger(kSectionAskLocal, "MAX_RETRIES", settings.MaxRetries);
}

TAIRequestSettings ReadAIRequestSettings(const TConfigFile& file) {
  TAIRequestSettings s;
  s.PerplexityParallel = file.ReadInteger(kSectionAIRequests, kConfigKeyPerplexityParallel, s.PerplexityParallel);
  s.AskLocalParallel = file.ReadInteger(kSectionAIRequests, kConfigKeyAskLocalParallel, s.AskLocalParallel);
  s.AskRemoteParallel = file.ReadInteger(kSectionAIRequests, kConfigKeyAskRemoteParallel, s.AskRemoteParallel);
  s.RecalcQuestionThreshold =
      file.ReadInteger(kSectionAIRequests, kConfigKeyRecalcQuestionThreshold, s.RecalcQuestionThreshold);
  // The values read from the file are passed through ClampAIRequestSettings before they are
  // returned.
  return ClampAIRequestSettings(s);
}

void WriteAIRequestSettings(TConfigFile& file, const TAIRequestSettings& settings) {
  file.WriteInteger(kSectionAIRequests, kConfigKeyPerplexityParallel, settings.PerplexityParallel);
  file.WriteInteger(kSectionAIRequests, kConfigKeyAskLocalParallel, settings.AskLocalParallel);
  file.WriteInteger(kSectionAIRequests, kConfigKeyAskRemoteParallel, settings.AskRemoteParallel);
  file.WriteInteger(kSectionAIRequests, kConfigKeyRecalcQuestionThreshold, settings.RecalcQuestionThreshold);
}

// ---- Window rectangle -----------------------------------------------------------------------

QRect FitIntoDesktop(QRect rect, const QRect& desktop) {
  // First shrinks the rectangle to the desktop's size, then moves it inside. For a 1920×1080
  // desktop at 0,0 and a 400×300 rectangle at left 1800, left becomes 1920 - 400 = 1520.
  int left = rect.left(), top = rect.top(), width = rect.width(), height = rect.height();
  const int right = desktop.left() + desktop.width();
  const int bottom = desktop.top() + desktop.height();
  if (desktop.width() < width) width = desktop.width();
  if (desktop.height() < height) height = desktop.height();
  if (left + width > right) left = right - width;
  // The left and top checks come after the right and bottom ones, and the size is at most the
  // desktop's, so the top-left corner always ends on the desktop.
  if (left < desktop.left()) left = desktop.left();
  if (top + height > bottom) top = bottom - height;
  if (top < desktop.top()) top = desktop.top();
  return QRect(left, top, width, height);
}

}  // namespace cellora::app
