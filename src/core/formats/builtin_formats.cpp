/*
 * Fills the format registry with every built-in spreadsheet format, pairing each with a reader
 * class, a writer class or both, plus a display name, a short name and file extensions. CSV,
 * OpenDocument and XLSX get their real classes. The other formats get the classes defined here,
 * whose every read or write throws ETabuloNotSupportedYet naming the format. Each reader carries a
 * probe that compares a signature against the stream's first bytes and leaves the stream's
 * position where it was. The two formats registered under sfUser keep the ids the registry returns
 * in sfidSYLK and sfidOOXML_Crypto.
 */
#include "formats/builtin_formats.h"

#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/csv/csv_reader.h"
#include "formats/csv/csv_writer.h"
#include "formats/ods/ods_reader.h"
#include "formats/ods/ods_writer.h"
#include "formats/xlsx/xlsx_reader.h"
#include "formats/xlsx/xlsx_writer.h"

namespace cellora {

namespace {

// IsZipStream and IsCompoundDocument require the stream to begin with exactly these bytes.
constexpr std::string_view kZipSignature{"PK\x03\x04", 4};
constexpr std::string_view kCompoundSignature{"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8};

// Stand-ins for the registered formats whose reader or writer is not provided: opening or
// saving such a file names the format instead of failing obscurely (or, worse, reading a binary
// file as delimited text).
class TsNotSupportedReader : public TsBasicSpreadReader {
 public:
  // Keeps the formatName pointer itself, not a copy, so it must outlive the reader; every caller
  // in this file passes a string literal.
  TsNotSupportedReader(TsWorkbook& workbook, const char* formatName)
      : TsBasicSpreadReader(workbook), formatName_(formatName) {}
  // Every entry point throws before touching the workbook or the stream.
  void ReadFromFile(const std::string&, const std::string&, TsStreamOptions) override { Fail(); }
  void ReadFromStream(TStream&, const std::string&, TsStreamOptions) override { Fail(); }
  void ReadFromStringList(const std::vector<std::string>&, TsStreamOptions) override { Fail(); }

 private:
  // The message carries the display name given at registration, e.g. "Excel 5" for the BIFF5
  // entry.
  [[noreturn]] void Fail() const {
    throw ETabuloNotSupportedYet(fmt::sprintf(msg::kFormatNotSupportedYet, formatName_));
  }
  const char* formatName_;
};

// Mirrors the reader: the name pointer is kept as given, and each write entry point throws.
class TsNotSupportedWriter : public TsBasicSpreadWriter {
 public:
  TsNotSupportedWriter(TsWorkbook& workbook, const char* formatName)
      : TsBasicSpreadWriter(workbook), formatName_(formatName) {}
  void WriteToFile(const std::string&, bool, TsStreamOptions) override { Fail(); }
  void WriteToStream(TStream&, TsStreamOptions) override { Fail(); }
  void WriteToStringList(std::vector<std::string>&, TsStreamOptions) override { Fail(); }

 private:
  [[noreturn]] void Fail() const {
    throw ETabuloNotSupportedYet(fmt::sprintf(msg::kFormatNotSupportedYet, formatName_));
  }
  const char* formatName_;
};

// The factory lambda captures the name pointer by value, and the probe is moved into the entry, so
// a file the probe matches is tied to this format and opening it then reports the format by name.
TsSpreadReaderClass NotSupportedReader(const char* className, const char* formatName,
                                       std::function<bool(TStream&)> probe) {
  return {className,
          [formatName](TsWorkbook& book) {
            return std::make_unique<TsNotSupportedReader>(book, formatName);
          },
          std::move(probe)};
}

// Writer entries take no probe, only the class name and the factory.
TsSpreadWriterClass NotSupportedWriter(const char* className, const char* formatName) {
  return {className, [formatName](TsWorkbook& book) {
            return std::make_unique<TsNotSupportedWriter>(book, formatName);
          }};
}

bool IsBiff2Stream(TStream& stream) {
  // A BIFF2 file is a bare record stream beginning with its BOF record (type 0x0009).
  return StreamStartsWith(stream, std::string_view("\x09\x00\x04\x00", 4));
}

// Probe of the encrypted-workbook entry: true for either container.
bool IsZipOrCompound(TStream& stream) { return IsZipStream(stream) || IsCompoundDocument(stream); }

const TsSpreadReaderClass kBiff2Reader =
    NotSupportedReader("TsSpreadBIFF2Reader", "Excel 2.1", IsBiff2Stream);
// BIFF5 and BIFF8 share the compound-document container; telling them apart needs its
// directory, so the BIFF8 reader claims every compound document.
const TsSpreadReaderClass kBiff5Reader =
    NotSupportedReader("TsSpreadBIFF5Reader", "Excel 5", [](TStream&) { return false; });
// Claims every compound document, so the BIFF5 entry above, whose probe always returns false, is
// never matched by probing.
const TsSpreadReaderClass kBiff8Reader =
    NotSupportedReader("TsSpreadBIFF8Reader", "Excel 97-2003", IsCompoundDocument);
const TsSpreadReaderClass kExcelXMLReader =
    NotSupportedReader("TsSpreadExcelXMLReader", "Excel XP/2003 XML", TsCustomSpreadReader::ProbeStream);
const TsSpreadReaderClass kHTMLReader =
    NotSupportedReader("TsHTMLReader", "HTML", TsCustomSpreadReader::ProbeStream);
const TsSpreadReaderClass kWikiPipesReader = NotSupportedReader(
    "TsWikiTable_PipesReader", "WikiTable (Pipes)", TsCustomSpreadReader::ProbeStream);
const TsSpreadReaderClass kSYLKReader =
    NotSupportedReader("TsSYLKReader", "SYLK", TsCustomSpreadReader::ProbeStream);
// Encrypted workbooks come as compound documents: the XLSX reader tells them apart from
// damaged packages, so this entry claims both containers.
const TsSpreadReaderClass kOOXMLCryptoReader = {
    "TsSpreadOOXMLReaderCrypto", [](TsWorkbook& book) { return OOXMLReaderClass().Create(book); },
    IsZipOrCompound};

const TsSpreadWriterClass kBiff2Writer = NotSupportedWriter("TsSpreadBIFF2Writer", "Excel 2.1");
const TsSpreadWriterClass kBiff5Writer = NotSupportedWriter("TsSpreadBIFF5Writer", "Excel 5");
const TsSpreadWriterClass kBiff8Writer =
    NotSupportedWriter("TsSpreadBIFF8Writer", "Excel 97-2003");
const TsSpreadWriterClass kExcelXMLWriter =
    NotSupportedWriter("TsSpreadExcelXMLWriter", "Excel XP/2003 XML");
const TsSpreadWriterClass kHTMLWriter = NotSupportedWriter("TsHTMLWriter", "HTML");
const TsSpreadWriterClass kWikiMediaWriter =
    NotSupportedWriter("TsWikiTable_WikiMediaWriter", "WikiTable (WikiMedia)");
const TsSpreadWriterClass kSYLKWriter = NotSupportedWriter("TsSYLKWriter", "SYLK");

}  // namespace

// Reads signature.size() bytes from offset 0 and puts the position back afterwards, so a probe can
// run before a reader without disturbing it. A stream shorter than the signature returns fewer
// bytes and gives false; an empty signature always matches.
bool StreamStartsWith(TStream& stream, std::string_view signature) {
  uint64_t saved = stream.Position();
  std::string head(signature.size(), '\0');
  stream.SetPosition(0);
  size_t got = stream.Read(head.data(), head.size());
  stream.SetPosition(saved);
  return got == signature.size() && head == signature;
}

bool IsZipStream(TStream& stream) { return StreamStartsWith(stream, kZipSignature); }
bool IsCompoundDocument(TStream& stream) { return StreamStartsWith(stream, kCompoundSignature); }

// The extension lists overlap: ".xls" goes to three BIFF entries and ".xlsx"/".xlsm" to two OOXML
// entries, so an extension alone does not decide the format.
void RegisterBuiltinFormats(TsSpreadFormatRegistry& r) {
  r.Register(sfExcel2, &kBiff2Reader, &kBiff2Writer, "Excel 2.1", "BIFF2", {".xls"});
  r.Register(sfExcel5, &kBiff5Reader, &kBiff5Writer, "Excel 5", "BIFF5", {".xls"});
  r.Register(sfExcel8, &kBiff8Reader, &kBiff8Writer, "Excel 97-2003", "BIFF8", {".xls"});
  r.Register(sfOOXML, &OOXMLReaderClass(), &OOXMLWriterClass(), "Excel 2007+ XML", "OOXML",
             {".xlsx", ".xlsm"});
  r.Register(sfExcelXML, &kExcelXMLReader, &kExcelXMLWriter, "Excel XP/2003 XML", "ExcelXML",
             {".xml"});
  r.Register(sfOpenDocument, &OpenDocReaderClass(), &OpenDocWriterClass(), "OpenDocument", "ODS",
             {".ods"});
  r.Register(sfCSV, &CsvReaderClass(), &CsvWriterClass(), "CSV", "CSV", {".csv", ".txt"});
  r.Register(sfHTML, &kHTMLReader, &kHTMLWriter, "HTML", "HTML", {".html", ".htm"});
  // Registered with a reader only; the WikiMedia entry below has a writer only.
  r.Register(sfWikiTable_Pipes, &kWikiPipesReader, nullptr, "WikiTable (Pipes)",
             "WIKITABLE_PIPES", {".wikitable_pipes"});
  r.Register(sfWikiTable_WikiMedia, nullptr, &kWikiMediaWriter, "WikiTable (WikiMedia)",
             "WIKITABLE_WIKIMEDIA", {".wikitable_wikimedia"});
  // The sfUser entries take the ids Register returns, which are stored in globals.
  sfidSYLK = r.Register(sfUser, &kSYLKReader, &kSYLKWriter, "SYLK", "SYLK", {".slk", ".sylk"});
  sfidOOXML_Crypto = r.Register(sfUser, &kOOXMLCryptoReader, nullptr, "Excel 2007+ XML", "OOXML",
                                {".xlsx", ".xlsm"});
}

}  // namespace cellora
