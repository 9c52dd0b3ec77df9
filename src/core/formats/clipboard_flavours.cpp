/*
 * Converts a copied block to and from three clipboard flavours. Our own flavour is a text header
 * (magic line, area and shift flag, source sheet name) followed by the block's workbook written as
 * XLSX; DeserializeBlock checks the header and reads the package back. The text flavour writes
 * tab-separated displayed values with quoting and reads them back through SplitText and WriteField
 * into a block made by NewBlock from `like`. The HTML flavour writes a styled table from each
 * cell's font, fill and alignment, and reads the first top-level table with a small tag scanner
 * that collects THtmlCell records before writing them into a fresh block.
 */
#include "formats/clipboard_flavours.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

#include "base/ascii.h"
#include "base/exceptions.h"
#include "formats/workbook_io.h"
#include "formats/zip/streams.h"
#include "model/workbook.h"
#include "model/worksheet.h"

namespace cellora {

namespace {

// First line of our flavour; DeserializeBlock rejects any bytes not starting with exactly this,
// trailing newline included.
constexpr std::string_view kBlockMagic = "CELLORA-CELLS 1\n";

// --- Our own flavour -----------------------------------------------------------------------------

std::string Header(const TsClipboardBlock& block) {
  // Example: rows 2..4, columns 0..1 of "Sheet1" with ShiftFormulas give "CELLORA-CELLS 1\n2 0 4 1
  // 1\nSheet1\n", and the XLSX bytes follow the last newline.
  const TsCellRange& a = block.Area;
  return fmt::format("{}{} {} {} {} {}\n{}\n", kBlockMagic, a.Row1, a.Col1, a.Row2, a.Col2,
                     block.ShiftFormulas ? 1 : 0, block.SourceSheet);
}

// --- Text ------------------------------------------------------------------------------------------

bool NeedsQuotes(std::string_view field) {
  // Tabs and line breaks would otherwise split the field, and a leading quote would open a quoted
  // field on reading.
  return field.find_first_of("\t\r\n\"") != std::string_view::npos;
}

// Example: a"b becomes "a""b", which SplitText reads back as a"b.
void AppendField(std::string& out, std::string_view field) {
  if (!NeedsQuotes(field)) {
    out += field;
    return;
  }
  out += '"';
  for (char ch : field) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
}

// Fields of tab-separated text; a field that starts with a double quote is quoted and may hold
// tabs, line breaks and doubled quotes.
std::vector<std::vector<std::string>> SplitText(std::string_view text) {
  // Starts with one empty line so the first field has somewhere to go.
  std::vector<std::vector<std::string>> lines(1);
  std::string field;
  size_t i = 0;
  bool fieldStart = true;
  while (i < text.size()) {
    const char ch = text[i];
    // Only a quote at the very start of a field opens a quoted field; anywhere else it is kept
    // literally.
    if (fieldStart && ch == '"') {
      ++i;
      while (i < text.size()) {
        if (text[i] == '"') {
          // A doubled quote inside the quotes is one literal quote; a single quote ends the quoted
          // part, and any characters after it up to the next separator join the same field.
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += text[i++];
      }
      fieldStart = false;
      continue;
    }
    fieldStart = false;
    if (ch == '\t') {
      lines.back().push_back(std::move(field));
      field.clear();
      fieldStart = true;
    } else if (ch == '\n' || ch == '\r') {
      // CR LF counts as one line break, so Windows text gives no empty lines in between.
      if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.back().push_back(std::move(field));
      field.clear();
      lines.emplace_back();
      fieldStart = true;
    } else {
      field += ch;
    }
    ++i;
  }
  // Adds the last field unless the text ended at a line break, where the new line is still empty;
  // "a\t" still ends with an empty second field.
  if (!fieldStart || !field.empty() || !lines.back().empty()) lines.back().push_back(std::move(field));
  // Trailing blank lines carry nothing.
  auto blank = [](const std::vector<std::string>& line) {
    return std::all_of(line.begin(), line.end(), [](const std::string& f) {
      return f.find_first_not_of(" \t\r\n") == std::string::npos;
    });
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  // An all-blank text thus gives no lines at all.
  return lines;
}

// A value as typed into a cell (numbers, dates, booleans detected), except that text from another
// program is never taken for rich-text markup, as typed text with "<" would be.
void WriteTyped(TsWorksheet& sheet, PCell cell, const std::string& text) {
  // A '<' anywhere sends the whole value through WriteText, so such a field is not detected as a
  // number or date either.
  if (text.find('<') != std::string::npos) sheet.WriteText(cell, text);
  else sheet.WriteCellValueAsString(cell, text);
}

void WriteField(TsWorksheet& sheet, uint32_t row, uint32_t col, const std::string& field,
                bool formulasAsText) {
  // An empty field leaves the cell absent instead of creating an empty one.
  if (field.empty()) return;
  PCell cell = sheet.GetCell(row, col);
  // A lone "=" is not taken for a formula. This check runs whatever formulasAsText is, so any
  // longer field starting with "=" is stored as formula text.
  if (field.size() > 1 && field.front() == '=') {
    sheet.Formulas.AddFormula(row, col, field.substr(1));  // kept as text, parsed when pasted
    // The flag marks the cell as a formula cell; the formula text itself is held in
    // sheet.Formulas.
    cell->Flags.Include(cfHasFormula);
    return;
  }
  // With formulasAsText the remaining fields are stored verbatim, with no number or date
  // detection.
  if (formulasAsText) sheet.WriteText(cell, field);
  else WriteTyped(sheet, cell, field);
}

// --- HTML ------------------------------------------------------------------------------------------

std::string HtmlEscape(std::string_view text) {
  // Line feeds become <br> and carriage returns are dropped, so CR LF yields a single break.
  std::string out;
  for (char ch : text) {
    switch (ch) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      case '\r': break;
      default: out += ch;
    }
  }
  return out;
}

std::string CssColor(TsColor color) {
  // TsColor holds red in its low byte, then green, then blue; e.g. 0x0000FF gives "#FF0000".
  return fmt::format("#{:02X}{:02X}{:02X}", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

bool PlainColor(TsColor color) {
  // Only a colour with none of the not-defined, transparent or palette-index bits set is a literal
  // RGB value CSS can show.
  return (color & (scNotDefined | scTransparent | scPaletteIndexMask)) == 0;
}

std::string CellStyle(const TsWorksheet& sheet, const TCell& cell) {
  std::string style;
  const TsFont* font = sheet.ReadCellFont(&cell);
  if (font) {
    if (font->Style.Contains(fssBold)) style += "font-weight:bold;";
    if (font->Style.Contains(fssItalic)) style += "font-style:italic;";
    if (font->Style.Contains(fssUnderline)) style += "text-decoration:underline;";
    // Black text, like a white fill below, is left out, so default cells carry no style.
    if (font->Color != scBlack && PlainColor(font->Color)) style += "color:" + CssColor(font->Color) + ";";
  }
  const TsColor fill = sheet.ReadBackgroundColor(&cell);
  if (PlainColor(fill) && fill != scWhite) style += "background-color:" + CssColor(fill) + ";";
  switch (sheet.ReadHorAlignment(&cell)) {
    case haLeft: style += "text-align:left;"; break;
    case haCenter: style += "text-align:center;"; break;
    case haRight: style += "text-align:right;"; break;
    // With no alignment set, only numbers and dates are right-aligned.
    default:
      if (cell.ContentType == cctNumber || cell.ContentType == cctDateTime) style += "text-align:right;";
  }
  return style;
}

struct THtmlTag {
  std::string Name;  // lower case, "/" first for an end tag
  std::string Attributes;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The value of attribute `name` in a tag's attribute text, or empty.
std::string Attribute(std::string_view attrs, std::string_view name) {
  // The search runs on a lower-cased copy of the same length, so indices found there also address
  // the original text and values keep their case; `name` must be given in lower case.
  const std::string lower = Lower(attrs);
  size_t at = 0;
  while ((at = lower.find(name, at)) != std::string::npos) {
    // A match must start the text or follow white space, so looking for "rowspan" does not hit
    // "data-rowspan".
    const bool startOk = at == 0 || std::isspace(static_cast<unsigned char>(lower[at - 1]));
    size_t i = at + name.size();
    while (i < lower.size() && lower[i] == ' ') ++i;
    // A rejected match resumes the search after it, so a later occurrence can still be found.
    if (!startOk || i >= lower.size() || lower[i] != '=') {
      at += name.size();
      continue;
    }
    ++i;
    while (i < lower.size() && lower[i] == ' ') ++i;
    if (i >= lower.size()) return {};
    // A quoted value ends at the matching quote, or at the end when unclosed; an unquoted value
    // ends at white space or '>'. Example: ` colspan="2"` gives "2".
    if (attrs[i] == '"' || attrs[i] == '\'') {
      const char q = attrs[i];
      const size_t end = attrs.find(q, i + 1);
      return std::string(attrs.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
    }
    size_t end = i;
    while (end < attrs.size() && !std::isspace(static_cast<unsigned char>(attrs[end])) && attrs[end] != '>') ++end;
    return std::string(attrs.substr(i, end - i));
  }
  return {};
}

// Encodes one code point as UTF-8, e.g. 0xE9 gives 0xC3 0xA9; values from 0x110000 up append
// nothing.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x110000) {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Text of an HTML text run: entities decoded.
void AppendDecoded(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out += text[i];
      continue;
    }
    // An ampersand with no semicolon within the next ten characters is kept literally, as is any
    // unknown entity name.
    const size_t semi = text.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out += '&';
      continue;
    }
    const std::string_view name = text.substr(i + 1, semi - i - 1);
    uint32_t cp = 0;
    bool ok = true;
    if (!name.empty() && name[0] == '#') {
      // from_chars accepts no 0x prefix, hence the digits start after the x; "&#;" has no digits,
      // fails and stays literal.
      const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
      const std::string_view digits = name.substr(hex ? 2 : 1);
      ok = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10).ec == std::errc();
    } else if (name == "amp") cp = '&';
    else if (name == "lt") cp = '<';
    else if (name == "gt") cp = '>';
    else if (name == "quot") cp = '"';
    else if (name == "apos") cp = '\'';
    else if (name == "nbsp") cp = 0xA0;
    else ok = false;
    if (!ok) {
      out += '&';
      continue;
    }
    // A non-breaking space becomes a plain space so CollapseSpaces can fold it with the others;
    // setting i to the semicolon skips the whole entity.
    AppendUtf8(out, cp == 0xA0 ? ' ' : cp);
    i = semi;
  }
}

// HTML collapses white space; a <br> gives a real line break (kept as '\n' here).
std::string CollapseSpaces(const std::string& text) {
  // Example: "  a \n b  " gives "a\nb": runs of spaces become one, spaces around a break are
  // dropped, and leading and trailing spaces and breaks are trimmed.
  std::string out;
  bool space = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f') {
      space = true;
      continue;
    }
    if (ch == '\n') {  // from <br> or a paragraph end
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\n';
      space = false;
      continue;
    }
    // A pending space is written only between visible characters, never at the start or right
    // after a break.
    if (space && !out.empty() && out.back() != '\n') out += ' ';
    space = false;
    out += ch;
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  size_t start = out.find_first_not_of(" \n");
  return start == std::string::npos ? std::string() : out.substr(start);
}

// Filled while the HTML is scanned, then written to the sheet once the block's size is known.
struct THtmlCell {
  uint32_t Row = 0, Col = 0, RowSpan = 1, ColSpan = 1;
  std::string Text;  // raw text with '\n' for line breaks, spaces not yet collapsed
  std::string Value; // a number from sdval or x:num
  bool Bold = false, Italic = false, Underline = false;
};

}  // namespace

// --- Our own flavour -------------------------------------------------------------------------------

std::string SerializeBlock(const TsClipboardBlock& block) {
  // The whole block workbook goes into the package; the Area in the header picks the copied
  // rectangle out of it.
  TMemoryStream stream;
  WriteToStream(*block.Book, stream, sfOOXML);
  return Header(block) + stream.TakeString();
}

bool DeserializeBlock(std::string_view bytes, TsClipboardBlock& block) {
  if (!bytes.starts_with(kBlockMagic)) return false;
  bytes.remove_prefix(kBlockMagic.size());
  // line1 ends the area line and line2 ends the sheet-name line; everything after line2 is the
  // package.
  const size_t line1 = bytes.find('\n');
  if (line1 == std::string_view::npos) return false;
  const size_t line2 = bytes.find('\n', line1 + 1);
  if (line2 == std::string_view::npos) return false;
  std::istringstream area{std::string(bytes.substr(0, line1))};
  TsCellRange a;
  int shift = 1;
  // Five numbers must parse and the area must not be reversed, otherwise false is returned and
  // block is left alone.
  if (!(area >> a.Row1 >> a.Col1 >> a.Row2 >> a.Col2 >> shift) || a.Row1 > a.Row2 || a.Col1 > a.Col2)
    return false;
  auto book = std::make_unique<TsWorkbook>();
  book->Options.Include(boIgnoreFormulas);
  book->Options.Include(boReadFormulas);
  TMemoryStream stream{std::string(bytes.substr(line2 + 1))};
  try {
    // Any ETabulo while reading means the bytes are not a readable block; other exceptions
    // propagate.
    ReadFromStream(*book, stream, sfOOXML);
  } catch (const ETabulo&) {
    return false;
  }
  if (book->GetWorksheetCount() == 0) return false;
  // block is assigned only after every check has passed; a deserialized block has no source
  // workbook and is never a cut.
  block.Book = std::move(book);
  block.Area = a;
  block.ShiftFormulas = shift != 0;
  block.SourceSheet = std::string(bytes.substr(line1 + 1, line2 - line1 - 1));
  block.SourceBook = nullptr;
  block.Cut = false;
  return true;
}

// --- Text ------------------------------------------------------------------------------------------

std::string BlockToText(const TsClipboardBlock& block, bool formulas) {
  std::string out;
  TsWorksheet& sheet = block.Sheet();
  // Every row, the last included, ends with '\n', and every cell of the area yields a field, empty
  // when the cell does not exist, so columns stay aligned.
  for (uint64_t r = block.Area.Row1; r <= block.Area.Row2; ++r) {
    for (uint64_t c = block.Area.Col1; c <= block.Area.Col2; ++c) {
      if (c > block.Area.Col1) out += '\t';
      const TCell* cell = sheet.FindCell(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
      if (!cell) continue;
      // With formulas, a formula cell gives "=" plus its formula text; every other cell gives its
      // displayed text.
      if (formulas && cell->HasFormula()) AppendField(out, "=" + sheet.ReadFormula(cell));
      else AppendField(out, sheet.ReadAsText(cell));
    }
    out += '\n';
  }
  return out;
}

TsClipboardBlock BlockFromText(std::string_view text, const TsWorkbook& like, bool formulasAsText) {
  const auto lines = SplitText(text);
  size_t cols = 0;
  // The widest line sets the block's width; shorter lines leave their last columns empty.
  for (const auto& line : lines) cols = std::max(cols, line.size());
  // An empty text still gives a 1×1 block; fields are written from row and column 0.
  TsClipboardBlock block = NewBlock(like, static_cast<uint32_t>(std::max<size_t>(lines.size(), 1)),
                                    static_cast<uint32_t>(std::max<size_t>(cols, 1)));
  // Pasted text carries no relative formulas to shift.
  block.ShiftFormulas = false;
  TsWorksheet& sheet = block.Sheet();
  for (size_t r = 0; r < lines.size(); ++r)
    for (size_t c = 0; c < lines[r].size(); ++c)
      WriteField(sheet, static_cast<uint32_t>(r), static_cast<uint32_t>(c), lines[r][c], formulasAsText);
  return block;
}

// --- HTML ------------------------------------------------------------------------------------------

std::string BlockToHtml(const TsClipboardBlock& block) {
  TsWorksheet& sheet = block.Sheet();
  std::string out =
      "<html><head><meta charset=\"utf-8\"></head><body>\n<table border=\"1\" cellspacing=\"0\">\n";
  for (uint64_t r = block.Area.Row1; r <= block.Area.Row2; ++r) {
    out += "<tr>";
    for (uint64_t c = block.Area.Col1; c <= block.Area.Col2; ++c) {
      const TCell* cell = sheet.FindCell(static_cast<uint32_t>(r), static_cast<uint32_t>(c));
      std::string attrs;
      // A merged range is written once, at its top-left cell, with rowspan and colspan; its other
      // cells emit no <td>, since the spans cover them. Example: a merge over rows 1..2 and
      // columns 3..5 gives rowspan="2" colspan="3".
      if (cell && cell->Flags.Contains(cfMerged)) {
        uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        if (!sheet.FindMergedRange(cell, r1, c1, r2, c2)) continue;
        if (r1 != r || c1 != c) continue;  // covered by the merge's first cell
        if (r2 > r1) attrs += fmt::format(" rowspan=\"{}\"", r2 - r1 + 1);
        if (c2 > c1) attrs += fmt::format(" colspan=\"{}\"", c2 - c1 + 1);
      }
      if (!cell) {
        out += "<td></td>";
        continue;
      }
      const std::string style = CellStyle(sheet, *cell);
      if (!style.empty()) attrs += " style=\"" + style + "\"";
      // The raw number goes into sdval next to the displayed text, so BlockFromHtml can restore
      // the value instead of parsing formatted text.
      if (cell->ContentType == cctNumber) attrs += fmt::format(" sdval=\"{}\"", cell->NumberValue);
      out += "<td" + attrs + ">" + HtmlEscape(sheet.ReadAsText(cell)) + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</body></html>\n";
  return out;
}

bool BlockFromHtml(std::string_view html, const TsWorkbook& like, TsClipboardBlock& result) {
  // The first table outside comments.
  const std::string lower = Lower(html);
  size_t table = 0;
  for (;;) {
    table = lower.find('<', table);
    if (table == std::string::npos) return false;
    if (lower.compare(table, 4, "<!--") == 0) {
      const size_t end = lower.find("-->", table);
      if (end == std::string::npos) return false;
      table = end + 3;
      continue;
    }
    if (lower.compare(table, 6, "<table") == 0) break;
    ++table;
  }
  std::vector<THtmlCell> cells;
  std::set<std::pair<uint32_t, uint32_t>> taken;  // by rowspans from rows above
  // Row stays -1 until the first <tr>; a cell before any <tr> goes into row 0.
  int64_t row = -1;
  uint32_t col = 0;
  THtmlCell* cell = nullptr;
  int depth = 0;
  size_t i = table;
  while (i < html.size()) {
    if (html[i] != '<') {
      const size_t next = html.find('<', i);
      const std::string_view text = html.substr(i, next == std::string_view::npos ? std::string_view::npos : next - i);
      // Text is kept only inside an open cell of the outer table; text between cells and inside
      // nested tables is dropped.
      if (cell && depth == 1) AppendDecoded(cell->Text, text);
      if (next == std::string_view::npos) break;
      i = next;
      continue;
    }
    if (html.substr(i, 4) == "<!--") {
      const size_t end = html.find("-->", i);
      i = end == std::string_view::npos ? html.size() : end + 3;
      continue;
    }
    const size_t close = html.find('>', i);
    if (close == std::string_view::npos) break;
    std::string_view inner = html.substr(i + 1, close - i - 1);
    i = close + 1;
    // Tag names end at white space or '/', so "<br/>" and "<br />" both read as br.
    const bool end = !inner.empty() && inner.front() == '/';
    if (end) inner.remove_prefix(1);
    size_t nameEnd = 0;
    while (nameEnd < inner.size() && !std::isspace(static_cast<unsigned char>(inner[nameEnd])) && inner[nameEnd] != '/')
      ++nameEnd;
    const std::string name = Lower(inner.substr(0, nameEnd));
    const std::string_view attrs = inner.substr(nameEnd);
    // depth counts nested tables; the end tag that brings it back to zero closes the outer table
    // and ends the scan.
    if (name == "table") {
      depth += end ? -1 : 1;
      if (depth == 0) break;
      continue;
    }
    if (depth != 1) continue;  // tables inside a cell: only their text would matter
    if (name == "tr" && !end) {
      ++row;
      col = 0;
      cell = nullptr;
    } else if ((name == "td" || name == "th") && !end) {
      if (row < 0) row = 0;
      while (taken.contains({static_cast<uint32_t>(row), col})) ++col;
      THtmlCell c;
      c.Row = static_cast<uint32_t>(row);
      c.Col = col;
      // A missing or non-numeric span gives 0 from atoi and is clamped to 1; large spans are
      // capped, bounding the block's size.
      c.RowSpan = static_cast<uint32_t>(std::clamp(std::atoi(Attribute(attrs, "rowspan").c_str()), 1, 10000));
      c.ColSpan = static_cast<uint32_t>(std::clamp(std::atoi(Attribute(attrs, "colspan").c_str()), 1, 1000));
      c.Value = Attribute(attrs, "sdval");
      // sdval, as written by BlockToHtml, wins over x:num.
      if (c.Value.empty()) c.Value = Attribute(attrs, "x:num");
      const std::string style = Lower(Attribute(attrs, "style"));
      // th cells count as bold.
      c.Bold = name == "th" || style.find("font-weight:bold") != std::string::npos ||
               style.find("font-weight: bold") != std::string::npos;
      c.Italic = style.find("italic") != std::string::npos;
      c.Underline = style.find("underline") != std::string::npos;
      for (uint32_t dr = 0; dr < c.RowSpan; ++dr)
        for (uint32_t dc = 0; dc < c.ColSpan; ++dc)
          if (dr > 0) taken.insert({c.Row + dr, c.Col + dc});
      col += c.ColSpan;
      cells.push_back(std::move(c));
      // The pointer is taken after push_back, which may move the elements.
      cell = &cells.back();
    } else if ((name == "td" || name == "th") && end) {
      cell = nullptr;
    } else if (cell) {
      // Markup inside a cell only adds line breaks and bold, italic or underline; other tags are
      // ignored.
      if (name == "br" || (name == "p" && end) || (name == "div" && end)) cell->Text += '\n';
      else if (!end && (name == "b" || name == "strong")) cell->Bold = true;
      else if (!end && (name == "i" || name == "em")) cell->Italic = true;
      else if (!end && name == "u") cell->Underline = true;
    }
  }
  if (cells.empty()) return false;
  uint32_t rows = 0, cols = 0;
  for (const THtmlCell& c : cells) {
    // The block size covers every cell together with its spans.
    rows = std::max(rows, c.Row + c.RowSpan);
    cols = std::max(cols, c.Col + c.ColSpan);
  }
  TsClipboardBlock block = NewBlock(like, rows, cols);
  block.ShiftFormulas = false;
  TsWorksheet& sheet = block.Sheet();
  for (const THtmlCell& c : cells) {
    const std::string text = CollapseSpaces(c.Text);
    PCell dest = nullptr;
    double number = 0;
    // A value attribute that parses as a number overrides the text; otherwise text with a line
    // break is stored as plain text and single-line text is typed.
    if (!c.Value.empty() &&
        std::from_chars(c.Value.data(), c.Value.data() + c.Value.size(), number).ec == std::errc()) {
      dest = sheet.GetCell(c.Row, c.Col);
      sheet.WriteNumber(dest, number);
    } else if (!text.empty()) {
      dest = sheet.GetCell(c.Row, c.Col);
      if (text.find('\n') != std::string::npos) sheet.WriteText(dest, text);
      else WriteTyped(sheet, dest, text);
    }
    // Font styles go only on cells that got a value; empty styled cells are not created.
    if (dest && (c.Bold || c.Italic || c.Underline)) {
      TsFontStyles styles;
      if (c.Bold) styles.Include(fssBold);
      if (c.Italic) styles.Include(fssItalic);
      if (c.Underline) styles.Include(fssUnderline);
      sheet.WriteFontStyle(dest, styles);
    }
    // Spans become merged ranges even when the cell itself stayed empty.
    if (c.RowSpan > 1 || c.ColSpan > 1)
      sheet.MergeCells(c.Row, c.Col, c.Row + c.RowSpan - 1, c.Col + c.ColSpan - 1);
  }
  // result is replaced only on success.
  result = std::move(block);
  return true;
}

TsClipboardBlock PlaceCustomBlock(const TsClipboardBlock& text, const TsWorkbook& like, uint32_t originRow,
                                  uint32_t originCol) {
  // Starts as a 1×1 block, then takes the text block's size placed at the origin.
  TsClipboardBlock placed = NewBlock(like, 1, 1);
  placed.Area = {originRow, originCol, originRow + text.Rows() - 1, originCol + text.Cols() - 1};
  placed.ShiftFormulas = true;
  TsWorksheet& to = placed.Sheet();
  TsWorksheet& from = text.Sheet();
  for (TCell* cell : from.Cells) {
    // Each cell moves by (originRow, originCol), so the text's cell at (0,0) lands on the origin.
    PCell dest = to.GetCell(originRow + cell->Row, originCol + cell->Col);
    if (cell->HasFormula()) {
      // Formula text is copied unparsed; with ShiftFormulas set, a paste shifts it by the distance
      // from the origin.
      to.Formulas.AddFormula(dest->Row, dest->Col, from.ReadFormula(cell));
      dest->Flags.Include(cfHasFormula);
    } else {
      // Every other cell becomes text holding its UTF-8 string value.
      to.WriteText(dest, cell->UTF8StringValue());
    }
  }
  return placed;
}

}  // namespace cellora
