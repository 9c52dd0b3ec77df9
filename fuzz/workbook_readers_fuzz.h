// Shared body of the reader fuzz targets: any input must either read or fail with the program's
// own exception; what reads is calculated and written back to the same format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exceptions.h"
#include "formats/workbook_io.h"
#include "formats/zip/streams.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"

namespace cellora::fuzz {

inline int ReadCalculateWrite(const uint8_t* data, size_t size, TsSpreadsheetFormat format) {
  static const bool installed = [] {
    InstallFormulaEngine();
    return true;
  }();
  (void)installed;
  TsWorkbook book;
  book.Options.Include(boReadFormulas);
  TMemoryStream input(std::string(reinterpret_cast<const char*>(data), size));
  try {
    ReadFromStream(book, input, format);
  } catch (const ETabulo&) {
    return 0;  // a clear error is a good answer to a broken file
  }
  try {
    book.CalcFormulas();
    TMemoryStream output;
    WriteToStream(book, output, format);
  } catch (const ETabulo&) {
    // Limits of the format (a text too long for a cell, ...) are reported this way.
  }
  return 0;
}

}  // namespace cellora::fuzz
