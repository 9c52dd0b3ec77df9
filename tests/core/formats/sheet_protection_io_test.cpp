// Sheet protection in XLSX and OpenDocument files: the protected flag, the allowed actions and
// the password hash, read from files of other programs (tests/data/*/make_protected.py), written
// and read back, and kept by LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/workbook_io.h"
#include "formats/zip/streams.h"
#include "formats_test_util.h"
#include "formula/formula_engine.h"
#include "model/sheet_protection.h"
#include "model/workbook.h"
#include "model/worksheet.h"
#include "ods/ods_test_util.h"
#include "xlsx/xlsx_test_util.h"

namespace cellora {
namespace {

using testing::LogContains;
using TProtections = TsWorksheetProtections;

// Cases build their expected sets from this: "-" removes an action that the file allows, and "|"
// adds a selection flag that the file protects.
const TProtections kAll = kDefaultSheetProtection;  // every action but selecting is protected

// CELLORA_TEST_DATA_DIR is a string literal, so adjacent-literal concatenation appends the slash.
std::string DataFile(const std::string& name) { return std::string(CELLORA_TEST_DATA_DIR "/") + name; }

// command -v exits with 0 only when the shell finds soffice on PATH.
bool HaveSoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

std::string Write(TsWorkbook& book, TsSpreadsheetFormat format) {
  TMemoryStream stream;
  WriteToStream(book, stream, format);
  return stream.TakeString();
}

void Read(TsWorkbook& book, const std::string& bytes, TsSpreadsheetFormat format) {
  TMemoryStream stream(bytes);
  ReadFromStream(book, stream, format);
}

// A missing worksheet part gives the empty string, so the find calls on it return npos and the
// checks fail instead of crashing.
std::string FirstSheetXml(const std::string& package) {
  TMemoryStream pkg(package);
  TMemoryStream part;
  return UnzipToStream(pkg, "xl/worksheets/sheet1.xml", part) ? part.TakeString() : std::string();
}

// The fixtures protect sheet "Data" with "secret": formatting cells allowed (XLSX only, the
// OpenDocument form has no such flag), selecting locked cells forbidden, B1 unlocked; sheet
// "Open" is not protected.
TEST(SheetProtectionFiles, FixturesOfOtherProgramsKeepProtectionAndPassword) {
  // The set holds what is protected. XLSX fixtures come back with objects unprotected as well, and
  // with formatting cells allowed. OpenDocument fixtures keep the full default with selecting
  // locked cells added. The algorithm differs per fixture, but the same password must match in all
  // four.
  struct TCase {
    const char* File;
    TsCryptoAlgorithm Algorithm;
    TProtections Protection;
  };
  const TCase cases[] = {
      {"xlsx/protected_legacy.xlsx", caExcel16Bit, (kAll - spFormatCells - spObjects) | spSelectLockedCells},
      {"xlsx/protected_sha512.xlsx", caSaltedSHA512, (kAll - spFormatCells - spObjects) | spSelectLockedCells},
      {"ods/protected_libreoffice.ods", caExcel16Bit, kAll | spSelectLockedCells},
      {"ods/protected_sha256.ods", caSHA256, kAll | spSelectLockedCells},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    TsWorkbook book;
    ReadFromFile(book, DataFile(c.File));
    TsWorksheet* data = book.GetWorksheetByName("Data");
    TsWorksheet* open = book.GetWorksheetByName("Open");
    ASSERT_TRUE(data && open);
    EXPECT_TRUE(data->IsProtected());
    EXPECT_EQ(data->Protection, c.Protection);
    EXPECT_EQ(data->CryptoInfo.Algorithm, c.Algorithm);
    EXPECT_TRUE(CheckProtectionPassword(data->CryptoInfo, "secret"));
    // The check is case-sensitive, so a password differing only in one capital letter must fail.
    EXPECT_FALSE(CheckProtectionPassword(data->CryptoInfo, "Secret"));
    // The legacy hash has no salt, so it reads as the same hex text from XLSX and from
    // OpenDocument fixtures.
    if (c.Algorithm == caExcel16Bit) {
      EXPECT_EQ(data->CryptoInfo.PasswordHash, "DAA7");
    }
    // A1 keeps the default lock, while B1 was unlocked by the fixture.
    EXPECT_TRUE(data->ReadCellProtection(data->FindCell(0, 0)).Contains(cpLockCell));
    EXPECT_FALSE(data->ReadCellProtection(data->FindCell(0, 1)).Contains(cpLockCell));
    EXPECT_FALSE(open->IsProtected());
    EXPECT_FALSE(HasProtectionPassword(open->CryptoInfo));
    // Reading the fixtures must log nothing, not even a warning.
    EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
  }
}

// In XLSX an attribute that is true protects its action, and a missing one has the default of
// the file format: true for the format, insert, delete and sort actions, false for the others.
TEST(SheetProtectionFiles, XlsxAttributesMapOntoTheProtectionSet) {
  struct TCase {
    const char* Element;
    bool Protected;
    TProtections Protection;
    TsCryptoAlgorithm Algorithm;
  };
  // "1" and "true" both protect, and "0" and "false" both allow. With sheet="1" alone, every
  // action with a true default stays protected and objects stays off. Switching off all of them
  // except formatCells leaves {spFormatCells, spCells}. A password without sheet= is read with its
  // legacy hash while the sheet stays unprotected. The last element gives a salted SHA-256 hash
  // with a spin count.
  const TCase cases[] = {
      {"<sheetProtection sheet=\"1\"/>", true, kAll - spObjects, caNone},
      {"<sheetProtection sheet=\"true\" formatCells=\"0\" objects=\"1\" selectLockedCells=\"1\" selectUnlockedCells=\"true\"/>",
       true, (kAll - spFormatCells) | spSelectLockedCells | spSelectUnlockedCells, caNone},
      {"<sheetProtection sheet=\"1\" formatColumns=\"false\" formatRows=\"0\" insertColumns=\"0\" insertRows=\"0\" "
       "insertHyperlinks=\"0\" deleteColumns=\"0\" deleteRows=\"0\" sort=\"0\"/>",
       true, TProtections{spFormatCells, spCells}, caNone},
      {"<sheetProtection password=\"daa7\"/>", false, kAll - spObjects, caExcel16Bit},
      {"<sheetProtection sheet=\"1\" algorithmName=\"sha-256\" hashValue=\"1hvNaZVedBhuL72Ixo8LZhhwuMIHSOEFDlM3NvODYrU=\" "
       "saltValue=\"AAECAwQFBgcICQoLDA0ODw==\" spinCount=\"1000\"/>",
       true, kAll - spObjects, caSaltedSHA256},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Element);
    TsWorkbook book;
    // The protection element follows an empty sheetData in the worksheet body given to the package
    // helpers.
    testing::ReadPackage(book, testing::MakePackage(testing::MinimalPackage({std::string("<sheetData/>") + c.Element})));
    TsWorksheet* sheet = book.GetFirstWorksheet();
    EXPECT_EQ(sheet->IsProtected(), c.Protected);
    EXPECT_EQ(sheet->Protection, c.Protection);
    EXPECT_EQ(sheet->CryptoInfo.Algorithm, c.Algorithm);
    // The password check runs only where a hash was read.
    if (c.Algorithm != caNone) {
      EXPECT_TRUE(CheckProtectionPassword(sheet->CryptoInfo, "secret"));
    }
    EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
  }
}

TEST(SheetProtectionFiles, UnreadableHashesLeaveTheSheetProtectedWithoutPassword) {
  // Each hash is unusable: an MD5 algorithm with an empty salt, a spin count above any 32-bit
  // value, hash text that is not base64, and a legacy password with letters outside hexadecimal.
  const char* elements[] = {
      "<sheetProtection sheet=\"1\" algorithmName=\"MD5\" hashValue=\"Zm9v\" saltValue=\"\" spinCount=\"1\"/>",
      "<sheetProtection sheet=\"1\" algorithmName=\"SHA-1\" hashValue=\"c04V+b16SqfjSxy/XEil+LBMvjo=\" "
      "saltValue=\"AAECAwQFBgcICQoLDA0ODw==\" spinCount=\"99999999999\"/>",
      "<sheetProtection sheet=\"1\" algorithmName=\"SHA-512\" hashValue=\"not base64\"/>",
      "<sheetProtection sheet=\"1\" password=\"XYZ\"/>",
  };
  for (const char* element : elements) {
    SCOPED_TRACE(element);
    TsWorkbook book;
    testing::ReadPackage(book, testing::MakePackage(testing::MinimalPackage({std::string("<sheetData/>") + element})));
    TsWorksheet* sheet = book.GetFirstWorksheet();
    // The sheet stays protected without a password rather than dropping protection, and the log
    // names the sheet.
    EXPECT_TRUE(sheet->IsProtected());
    EXPECT_FALSE(HasProtectionPassword(sheet->CryptoInfo));
    EXPECT_TRUE(LogContains(book, "The password hash of worksheet \"Sheet1\" cannot be read"));
  }
}

TEST(SheetProtectionFiles, OpenDocumentKeysAndAllowedActions) {
  struct TCase {
    const char* Name;
    std::string Table;
    TProtections Protection;
    TsCryptoAlgorithm Algorithm;
  };
  // Here "true" allows an action, the reverse of XLSX. Without an actions element both kinds of
  // selection are allowed. An empty loext element protects both. The standard element lets
  // select-unprotected-cells and insert-rows allow those two. A key without a digest attribute is
  // SHA-1, and the URI picks SHA-256 or the legacy hash.
  const TCase cases[] = {
      {"no key, no actions element: selecting allowed",
       "<table:table table:name=\"S\" table:protected=\"true\">", kAll, caNone},
      {"key without algorithm is SHA-1",
       "<table:table table:name=\"S\" table:protected=\"true\" table:protection-key=\"5en6G6MezRroT3XKqkdPOmY/BfQ=\">"
       "<loext:table-protection/>",
       kAll | spSelectLockedCells | spSelectUnlockedCells, caSHA1},
      {"SHA-256 by the encryption URI, actions of the standard element",
       "<table:table table:name=\"S\" table:protected=\"true\" table:protection-key=\"K7gNU3sdo+OL0wNhqoVWhr3g6s1xYv72ol/pe/Unols=\" "
       "table:protection-key-digest-algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\">"
       "<table:table-protection table:select-unprotected-cells=\"true\" table:insert-rows=\"true\"/>",
       (kAll - spInsertRows) | spSelectLockedCells, caSHA256},
      {"the 16-bit hash as its two bytes, every action allowed",
       "<table:table table:name=\"S\" table:protected=\"true\" table:protection-key=\"2qc=\" "
       "table:protection-key-digest-algorithm=\"http://docs.oasis-open.org/office/ns/table/legacy-hash-excel\">"
       "<loext:table-protection loext:select-protected-cells=\"true\" loext:select-unprotected-cells=\"true\" "
       "loext:insert-columns=\"true\" loext:insert-rows=\"true\" loext:delete-columns=\"true\" loext:delete-rows=\"true\"/>",
       kAll - spInsertColumns - spInsertRows - spDeleteColumns - spDeleteRows, caExcel16Bit},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each table is closed after one row holding one empty cell, so the sheet has content to read.
    std::string body = c.Table + "<table:table-row><table:table-cell/></table:table-row></table:table>";
    std::string package = testing::MakeOdsPackage("", body);
    // The package helper declares no loext namespace; pugixml reads the prefix as it stands.
    TsWorkbook book;
    testing::ReadOdsBytes(book, package);
    TsWorksheet* sheet = book.GetFirstWorksheet();
    EXPECT_TRUE(sheet->IsProtected());
    EXPECT_EQ(sheet->Protection, c.Protection);
    EXPECT_EQ(sheet->CryptoInfo.Algorithm, c.Algorithm);
    if (c.Algorithm != caNone) {
      EXPECT_TRUE(CheckProtectionPassword(sheet->CryptoInfo, "secret"));
    }
    EXPECT_TRUE(book.Log.empty()) << book.ErrorMsg();
  }
}

// A protected sheet written here and read back keeps its flag, its actions and, where the
// format can hold the hash, its password; otherwise the log says that the password was dropped.
TEST(SheetProtectionFiles, OwnFilesKeepProtectionAndPassword) {
  // Cases pair algorithms with formats. XLSX keeps the legacy hash and the salted SHA-512 and
  // SHA-1 hashes but not unsalted SHA-256. OpenDocument keeps legacy, SHA-256 and SHA-1 but not
  // salted SHA-512.
  struct TCase {
    TsCryptoAlgorithm Algorithm;
    TsSpreadsheetFormat Format;
    bool Kept;
  };
  const TCase cases[] = {
      {caExcel16Bit, sfOOXML, true},        {caSaltedSHA512, sfOOXML, true},
      {caSaltedSHA1, sfOOXML, true},        {caSHA256, sfOOXML, false},
      {caExcel16Bit, sfOpenDocument, true}, {caSHA256, sfOpenDocument, true},
      {caSHA1, sfOpenDocument, true},       {caSaltedSHA512, sfOpenDocument, false},
  };
  const TProtections chosen{spFormatRows, spSort, spCells, spInsertRows, spSelectUnlockedCells};
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "algorithm " << c.Algorithm << ", format " << c.Format);
    TsWorkbook book;
    TsWorksheet* sheet = book.AddWorksheet("Locked");
    sheet->WriteNumber(0, 0, 1);
    sheet->Protect(true);
    sheet->Protection = chosen;
    // The password holds non-ASCII bytes, and the failed check against "pass" shows those bytes
    // take part in the hash.
    sheet->CryptoInfo = MakeProtectionPassword("p\xC3\xA4ss", c.Algorithm, 10);
    TsWorksheet* open = book.AddWorksheet("Open");
    open->CryptoInfo = MakeProtectionPassword("other", c.Algorithm, 10);  // not protected: not written
    std::string bytes = Write(book, c.Format);
    // The warning goes to the log of the book being written, and it appears exactly when the
    // format cannot hold the algorithm.
    EXPECT_EQ(LogContains(book, "The password of worksheet \"Locked\" cannot be stored"), !c.Kept);

