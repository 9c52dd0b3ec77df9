// Shared set-up of the GUI tests: a private configuration file, an in-memory credential store,
// recorded message boxes and the formula engine.
#pragma once

#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

#include "configuration.h"
#include "formula/formula_engine.h"
#include "message_box.h"

namespace cellora::app::test {

struct TRecordedMessage {
  TMessageKind Kind;
  QString Text;
};

class TAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    InstallFormulaEngine();
    configFile_ = dir_.filePath(QStringLiteral("Quorvant Cellora/Quorvant Cellora.cfg"));
    SetConfigurationFileName(configFile_);
    auto store = std::make_unique<TMemoryCredentialStore>();
    store_ = store.get();
    SetCredentialStore(std::move(store));
    SetMessageSink([this](TMessageKind kind, const QString& text) { messages_.push_back({kind, text}); });
  }

  void TearDown() override {
    SetMessageSink({});
    SetConfigurationFileName({});
    SetCredentialStore(nullptr);
  }

  // Runs the event loop until `done` holds or five seconds have passed.
  template <class F>
  static bool WaitFor(F done) {
    for (int i = 0; i < 500 && !done(); ++i) {
      QEventLoop loop;
      QTimer::singleShot(10, &loop, &QEventLoop::quit);
      loop.exec();
    }
    return done();
  }

  QTemporaryDir dir_;
  QString configFile_;
  TMemoryCredentialStore* store_ = nullptr;
  std::vector<TRecordedMessage> messages_;
};

}  // namespace cellora::app::test
