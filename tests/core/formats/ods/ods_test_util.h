// Helpers of the OpenDocument tests: packages made from XML texts, reading and writing through
// the registry, members of a written package, and LibreOffice as a peer.
#pragma once

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../formats_test_util.h"
#include "formats/workbook_io.h"
#include "formats/zip/unzipper.h"
#include "formats/zip/zipper.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora::testing {

inline const char* kOdsContentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<office:document-content "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" "
    "xmlns:number=\"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
    "xmlns:of=\"urn:oasis:names:tc:opendocument:xmlns:of:1.2\" "
    "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
    "office:version=\"1.2\">";

// A package holding only the mimetype and content.xml made of the automatic styles and the
// body given.
inline std::string MakeOdsPackage(const std::string& autoStyles, const std::string& spreadsheet) {
  std::string content = std::string(kOdsContentHead) + "<office:automatic-styles>" + autoStyles +
                        "</office:automatic-styles><office:body><office:spreadsheet>" +
                        spreadsheet + "</office:spreadsheet></office:body></office:document-content>";
  TMemoryStream mime(std::string("application/vnd.oasis.opendocument.spreadsheet"));
  TMemoryStream body(content);
  TZipper zipper;
  zipper.AddFileEntry(mime, "mimetype").CompressionLevel = clNone;
  zipper.AddFileEntry(body, "content.xml");
  TMemoryStream out;
  zipper.SaveToStream(out);
  return out.TakeString();
}

inline void ReadOdsBytes(TsWorkbook& book, const std::string& bytes) {
  TMemoryStream stream(bytes);
  ReadFromStream(book, stream, sfOpenDocument);
}

inline std::string WriteOdsBytes(TsWorkbook& book) {
  TMemoryStream stream;
  WriteToStream(book, stream, sfOpenDocument);
  return stream.TakeString();
}

inline std::string OdsMember(const std::string& package, const std::string& name) {
  TMemoryStream pkg(package);
  TMemoryStream target;
  if (!UnzipToStream(pkg, name, target)) return {};
  return target.TakeString();
}

inline bool HasSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// Converts `input` with LibreOffice into `folder` (filter like "csv", "ods", "xlsx"), with a
// private profile so that runs never share state. Returns the exit code.
inline int SofficeConvert(const std::string& input, const std::string& filter,
                          const std::filesystem::path& folder) {
  std::string profile = (folder / "lo-profile").string();
  std::string cmd = "cd '" + folder.string() + "' && timeout 180 soffice --headless --norestore " +
                    "-env:UserInstallation=file://" + profile + " --convert-to '" + filter +
                    "' --outdir '" + folder.string() + "' '" + input + "' >/dev/null 2>&1";
  return std::system(cmd.c_str());
}

}  // namespace cellora::testing