    TsWorkbook back;
    Read(back, bytes, c.Format);
    TsWorksheet* locked = back.GetWorksheetByName("Locked");
    ASSERT_NE(locked, nullptr);
    EXPECT_TRUE(locked->IsProtected());
    // OpenDocument keeps the selection, insert and delete actions only.
    EXPECT_EQ(locked->Protection, c.Format == sfOOXML ? chosen : (kAll - spDeleteRows - spDeleteColumns - spInsertColumns) | spSelectUnlockedCells);
    EXPECT_EQ(HasProtectionPassword(locked->CryptoInfo), c.Kept);
    if (c.Kept) {
      EXPECT_EQ(locked->CryptoInfo.Algorithm, c.Algorithm);
      EXPECT_TRUE(CheckProtectionPassword(locked->CryptoInfo, "p\xC3\xA4ss"));
      EXPECT_FALSE(CheckProtectionPassword(locked->CryptoInfo, "pass"));
    }
    EXPECT_FALSE(back.GetWorksheetByName("Open")->IsProtected());
    EXPECT_FALSE(HasProtectionPassword(back.GetWorksheetByName("Open")->CryptoInfo));
    // Reading back the own file logs nothing, even where the password was dropped on writing.
    EXPECT_TRUE(back.Log.empty()) << back.ErrorMsg();
  }
}

