// A main window for the GUI tests of its commands, with typing into its active sheet.
#pragma once

#include <memory>

#include "app_test_support.h"
#include "controls/workbook_source.h"
#include "controls/worksheet_grid.h"
#include "main_form.h"
#include "model/worksheet.h"

namespace cellora::app::test {

class TMainFormTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    form_ = std::make_unique<TMainForm>();
  }
  void TearDown() override {
    form_.reset();
    TAppTest::TearDown();
  }
  TsWorksheet& Sheet() { return *form_->WorkbookSource->Worksheet(); }
  // Types into a cell of the active sheet as the grid's editor does (one undo step).
  void Type(uint32_t row, uint32_t col, const QString& text) {
    TsWorksheetGrid::TypeIntoCell(*form_->WorkbookSource, row, col, text);
  }

  std::unique_ptr<TMainForm> form_;
};

}  // namespace cellora::app::test
