/*
 * Checks the format registry. A fresh registry is filled with the built-in formats and user
 * formats are added to it. The global registry is looked up by identifier, by technical name and
 * by file name. Format probes run on stream content, and the open and save filters of the main
 * window are built from the registry.
 */
#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "formats/builtin_formats.h"
#include "formats/registry.h"

namespace cellora {
namespace {

// The built-ins make twelve entries, and the last two carry IDs -21 and -11. The first sfUser
// registration is given -12. Register throws ETabulo for an ID already taken (sfCSV), for an empty
// extension list and for an empty first name string.
TEST(FormatRegistry, BuiltinIdentifiersAndUserIdentifiers) {
  TsSpreadFormatRegistry r;
  RegisterBuiltinFormats(r);
  ASSERT_EQ(r.Items().size(), 12u);
  EXPECT_EQ(r.Items()[10]->FormatID, -21);
  EXPECT_EQ(r.Items()[11]->FormatID, -11);
  EXPECT_EQ(r.Register(sfUser, nullptr, nullptr, "X", "X", {".x"}), -12);
  EXPECT_THROW(r.Register(sfCSV, nullptr, nullptr, "CSV", "CSV", {".csv"}), ETabulo);
  EXPECT_THROW(r.Register(sfUser, nullptr, nullptr, "Y", "Y", {}), ETabulo);
  EXPECT_THROW(r.Register(sfUser, nullptr, nullptr, "", "Y", {".y"}), ETabulo);
}

TEST(FormatRegistry, LookupsOfTheGlobalRegistry) {
  EXPECT_EQ(TechnicalNameOf(sfOpenDocument), "ODS");
  EXPECT_EQ(DefaultExtensionOf(sfCSV), ".csv");
  // 123 is no registered ID, so the lookup gives the empty string instead of throwing.
  EXPECT_EQ(DefaultExtensionOf(123), "");
  // Both wiki table formats are registered without a reader or writer class, so these lookups give
  // nullptr.
  EXPECT_EQ(ReaderClassOf(sfWikiTable_WikiMedia), nullptr);
  EXPECT_EQ(WriterClassOf(sfWikiTable_Pipes), nullptr);
  EXPECT_EQ(FormatIDFromTechnicalName("csv", accRead), sfCSV);
  EXPECT_EQ(FormatIDFromTechnicalName("nonsense", accRead), sfidUnknown);
}

// Matching on the extension ignores case, since "book.XLSX" finds sfOOXML. The priority argument
// puts its format first when it matches, as sfExcel8 does for ".xls".
TEST(FormatRegistry, FormatsForFileNames) {
  struct TCase {
    const char* name;
    TsFormatAccess access;
    TsSpreadFormatID priority;
    TsSpreadFormatID first;
  } cases[] = {
      {"book.XLSX", accWrite, sfidUnknown, sfOOXML},
      {"book.xls", accWrite, sfExcel8, sfExcel8},
      {"data.txt", accRead, sfidUnknown, sfCSV},
      {"page.htm", accRead, sfidUnknown, sfHTML},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TsSpreadFormatIDArray ids = FormatsForFileName(c.access, c.name, c.priority);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids[0], c.first);
  }
  // An extension no format claims gives an empty array, not sfidUnknown.
  EXPECT_TRUE(FormatsForFileName(accRead, "x.unknown").empty());
}

TEST(FormatRegistry, ContentProbes) {
  // The explicit lengths, 8 and 12, take exactly the bytes written in the literals as the stream
  // content.
  TMemoryStream zip(std::string("PK\x03\x04rest", 8));
  TMemoryStream ole(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1....", 12));
  TMemoryStream text(std::string("a,b\n"));
  // The position is moved off the start so that the last check shows the probes put it back where
  // it was, not at zero.
  text.SetPosition(2);
  auto has = [](const TsSpreadFormatIDArray& ids, TsSpreadFormatID id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  TsSpreadFormatIDArray z = FormatsFromStreamContent(zip);
  // A zip header alone cannot tell the two package formats apart, so both are offered, but
  // delimited text is not.
  EXPECT_TRUE(has(z, sfOOXML) && has(z, sfOpenDocument) && !has(z, sfCSV));
  TsSpreadFormatIDArray o = FormatsFromStreamContent(ole);
  EXPECT_TRUE(has(o, sfExcel8));
  EXPECT_FALSE(has(o, sfCSV)) << "a compound document must never be taken for delimited text";
  TsSpreadFormatIDArray t = FormatsFromStreamContent(text);
  EXPECT_TRUE(has(t, sfCSV) && !has(t, sfExcel8));
  EXPECT_EQ(text.Position(), 2u) << "probes restore the position";
}

TEST(FormatRegistry, FileFilterOfTheMainWindow) {
  const TsSpreadFormatIDArray priority = {4, 2, 1, 0, 3, 5, 6, sfidSYLK, 7};
  std::string save = BuildFileFilter('|', ';', accWrite, priority, false, false);
  EXPECT_EQ(save.rfind("Excel 2007+ XML files (*.xlsx;*.xlsm)|*.xlsx;*.xlsm|"
                       "Excel 97-2003 files (*.xls)|*.xls|", 0), 0u) << save;
  // The two true flags add the combined entries, all spreadsheet files first and then a grouped
  // Excel entry. With both false, as in the save call, the filter opens with the single formats in
  // priority order.
  std::string open = BuildFileFilter('|', ';', accRead, priority, true, true);
  EXPECT_EQ(open.rfind("All spreadsheet files|*.xlsx;*.xlsm;*.xls;", 0), 0u) << open;
  EXPECT_NE(open.find("|All Excel files (*.xls;*.xlsx;*.xlsm)|*.xls;*.xlsx;*.xlsm|"),
            std::string::npos);
  // An ID that is not registered (999) is dropped from the priority list, leaving the same filter
  // as without it.
  EXPECT_EQ(BuildFileFilter('|', ';', accRead, {4, 999}, false, false),
            BuildFileFilter('|', ';', accRead, {4}, false, false));
}

}  // namespace
}  // namespace cellora