TEST(SheetProtectionFiles, XlsxElementSaysAllowedActionsWithZero) {
  // formatCells="0" marks formatting cells as allowed. objects="1" and selectLockedCells="1"
  // protect actions whose attributes default to false. The legacy hash is written as uppercase
  // hex, although the reader also takes lowercase.
  TsWorkbook book;
  TsWorksheet* sheet = book.AddWorksheet("Sheet1");
  sheet->Protect(true);
  sheet->Protection = (kAll - spFormatCells) | spSelectLockedCells;
  sheet->CryptoInfo = MakeProtectionPassword("secret", caExcel16Bit);
  std::string xml = FirstSheetXml(Write(book, sfOOXML));
  EXPECT_NE(xml.find("<sheetProtection password=\"DAA7\" sheet=\"1\" formatCells=\"0\" objects=\"1\" "
                     "selectLockedCells=\"1\" />"),
            std::string::npos)
      << xml;
  // Its place in the sequence of the worksheet part: after the cell data, before merged cells.
  sheet->MergeCells(0, 0, 1, 1);
  // After the merge the part holds sheetData, sheetProtection and mergeCells, so the order of all
  // three can be checked.
  xml = FirstSheetXml(Write(book, sfOOXML));
  EXPECT_LT(xml.find("</sheetData>"), xml.find("<sheetProtection"));
  EXPECT_LT(xml.find("<sheetProtection"), xml.find("<mergeCells"));
}

