#include <QApplication>
#include <gtest/gtest.h>

#include "main_form.h"

int main(int argc, char** argv) {
  // GUI tests run offscreen unless told otherwise (test discovery starts us without ctest's env).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

TEST(MainForm, OpensWithTitleAndClosesCleanly) {
  cellora::app::TMainForm form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Quorvant Cellora"));
  EXPECT_TRUE(form.close());
}
