// Displays of common format strings compared with what LibreOffice shows for the same value and
// format: an .xlsx with one formatted cell per row is made with openpyxl and converted to CSV
// (formatted text) by a headless LibreOffice with a private profile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numformat/number_format_parser.h"
#include "numformat/value_formatting.h"

namespace cellora {
namespace {

namespace fs = std::filesystem;

// Each entry becomes one row of the generated workbook and one record of the CSV, in the same
// order, so index i links them.
struct TCheck {
  const char* format;
  const char* value;  // as text, so that Python and C++ read the same double
};

// The values sit near edges: rounding ties like 1.005, seconds close to a minute, fractions with
// and without a whole part, conditions and literal sections, and General around 15 and 16 digits.
const TCheck kChecks[] = {
    {"0", "1234.567"}, {"0", "-0.4"}, {"0.00", "1.005"}, {"0.00", "0.125"}, {"0.00", "-0.001"},
    {"#,##0", "1234567.5"}, {"#,##0.00", "-1234.5"}, {"#,##0.00", "0.5"}, {"0%", "0.256"},
    {"0.00%", "-0.0123"}, {"0.00E+00", "12345"}, {"0.00E+00", "0.000123"}, {"0.00E+00", "0"},
    {"##0.0E+0", "12345"}, {"0.##E+00", "1000"}, {"# ?/?", "2.5"}, {"# ?/?", "0.75"},
    {"# ?/?", "2"}, {"# ?/?", "0"}, {"# ?\?/??", "2.5"}, {"# ?\?/??", "0.75"},
    {"# ?\?/??", "3.14159265"}, {"# ?\?/??", "0"}, {"?/?", "0.5"}, {"# ?/4", "1.3"},
    {"# ?/?", "0.999"}, {"# ?/?", "-1.25"}, {"d-mmm-yy", "45306"}, {"d-mmm", "45306"},
    {"mmm-yy", "45306"}, {"h:mm AM/PM", "0.75"}, {"h:mm AM/PM", "0"}, {"h:mm:ss", "0.999999"},
    {"h:mm:ss", "0.5000069"}, {"[h]:mm:ss", "1.5"}, {"[h]:mm:ss", "2.000011574"},
    {"mm:ss.0", "0.000358"}, {"mm:ss.0", "0.0000227"}, {"@", "1.5"}, {"General", "1234.5"},
    {"General", "0.1"}, {"General", "1e15"}, {"General", "1e16"}, {"General", "123456789012345"},
    {"General", "1234567890123456"}, {"General", "0.0001"}, {"General", "0.00001"},
    {"General", "0.333333333333333333"}, {"General", "-5"}, {"General", "1e-10"},
    {"General", "-1.5e-7"}, {"General", "0.30000000000000004"}, {"General", "123456.7890123456789"},
    {"[Red]0.00;[Blue]-0.00", "-2"}, {"[Red]0.00;[Blue]-0.00", "2"},
    {"[Yellow]0.0", "2"},
    {"[<=9999999]###-####;(###) ###-####", "5551234"},
    {"[<=9999999]###-####;(###) ###-####", "3035551234"},
    {"[>=100]\"big\";[<0]\"neg\" 0;0", "150"}, {"[>=100]\"big\";[<0]\"neg\" 0;0", "-5"},
    {"[>=100]\"big\";[<0]\"neg\" 0;0", "7"}, {"0;-0;\"zero\"", "0"}, {"$#,##0.00", "-5"},
    {"#,##0.00 [$\xE2\x82\xAC-407]", "5"},
    {"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", "1234.5"},
    {"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", "-1234.5"},
    {"_(* #,##0.00_);_(* \\(#,##0.00\\);_(* \"-\"??_);_(@_)", "0"},
    {"yyy", "45306"}, {"dddd", "45306"}, {"mmmmm", "45306"}, {"d-mmm-yy", "-1"},
    {"#.##", "0"}, {"0.##", "3"}, {"0.##", "3.5"}, {"?.00", "0.5"}, {"#,###", "0"},
    {"0.0,", "12345"}, {"00000", "123"}, {"yyyy-mm-dd hh:mm", "45306.75"}, {"[h]:mm", "-0.25"},
    {"h:mm", "-0.25"}, {"0.00;(0.00)", "-1.5"}, {"#,##0,,", "123456789"}, {".00", "0.5"},
    {"[mm]:ss", "0.0625"}, {"hh:mm:ss.000", "0.500001424"}, {"0.00", "1e20"},
    // 59.6 seconds: whole seconds are cut, not rounded up into the minute (00:59, 0:00:59).
    {"mm:ss", "0.000689814814814815"}, {"h:mm:ss", "0.000689814814814815"},
};

// Where our rules deliberately give another text: (format, value, our text, reason).
struct TDifference {
  const char* format;
  const char* value;
  const char* ours;
  const char* reason;
};

// Each entry must have the same format and value text as a kChecks entry. For these, our text is
// checked against the reason's text and LibreOffice's is only printed.
const TDifference kDifferences[] = {
    {"0.##E+00", "1000", "1.E+03",
     "an exponent mantissa keeps its decimal separator even without decimal digits"},
    {"# ?/?", "0.75", "3/4", "a value below 1 leaves no blank where the whole number would be"},
    {"# ?\?/??", "2.5", "2  1/ 2", "the denominator is padded on the left, not on the right"},
    {"# ?\?/??", "0.75", " 3/ 4", "the denominator is padded on the left, not on the right"},
    {"# ?\?/??", "3.14159265", "3 14/99", "the denominator is padded on the left"},
    {"mm:ss.0", "0.0000227", "00:02.0", "fractional seconds are rounded, not truncated"},
    {"General", "1e16", "1E+16", "exponents are written with at least two digits, not three"},
    {"yyy", "45306", "", "a year of three letters shows nothing"},
    {"[h]:mm", "-0.25", "6:00", "date and time elements never show a sign"},
    {"h:mm", "-0.25", "6:00", "a time-only section shows the time of |value|"},
};

// Matches both strings exactly, so the same format with another value needs its own entry. Returns
// null when the pair is not listed.
const TDifference* FindDifference(const TCheck& c) {
  for (const TDifference& d : kDifferences) {
    if (std::string(d.format) == c.format && std::string(d.value) == c.value) return &d;
  }
  return nullptr;
}

// The shell's command -v is run with all output discarded, so only a zero exit status counts as
// found.
bool OnPath(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Reads the whole file and returns one string per CSV record. Commas outside quotes stay in the
// field rather than splitting it, which is enough because the workbook has a single column.
std::vector<std::string> ReadCsvFirstFields(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Inside quotes, a doubled quote stands for one quote character, and line breaks stay part
      // of the field.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\n' || c == '\r') {
      // CRLF counts as a single line end, so Windows line ends do not add empty records.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  // A last record with no line end after it is still kept. An empty one is not, so a final newline
  // adds no field.
  if (!field.empty()) fields.push_back(field);
  return fields;
}

class LibreOfficeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name combines the random seed with this fixture's address, so that the folder differs
    // between runs and fixture instances.
    dir_ = fs::temp_directory_path() /
           ("cellora_numfmt_lo_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Clearing first makes create_directories start from an empty folder even if files were left
    // behind earlier.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // Removes everything made in the test, including the LibreOffice profile folder.
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(LibreOfficeCheck, CommonFormatsDisplayAsInLibreOffice) {
  // Both tools are external, so without them the test is skipped rather than failed.
  if (!OnPath("soffice")) GTEST_SKIP() << "soffice (LibreOffice) is not installed: check skipped";
  if (std::system("/usr/bin/python3 -c 'import openpyxl' >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "/usr/bin/python3 with openpyxl is not available: check skipped";
  }
  {
    std::ofstream tsv(dir_ / "cases.tsv", std::ios::binary);
    for (const TCheck& c : kChecks) tsv << c.format << '\t' << c.value << '\n';
    std::ofstream py(dir_ / "make_xlsx.py");
    // Each TSV line is split at the tab. Line i becomes row i, holding float(value) with the
    // format as its number format.
    py << "import sys, openpyxl\n"
          "wb = openpyxl.Workbook(); ws = wb.active\n"
          "for i, line in enumerate(open(sys.argv[1], encoding='utf-8'), start=1):\n"
          "    fmt, val = line.rstrip('\\n').split('\\t')\n"
          "    c = ws.cell(row=i, column=1, value=float(val)); c.number_format = fmt\n"
          "wb.save(sys.argv[2])\n";
  }
  const std::string d = dir_.string();
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + d + "/make_xlsx.py' '" + d + "/cases.tsv' '" + d +
                         "/cases.xlsx'").c_str()),
            0);
  // A private UserInstallation folder keeps the conversion from using a shared LibreOffice
  // profile. timeout stops a hanging conversion after 300 seconds, and all output goes to
  // soffice.log in the temporary folder.
  const std::string convert =
      "timeout 300 soffice --headless -env:UserInstallation=file://" + d + "/lo-profile" +
      " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true'" +
      " --outdir '" + d + "' '" + d + "/cases.xlsx' >'" + d + "/soffice.log' 2>&1";
  ASSERT_EQ(std::system(convert.c_str()), 0) << "LibreOffice conversion failed";
  const std::vector<std::string> shown = ReadCsvFirstFields(dir_ / "cases.csv");
  // There must be exactly one record per check, otherwise shown[i] would not belong to kChecks[i].
  ASSERT_EQ(shown.size(), std::size(kChecks));

  const TFormatSettings settings;
  for (size_t i = 0; i < std::size(kChecks); ++i) {
    const TCheck& c = kChecks[i];
    SCOPED_TRACE(std::string(c.format) + " with " + c.value);
    const TsNumFormatParams params = CreateNumFormatParams(c.format, settings);
    // Empty sections would mean the format failed to parse, and formatting would then compare
    // nothing useful.
    ASSERT_FALSE(params.Sections.empty());
    const std::string ours = FormatNumberValue(std::strtod(c.value, nullptr), &params, settings);
    // For a listed difference our text must equal the listed one. LibreOffice's text is only
    // printed, and only when the two actually differ.
    if (const TDifference* diff = FindDifference(c)) {
      EXPECT_EQ(ours, diff->ours) << diff->reason;
      if (ours != shown[i]) {
        std::cout << "  deliberate difference: " << c.format << " with " << c.value << ": \""
                  << ours << "\" (LibreOffice \"" << shown[i] << "\"): " << diff->reason << '\n';
      }
    } else {
      // Every unlisted check must equal LibreOffice's text character for character.
      EXPECT_EQ(ours, shown[i]);
    }
  }
}

}  // namespace
}  // namespace cellora