// Files written here go through LibreOffice (to both formats) and come back still protected,
// with the actions and, where LibreOffice keeps the hash, the password.
class SheetProtectionPeer : public testing::TempFolderTest {};

// Each book mixes hash kinds its format can hold, plus an unprotected sheet. The chosen actions
// allow inserting rows and protect selecting locked cells.
TEST_F(SheetProtectionPeer, LibreOfficeKeepsOurProtection) {
  if (!HaveSoffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  InstallFormulaEngine();
  const TProtections actions = (kAll - spInsertRows) | spSelectLockedCells;
  auto protect = [&](TsWorkbook& book, const char* name, TsCryptoAlgorithm algorithm) {
    TsWorksheet* sheet = book.AddWorksheet(name);
    sheet->WriteText(0, 0, name);
    sheet->Protect(true);
    sheet->Protection = actions;
    sheet->CryptoInfo = MakeProtectionPassword("secret", algorithm);
  };
  TsWorkbook xlsx;
  protect(xlsx, "Legacy", caExcel16Bit);
  protect(xlsx, "Salted", caSaltedSHA512);
  xlsx.AddWorksheet("Open")->WriteNumber(0, 0, 1);
  WriteToFile(xlsx, Path("ours_x.xlsx"), sfOOXML, true);
  TsWorkbook ods;
  protect(ods, "Legacy", caExcel16Bit);
  protect(ods, "Digest", caSHA256);
  ods.AddWorksheet("Open")->WriteNumber(0, 0, 1);
  WriteToFile(ods, Path("ours_o.ods"), sfOpenDocument, true);
  // Each output folder is named after its filter, so the results land where the case paths expect
  // them. Converting XLSX to XLSX makes LibreOffice rewrite that file in its own way.
  for (const std::string filter : {"ods", "xlsx"}) {
    // Both files in one run: every start of LibreOffice costs seconds.
    std::string cmd = "timeout 300 soffice --headless --norestore -env:UserInstallation=file://" +
                      Path("profile") + " --convert-to " + filter + " --outdir '" + Path(filter) +
                      "' '" + Path("ours_x.xlsx") + "' '" + Path("ours_o.ods") + "' >/dev/null 2>&1";
    // The private profile under the temporary folder keeps LibreOffice state out of the run.
    // timeout ends a hung conversion with a nonzero exit, and the assertion then fails.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  struct TCase {
    const char* File;
    const char* Sheet;
    bool PasswordKept;  // LibreOffice cannot turn one hash into another without the password
  };
  // A hash is lost where the target format cannot hold it: salted SHA-512 going to ODS, and
  // SHA-256 going to XLSX. This matches the own-file cases above.
  const TCase cases[] = {
      {"ods/ours_x.ods", "Legacy", true},    {"ods/ours_x.ods", "Salted", false},
      {"xlsx/ours_x.xlsx", "Legacy", true},  {"xlsx/ours_x.xlsx", "Salted", true},
      {"ods/ours_o.ods", "Legacy", true},    {"ods/ours_o.ods", "Digest", true},
      {"xlsx/ours_o.xlsx", "Legacy", true},  {"xlsx/ours_o.xlsx", "Digest", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.File << " " << c.Sheet);
    TsWorkbook back;
    ReadFromFile(back, Path(c.File));
    TsWorksheet* sheet = back.GetWorksheetByName(c.Sheet);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->IsProtected());
    // These four checks follow from the chosen actions: selecting locked cells protected,
    // selecting unlocked cells allowed, inserting rows allowed and inserting columns protected.
    EXPECT_TRUE(sheet->Protection.Contains(spSelectLockedCells));
    EXPECT_FALSE(sheet->Protection.Contains(spSelectUnlockedCells));
    EXPECT_FALSE(sheet->Protection.Contains(spInsertRows));
    EXPECT_TRUE(sheet->Protection.Contains(spInsertColumns));
    EXPECT_EQ(HasProtectionPassword(sheet->CryptoInfo), c.PasswordKept);
    if (c.PasswordKept) {
      EXPECT_TRUE(CheckProtectionPassword(sheet->CryptoInfo, "secret"));
      EXPECT_FALSE(CheckProtectionPassword(sheet->CryptoInfo, "secret2"));
    }
    // Each converted file must also leave the sheet named "Open" unprotected.
    EXPECT_FALSE(back.GetWorksheetByName("Open")->IsProtected());
  }
}

}  // namespace
}  // namespace cellora
