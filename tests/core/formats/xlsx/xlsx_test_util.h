// Helpers of the XLSX tests: packages assembled from part texts, and workbooks read from them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "formats/workbook_io.h"
#include "formats/zip/streams.h"
#include "formats/zip/zipper.h"
#include "formula/formula_engine.h"
#include "model/workbook.h"

namespace cellora::testing {

using TParts = std::vector<std::pair<std::string, std::string>>;

// Builds a ZIP archive in memory holding one entry per (name, text) pair, in list order. The
// source streams live on the heap and stay in the vector for the whole call, so each stream passed
// to AddFileEntry by reference keeps its address while the vector grows and still exists when
// SaveToStream runs.
inline std::string MakePackage(const TParts& parts) {
  std::vector<std::unique_ptr<TMemoryStream>> sources;
  TZipper zipper;
  for (const auto& [name, text] : parts) {
    sources.push_back(std::make_unique<TMemoryStream>(text));
    zipper.AddFileEntry(*sources.back(), name);
  }
  TMemoryStream out;
  zipper.SaveToStream(out);
  return out.TakeString();
}

// SpreadsheetML main namespace, used as the default namespace of the workbook, worksheet, styles
// and shared-strings roots built below.
inline const char* kMainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// A workbook part naming the sheets "Sheet1".."SheetN" with targets worksheets/sheetN.xml.
inline TParts MinimalPackage(const std::vector<std::string>& sheetXml, std::string workbookExtra = {},
                             std::string styles = {}, std::string sst = {}) {
  // workbookExtra is placed inside the workbook element, before <sheets>, so it must be markup
  // that may stand there.
  std::string wb = std::string("<workbook xmlns=\"") + kMainNs +
                   "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                   workbookExtra + "<sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  TParts parts;
  for (size_t i = 0; i < sheetXml.size(); ++i) {
    std::string n = std::to_string(i + 1);
    // For i = 1, n is "2": the sheet is named Sheet2 with sheetId 2 and r:id rId2, matching the
    // relationship written on the next line.
    wb += "<sheet name=\"Sheet" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet" + n + ".xml\"/>";
    // An empty entry still gets its workbook entry and relationship but no worksheet part, so that
    // relationship points at a member the package lacks.
    if (!sheetXml[i].empty())
      parts.push_back({"xl/worksheets/sheet" + n + ".xml",
                       std::string("<worksheet xmlns=\"") + kMainNs +
                           "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
                           sheetXml[i] + "</worksheet>"});
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  parts.push_back({"xl/workbook.xml", wb});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels});
  // Styles and shared strings become parts only when given, and no relationship to either of them
  // is written.
  if (!styles.empty())
    parts.push_back({"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + styles + "</styleSheet>"});
  if (!sst.empty())
    parts.push_back({"xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kMainNs + "\">" + sst + "</sst>"});
  return parts;
}

// Reads bytes as an OOXML package into book, with the formula engine installed and formula reading
// switched on in the book's options before the read starts.
inline void ReadPackage(TsWorkbook& book, const std::string& bytes) {
  InstallFormulaEngine();
  book.Options.Include(boReadFormulas);
  TMemoryStream stream(bytes);
  ReadFromStream(book, stream, sfOOXML);
}

inline std::string WritePackage(TsWorkbook& book) {
  TMemoryStream stream;
  WriteToStream(book, stream, sfOOXML);
  return stream.TakeString();
}

// True when any log line contains text as a substring; false for an empty log.
inline bool LogContains(const TsWorkbook& book, const std::string& text) {
  for (const std::string& line : book.Log)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace cellora::testing
