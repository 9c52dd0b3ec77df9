/*
 * Checks the conversion between spreadsheet number format strings and OpenDocument number styles
 * in both directions. TsSpreadOpenDocNumFormatParser turns a format string into the XML of a style
 * with the given name. TsOdsNumberStyles reads such XML back into format strings found by style
 * name. The first test looks for pieces of the writer's output; the second feeds that output to
 * the reader and expects the same string back.
 */
#include <gtest/gtest.h>

#include "formats/ods/ods_number_styles.h"
#include "numformat/format_settings.h"

namespace cellora {
namespace {

// Each piece must appear somewhere in the output, in any order. For two sections, the positive one
// becomes style NP0, applied under value()>=0, and the red negative one becomes the main style N.
// With three sections, the negative one becomes NP1, applied under value()<0.
TEST(OdsNumberStyles, StylesBuiltFromFormatStrings) {
  struct TCase {
    const char* format;
    std::vector<std::string> pieces;
  } cases[] = {
      {"0.00%",
       {"<number:percentage-style style:name=\"N\">",
        "<number:number number:min-integer-digits=\"1\" number:decimal-places=\"2\" />"
        "<number:text>%</number:text>"}},
      {"#,##0.00;[red]-#,##0.00",
       {"<number:number-style style:name=\"NP0\"><number:number number:min-integer-digits=\"1\" "
        "number:grouping=\"true\" number:decimal-places=\"2\" /></number:number-style>",
        "<number:number-style style:name=\"N\"><style:text-properties fo:color=\"#FF0000\" />",
        "<style:map style:apply-style-name=\"NP0\" style:condition=\"value()&gt;=0\" />"}},
      {"[h]:mm:ss",
       {"<number:time-style style:name=\"N\" number:truncate-on-overflow=\"false\">"
        "<number:hours /><number:text>:</number:text><number:minutes number:style=\"long\" />"
        "<number:text>:</number:text><number:seconds number:style=\"long\" />"}},
      {"0.0E+00",
       {"<number:scientific-number number:min-integer-digits=\"1\" number:decimal-places=\"1\" "
        "number:min-exponent-digits=\"2\" />"}},
      {"#,##0,", {"number:display-factor=\"1000\""}},
      {"# ?/8", {"<number:fraction number:min-integer-digits=\"0\" number:min-numerator-digits=\"1\" "
                 "number:min-denominator-digits=\"1\" number:denominator-value=\"8\" />"}},
      {"yyyy-mm-dd", {"<number:date-style style:name=\"N\"><number:year number:style=\"long\" />"
                      "<number:text>-</number:text><number:month number:style=\"long\" />"}},
      {"@", {"<number:text-style style:name=\"N\"><number:text-content /></number:text-style>"}},
      {"0;-0;\"zero\"",
       {"style:name=\"NP1\"", "<style:map style:apply-style-name=\"NP1\" style:condition=\"value()&lt;0\" />"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.format);
    // DefaultFormatSettings supplies the locale's separators; "N" is the name given to the main
    // style.
    std::string xml = TsSpreadOpenDocNumFormatParser(c.format, DefaultFormatSettings())
                          .BuildNumberStyleXML("N");
    for (const std::string& piece : c.pieces) EXPECT_NE(xml.find(piece), std::string::npos) << xml;
  }
}

// What the writer makes of a format string, the reader turns back into the same string.
TEST(OdsNumberStyles, ReadingGivesTheFormatBack) {
  // Minutes are spelled nn here because the round trip must return exactly the string that went
  // in.
  const char* formats[] = {"0.00%", "#,##0.00;[red]-#,##0.00", "[h]:nn:ss", "0.0E+00", "#,##0,",
                           "yyyy-mm-dd", "@", "0.00", "0;(0);\"zero\"", "hh:nn:ss.000",
                           "0.0#"};
  for (const char* format : formats) {
    SCOPED_TRACE(format);
    // The style XML is wrapped in a single root so it parses as one document, and ReadFrom reads
    // the styles under that root.
    std::string xml = "<r>" +
                      TsSpreadOpenDocNumFormatParser(format, DefaultFormatSettings())
                          .BuildNumberStyleXML("N") +
                      "</r>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(xml.c_str()));
    TsOdsNumberStyles styles;
    styles.ReadFrom(doc.child("r"));
    ASSERT_NE(styles.Find("N"), nullptr);
    EXPECT_EQ(*styles.Find("N"), format);
  }
}

}  // namespace
}  // namespace cellora
