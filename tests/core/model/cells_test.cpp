#include "model/cells.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace cellora {
namespace {

TEST(CellText, KeepsEveryLengthAcrossTheInlineLimit) {
  const std::string texts[] = {"",        "a",        "1234567",  "12345678",
                               "ÄÖÜ€",    "with\0nul", std::string(300, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    TsCellText t(text);
    EXPECT_EQ(t.View(), text);
    EXPECT_EQ(t.Empty(), text.empty());
    TsCellText copy = t;
    t.Assign("changed afterwards, long enough for the heap");
    EXPECT_EQ(copy.View(), text);
    TsCellText moved = std::move(copy);
    EXPECT_EQ(moved.View(), text);
    EXPECT_TRUE(copy.Empty());  // NOLINT: moved-from state is defined
  }
  std::string withNul("a\0b", 3);
  EXPECT_EQ(TsCellText(withNul).View(), withNul);
}

TEST(CellText, AssignFromItsOwnView) {
  TsCellText longText("a text longer than the inline capacity");
  longText.Assign(longText.View().substr(2, 20));
  EXPECT_EQ(longText.View(), "text longer than the");
  TsCellText shortText("abcdef");
  shortText.Assign(shortText.View().substr(1, 3));
  EXPECT_EQ(shortText.View(), "bcd");
  shortText = shortText;  // self-assignment
  EXPECT_EQ(shortText.View(), "bcd");
}

// Many cells of a file may hold one long text: copies share its storage, and a change to one
// leaves the others as they were.
TEST(CellText, CopiesShareALongText) {
  const std::string text(1 << 20, 'x');
  TsCellText original(text);
  std::vector<TsCellText> copies(1000, original);
  for (const TsCellText& copy : copies) EXPECT_EQ(copy.View().data(), original.View().data());
  copies[3].Assign("something else entirely, on the heap");
  copies[4] = copies[3];
  original.Clear();
  EXPECT_EQ(copies[0].View(), text);
  EXPECT_EQ(copies[4].View(), "something else entirely, on the heap");
  TsCellText inlineText("short");
  TsCellText inlineCopy = inlineText;
  EXPECT_NE(inlineCopy.View().data(), inlineText.View().data()) << "inline texts are values";
  EXPECT_EQ(inlineCopy.View(), "short");
}

TEST(Cell, StaysCompact) {
  EXPECT_LE(sizeof(TCell), 48u);
}

TEST(Cell, CopyIsDeep) {
  TCell a;
  a.Row = 3;
  a.Col = 4;
  a.ContentType = cctUTF8String;
  a.SetUTF8StringValue("a heap-allocated cell text value");
  a.SetRichTextParams({{0, 1, -1}, {5, 2, -1}});
  a.Flags.Include(cfHasComment);
  TCell b = a;
  a.SetUTF8StringValue("other");
  a.MutableRichTextParams()[0].FontIndex = 9;
  EXPECT_EQ(b.UTF8StringValue(), "a heap-allocated cell text value");
  EXPECT_EQ(b.RichTextParams().size(), 2u);
  EXPECT_EQ(b.RichTextParams()[0].FontIndex, 1);
  EXPECT_TRUE(b.Flags.Contains(cfHasComment));
  EXPECT_EQ(b.Row, 3u);

  TCell c;
  c.ContentType = cctNumber;
  c.NumberValue = 2.5;
  b = c;
  EXPECT_TRUE(b.UTF8StringValue().empty());
  EXPECT_TRUE(b.RichTextParams().empty());
  EXPECT_EQ(b.NumberValue, 2.5);
  EXPECT_EQ(b.Row, 0u);
}

TEST(Cell, SideRecordOnlyWhileNeeded) {
  TCell cell;
  EXPECT_TRUE(cell.RichTextParams().empty());
  EXPECT_TRUE(cell.ConditionalFormatIndex().empty());
  cell.SetConditionalFormatIndex({3, 4});
  cell.SetRichTextParams({});
  EXPECT_EQ(cell.ConditionalFormatIndex().size(), 2u);
  cell.SetConditionalFormatIndex({});
  EXPECT_TRUE(cell.ConditionalFormatIndex().empty());
  cell.MutableRichTextParams().push_back({1, 2, 3});
  EXPECT_EQ(cell.RichTextParams().front(), (TsRichTextParam{1, 2, 3}));
}

TEST(Cell, ValueSlotIsShared) {
  TCell cell;
  cell.ContentType = cctBool;
  cell.BoolValue = true;
  EXPECT_TRUE(cell.BoolValue);
  cell.ContentType = cctError;
  cell.ErrorValue = errDivideByZero;
  EXPECT_EQ(cell.ErrorValue, errDivideByZero);
  cell.ContentType = cctDateTime;
  cell.DateTimeValue = 45000.5;
  EXPECT_EQ(cell.NumberValue, 45000.5);
}

TEST(Font, EqualityIgnoresLetterCaseOfTheName) {
  struct TCase {
    const char* name;
    TsFont a, b;
    bool equal;
  };
  const TCase cases[] = {
      {"same", {"Arial", 10}, {"Arial", 10}, true},
      {"case", {"Arial", 10}, {"ARIAL", 10}, true},
      {"non-ASCII case", {"Ésope", 10}, {"éSOPE", 10}, true},
      {"name", {"Arial", 10}, {"Arial Black", 10}, false},
      {"size", {"Arial", 10}, {"Arial", 10.5f}, false},
      {"style", {"Arial", 10, {fssBold}}, {"Arial", 10}, false},
      {"colour", {"Arial", 10, {}, scRed}, {"Arial", 10}, false},
      {"position", {"Arial", 10, {}, scBlack, fpSubscript}, {"Arial", 10}, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.Hash(), c.b.Hash());
    }
  }
  std::unordered_set<TsFont> fonts{{"Calibri", 11}};
  EXPECT_TRUE(fonts.count(TsFont("calibri", 11)));
}

TsCellFormat FormatWith(TsUsedFormattingFields used) {
  TsCellFormat f;
  f.UsedFormattingFields = used;
  return f;
}

TEST(CellFormat, EqualityComparesOnlyFieldsInForce) {
  struct TCase {
    const char* name;
    TsCellFormat a, b;
    bool equal;
  };
  auto unused = [] {
    TsCellFormat f;
    f.Name = "Style";
    f.ID = 7;
    f.FontIndex = 3;
    f.HorAlignment = haCenter;
    f.NumberFormatStr = "0.00";
    f.Background.Style = fsSolidFill;
    return f;
  };
  auto font = [](int index) {
    TsCellFormat f = FormatWith(uffFont);
    f.FontIndex = index;
    return f;
  };
  auto numFormat = [](const char* text) {
    TsCellFormat f = FormatWith(uffNumberFormat);
    f.NumberFormat = nfCustom;
    f.NumberFormatStr = text;
    return f;
  };
  auto border = [](TsLineStyle style) {
    TsCellFormat f;
    f.BorderStyles[cbNorth].LineStyle = style;
    return f;
  };
  auto protection = [](TsCellProtections p) {
    TsCellFormat f;
    f.Protection = p;
    return f;
  };
  const TCase cases[] = {
      {"fields not in force", unused(), TsCellFormat(), true},
      {"font in force", font(1), font(2), false},
      {"same font", font(2), font(2), true},
      {"flags differ", FormatWith(uffWordWrap), TsCellFormat(), false},
      {"number format text", numFormat("0.00"), numFormat("0.000"), false},
      {"same number format", numFormat("0.00"), numFormat("0.00"), true},
      {"border styles always", border(lsThick), border(lsThin), false},
      {"protection always", protection(cpLockCell), protection({}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
    if (c.equal) {
      EXPECT_EQ(c.a.Hash(), c.b.Hash());
    }
  }
  std::unordered_set<TsCellFormat> formats{font(4)};
  TsCellFormat lookup = font(4);
  lookup.Name = "ignored";
  EXPECT_TRUE(formats.count(lookup));
}

}  // namespace
}  // namespace cellora
