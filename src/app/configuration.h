// The per-user configuration file (INI text) and the credential store that keeps the
// Perplexity API key out of it.
#pragma once

#include <QRect>
#include <QSettings>
#include <QString>
#include <map>
#include <memory>

#include "ai/ai_settings.h"

namespace cellora::app {

// Section names of the configuration file.
inline constexpr const char* kSectionMainForm = "MainForm";
inline constexpr const char* kSectionInspector = "Inspector";
inline constexpr const char* kSectionSettings = "Settings";
inline constexpr const char* kSectionPerplexity = "PerplexityAPI";
inline constexpr const char* kSectionAskLocal = "AskLocalAPI";
inline constexpr const char* kSectionRecentFiles = "RecentFiles";
inline constexpr const char* kSectionAIRequests = "AIRequests";

// <per-user configuration folder>/<application name>.cfg; the configuration folder is the
// per-user one of the application (named after the application name), or the program's own
// folder when the platform has none.
QString ConfigurationFileName();
// Tests point the configuration at a file of their own; an empty name restores the default.
void SetConfigurationFileName(const QString& fileName);

// The configuration file: loaded whole on creation, read and written in memory, written back
// whole when the object is released (sections it did not touch are kept as they are).
class TConfigFile {
 public:
  explicit TConfigFile(const QString& fileName = ConfigurationFileName());
  ~TConfigFile();
  TConfigFile(const TConfigFile&) = delete;
  TConfigFile& operator=(const TConfigFile&) = delete;

  bool HasKey(const char* section, const char* key) const;
  // A missing key, or a value that is not a decimal integer, gives `def`.
  int ReadInteger(const char* section, const char* key, int def) const;
  // 1 is true and 0 false; a missing or other value gives `def`.
  bool ReadBool(const char* section, const char* key, bool def) const;
  QString ReadString(const char* section, const char* key, const QString& def) const;

  void WriteInteger(const char* section, const char* key, int value);
  void WriteBool(const char* section, const char* key, bool value);
  void WriteString(const char* section, const char* key, const QString& value);
  void DeleteKey(const char* section, const char* key);
  void EraseSection(const char* section);

  // Writes the file now (also done on release); false when it could not be written.
  bool Flush();

 private:
  static QString Path(const char* section, const char* key);
  QSettings settings_;
};

// The per-user credential store (secrets filed under a name).
class TCredentialStore {
 public:
  virtual ~TCredentialStore() = default;
  // False with an empty `error` when nothing is filed under the name.
  virtual bool Read(const QString& name, QString& secret, QString& error) = 0;
  virtual bool Write(const QString& name, const QString& secret, QString& error) = 0;
  // Removing a secret that is not there succeeds.
  virtual bool Remove(const QString& name, QString& error) = 0;
};

// The platform's credential store (secret service, keychain, credential manager).
class TKeychainStore : public TCredentialStore {
 public:
  bool Read(const QString& name, QString& secret, QString& error) override;
  bool Write(const QString& name, const QString& secret, QString& error) override;
  bool Remove(const QString& name, QString& error) override;

 private:
  // What the store is known to hold, so that closing the program does not rewrite an unchanged
  // key each time.
  std::map<QString, QString> known_;
};

// A store in memory, for tests and for platforms without a credential store.
class TMemoryCredentialStore : public TCredentialStore {
 public:
  bool Read(const QString& name, QString& secret, QString& error) override;
  bool Write(const QString& name, const QString& secret, QString& error) override;
  bool Remove(const QString& name, QString& error) override;
  std::map<QString, QString> Secrets;
  bool Fail = false;  // every operation fails, as with an unavailable store
};

// The process-wide store (the platform's by default); tests install their own.
TCredentialStore& CredentialStore();
void SetCredentialStore(std::unique_ptr<TCredentialStore> store);

// The name under which the Perplexity API key is filed.
QString PerplexityKeyName();

// The "PerplexityAPI" keys; the API key comes from the credential store, else from a plain
// "API_KEY" value of an older file.
// `keySettled`, when given, tells whether the key read needs no writing back: it came from the
// credential store, or there is none anywhere.
TPerplexitySettings ReadPerplexitySettings(const TConfigFile& file, bool* keySettled = nullptr);
// Writes the "PerplexityAPI" keys and files the API key in the credential store (an empty key is
// removed from both). The file never receives the key; a plain copy found there is removed once
// the store holds the key. Returns false with `error` when the store refused the key.
// `storeKey` false leaves the key where it is (it did not change).
bool WritePerplexitySettings(TConfigFile& file, const TPerplexitySettings& settings,
                             QString& error, bool storeKey = true);

TAskLocalSettings ReadAskLocalSettings(const TConfigFile& file);
void WriteAskLocalSettings(TConfigFile& file, const TAskLocalSettings& settings);
// Parallel requests per service and the question's threshold, within their ranges.
TAIRequestSettings ReadAIRequestSettings(const TConfigFile& file);
void WriteAIRequestSettings(TConfigFile& file, const TAIRequestSettings& settings);

// Moves and shrinks a window rectangle into the desktop rectangle: first the size, then the
// right and left edges, then the bottom and top edges.
QRect FitIntoDesktop(QRect rect, const QRect& desktop);

}  // namespace cellora::app
