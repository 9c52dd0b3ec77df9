/*
 * Checks the CSV reader and writer against worked inputs. Tokenize configures a TCSVParser, opens
 * an in-memory stream and collects each field with its row and column until NextField returns
 * false, so a case compares the whole field list at once. Build drives a TCSVBuilder row by row
 * with comma delimiters and CR LF endings, flushes it and returns the text held in its default
 * stream. Table-driven cases use SCOPED_TRACE so a failing entry reports its case name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/csv/csv_handler.h"

namespace cellora {
namespace {

// One tokenized field with its zero-based row and column; the defaulted == lets EXPECT_EQ compare
// whole vectors of fields.
struct TField {
  int64_t row, col;
  std::string text;
  bool operator==(const TField&) const = default;
};

// The setters run before Open, so the options are in force from the first field on; the defaults
// are comma, double quote, LF and no trimming.
std::vector<TField> Tokenize(const std::string& text, char delimiter = ',', char quote = '"',
                             const std::string& lineEnding = "\n", bool trim = false) {
  TCSVParser parser;
  parser.SetDelimiter(delimiter);
  parser.SetQuoteChar(quote);
  parser.SetLineEnding(lineEnding);
  parser.TrimOuterBlanks = trim;
  TMemoryStream stream(text);
  parser.Open(stream);
  std::vector<TField> fields;
  while (parser.NextField()) fields.push_back({parser.FieldRow(), parser.FieldCol(), parser.FieldText()});
  return fields;
}

// The expected lists encode the rules: a trailing line break ends the last row without starting
// another, an empty line in the middle is a row with one empty field, and a NUL quote character
// turns quoting off so quote marks stay in the text.
TEST(CsvTokenizer, FieldsAndPositions) {
  struct TCase {
    const char* name;
    std::string input;
    char delimiter, quote;
    std::vector<TField> expected;
  } cases[] = {
      {"apostrophe quotes", "a;'b;c';'d''e'", ';', '\'', {{0, 0, "a"}, {0, 1, "b;c"}, {0, 2, "d'e"}}},
      {"text after closing quote kept", "'ab'cd", ',', '\'', {{0, 0, "abcd"}}},
      {"unterminated quote takes the rest", "a,\"b,c\nd", ',', '"', {{0, 0, "a"}, {0, 1, "b,c\nd"}}},
      {"only a delimiter", ",", ',', '"', {{0, 0, ""}, {0, 1, ""}}},
      {"trailing break adds no row", "a\nb\n", ',', '"', {{0, 0, "a"}, {1, 0, "b"}}},
      {"CRLF", "a,b\r\nc,d\r\n", ',', '"', {{0, 0, "a"}, {0, 1, "b"}, {1, 0, "c"}, {1, 1, "d"}}},
      {"CR only", "a\rb", ',', '"', {{0, 0, "a"}, {1, 0, "b"}}},
      {"delimiter at end gives empty last field", "a,", ',', '"', {{0, 0, "a"}, {0, 1, ""}}},
      {"no quoting with NUL", "\"a\",b", ',', '\0', {{0, 0, "\"a\""}, {0, 1, "b"}}},
      {"empty line", "a\n\nb", ',', '"', {{0, 0, "a"}, {1, 0, ""}, {2, 0, "b"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tokenize(c.input, c.delimiter, c.quote), c.expected);
  }
}

// Whatever break sits inside the quotes (CR LF, lone CR or LF), the field comes back with the
// parser's configured line ending, here CR LF.
TEST(CsvTokenizer, QuotedBreakBecomesConfiguredLineEnding) {
  for (const char* brk : {"\r\n", "\r", "\n"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(brk)));
    auto fields = Tokenize(std::string("\"x") + brk + "y\",z", ',', '"', "\r\n");
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].text, "x\r\ny");
    EXPECT_EQ(fields[1].text, "z");
  }
}

// With TrimOuterBlanks, spaces and tabs around an unquoted field are dropped, and so are blanks
// outside the quotes, but blanks inside the quotes stay: "b " keeps its space.
TEST(CsvTokenizer, TrimOuterBlanks) {
  auto fields = Tokenize("  a \t,  \"b \" ", ',', '"', "\n", true);
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].text, "a");
  EXPECT_EQ(fields[1].text, "b ");
}

// The view without a copy shows the same text as the copied field, quoted or not.
TEST(CsvTokenizer, FieldViewAgreesWithFieldText) {
  TCSVParser parser;
  parser.SetLineEnding("\n");
  // Covers a plain field, a quoted field holding a delimiter, text after a closing quote, an empty
  // field, an empty quoted pair followed by text, a doubled quote and a last row with no line
  // break.
  const std::string text = "plain,\"quoted, field\",\"ab\"cd,,\"\"tail,\"x\"\"y\"\nlast";
  // Opened on the string itself rather than through a TMemoryStream.
  parser.OpenText(text);
  std::vector<std::string> views;
  while (parser.NextField()) {
    std::string view(parser.FieldView());
    EXPECT_EQ(view, parser.FieldText());
    EXPECT_EQ(std::string(parser.FieldView()), view);  // FieldText leaves the view as it was
    views.push_back(view);
  }
  EXPECT_EQ(views, (std::vector<std::string>{"plain", "quoted, field", "abcd", "", "tail", "x\"y",
                                             "last"}));
}

// QuoteOuterBlanks defaults to true here, so fields with leading or trailing blanks are quoted
// unless quoting is turned off.
std::string Build(const std::vector<std::vector<std::string>>& rows, char quote = '"',
                  bool quoteOuterBlanks = true) {
  TCSVBuilder builder;
  builder.SetDelimiter(',');
  builder.SetQuoteChar(quote);
  builder.SetLineEnding("\r\n");
  builder.QuoteOuterBlanks = quoteOuterBlanks;
  // With no stream attached, the output is read back from DefaultStream, and Flush runs before
  // that view is taken.
  builder.Attach(nullptr);
  for (const auto& row : rows) {
    for (const auto& f : row) builder.AddField(f);
    builder.EndRow();
  }
  builder.Flush();
  return std::string(builder.DefaultStream().View());
}

// A field holding the delimiter, the quote or a line break is quoted with inner quotes doubled,
// and a lone LF or CR inside becomes CR LF; with a NUL quote character outer blanks are written
// bare.
TEST(CsvBuilder, QuotingRules) {
  struct TCase {
    const char* name;
    std::string field;
    char quote;
    std::string expected;
  } cases[] = {
      {"plain", "abc", '"', "abc\r\n"},
      {"delimiter", "a,b", '"', "\"a,b\"\r\n"},
      {"quote doubled", "say \"hi\"", '"', "\"say \"\"hi\"\"\"\r\n"},
      {"outer blank", " a ", '"', "\" a \"\r\n"},
      {"outer blank without quoting", " a ", '\0', " a \r\n"},
      {"lone LF normalised", "a\nb", '"', "\"a\r\nb\"\r\n"},
      {"lone CR normalised", "a\rb", '"', "\"a\r\nb\"\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Build({{c.field}}, c.quote), c.expected);
  }
  // Empty fields still get their delimiters, and an empty row still writes its CR LF.
  EXPECT_EQ(Build({{"a", "", "b"}, {}}), "a,,b\r\n\r\n");
}

}  // namespace
}  // namespace cellora
