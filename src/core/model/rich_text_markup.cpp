/*
 * Turns text with simple HTML-like tags into plain text plus font runs for a cell. TMarkupReader
 * walks the text once, keeping a stack of fonts whose bottom is the cell's font. A recognised
 * opening tag pushes a changed copy of the top font, and a recognised closing tag pops one, never
 * the bottom. Characters are appended as they come. A run is recorded when the top font differs
 * from the font of the text so far, at an index counted in code points, with the font found or
 * added in the workbook.
 */
#include "model/rich_text_markup.h"

#include <cctype>
#include <charconv>

#include "model/cell_references.h"
#include "model/workbook.h"

namespace cellora {

namespace {

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Value of attribute `name` in the tag text ("FONT face='Arial' size=12"), quotes removed.
std::string Attribute(std::string_view tag, std::string_view name) {
  std::string upper = Upper(tag);
  // The match is case-insensitive, and the first occurrence of NAME= in the tag is taken.
  size_t pos = upper.find(Upper(name) + "=");
  if (pos == std::string::npos) return {};
  // An offset found in the uppercased copy is used on the original tag; this works because toupper
  // keeps every byte in place.
  std::string_view rest = tag.substr(pos + name.size() + 1);
  if (!rest.empty() && (rest.front() == '"' || rest.front() == '\'')) {
    char quote = rest.front();
    size_t end = rest.find(quote, 1);
    // An unclosed quote takes the rest of the tag as the value.
    return std::string(rest.substr(1, end == std::string_view::npos ? rest.npos : end - 1));
  }
  size_t end = rest.find(' ');
  return std::string(rest.substr(0, end));
}

size_t CodePointCount(std::string_view s) {
  size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

class TMarkupReader {
 public:
  TMarkupReader(TsWorkbook& book, const TsFont& cellFont) : book_(book), base_(cellFont) {
    stack_.push_back(cellFont);
  }

  void Run(std::string_view html, std::string& plain, std::vector<TsRichTextParam>& runs) {
    size_t i = 0;
    while (i < html.size()) {
      // A '<' with no later '>', or a tag ApplyTag does not recognise, is kept as a literal
      // character and scanning resumes at the next byte. So "a < b" and a tag such as <p> stay in
      // the text.
      size_t close = html[i] == '<' ? html.find('>', i) : std::string_view::npos;
      if (close == std::string_view::npos || !ApplyTag(html.substr(i + 1, close - i - 1))) {
        AppendChar(html[i]);
        ++i;
      } else {
        i = close + 1;
      }
    }
    plain = std::move(text_);
    runs = std::move(runs_);
  }

 private:
  bool ApplyTag(std::string_view tag) {
    bool closing = !tag.empty() && tag.front() == '/';
    if (closing) tag.remove_prefix(1);
    // The name ends at the first space, so "br /" also gives BR.
    std::string name = Upper(tag.substr(0, tag.find(' ')));
    if (name == "BR" || name == "BR/") {
      AppendChar('\n');
      return true;
    }
    // For a closing tag the font built here is unused: any recognised closing tag pops the top
    // font, whatever tag opened it.
    TsFont font = stack_.back();
    if (name == "B" || name == "STRONG")
      font.Style.Include(fssBold);
    else if (name == "I" || name == "EM")
      font.Style.Include(fssItalic);
    else if (name == "U" || name == "INS")
      font.Style.Include(fssUnderline);
    else if (name == "S" || name == "DEL")
      font.Style.Include(fssStrikeOut);
    else if (name == "SUB")
      font.Position = fpSubscript;
    else if (name == "SUP")
      font.Position = fpSuperscript;
    else if (name == "FONT")
      ApplyFontAttributes(tag, font);
    else
      return false;
    if (closing) {
      // The cell's font at the bottom is never popped, so surplus closing tags change nothing.
      if (stack_.size() > 1) stack_.pop_back();
    } else {
      stack_.push_back(font);
    }
    return true;
  }

  void ApplyFontAttributes(std::string_view tag, TsFont& font) {
    std::string face = Attribute(tag, "face");
    if (!face.empty()) font.FontName = face;
    std::string size = Attribute(tag, "size");
    float value = 0;
    if (!size.empty() &&
        std::from_chars(size.data(), size.data() + size.size(), value).ec == std::errc() &&
        value > 0)
      font.Size = value;
    std::string color = Attribute(tag, "color");
    if (!color.empty()) {
      TsColor c = HTMLColorStrToColor(color);
      // Colors that HTMLColorStrToColor cannot read come back as scNotDefined and are ignored.
      if (c != scNotDefined) font.Color = c;
    }
  }

  void AppendChar(char c) {
    const TsFont& font = stack_.back();
    // Runs begin only at the first byte of a code point, so a font change never splits a UTF-8
    // sequence.
    bool startsCodePoint = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    if (startsCodePoint && !(font == current_)) {
      int32_t index = static_cast<int32_t>(CodePointCount(text_));
      int32_t fontIndex = book_.FindOrAddFont(font);
      if (!runs_.empty() && runs_.back().FirstIndex == index) runs_.pop_back();
      // Text that starts in the cell's font needs no run at index 0. Once any run exists, a return
      // to the cell's font does get one.
      if (runs_.empty() && index == 0 && font == base_) {
        // text starting in the cell's own font needs no run
      } else {
        runs_.push_back({index, fontIndex, -1});
      }
      current_ = font;
    }
    text_ += c;
  }

  TsWorkbook& book_;
  TsFont base_;
  // The font of the text appended so far. Starting at base_ means leading plain text adds no run.
  TsFont current_ = base_;
  std::vector<TsFont> stack_;
  std::string text_;
  std::vector<TsRichTextParam> runs_;
};

}  // namespace

void HTMLToRichText(TsWorkbook& book, const TsFont& cellFont, std::string_view html,
                    std::string& plainText, std::vector<TsRichTextParam>& runs) {
  runs.clear();
  // Text without '<' is copied as is with no runs, and the workbook's fonts are left alone.
  if (html.find('<') == std::string_view::npos) {
    plainText = html;
    return;
  }
  TMarkupReader(book, cellFont).Run(html, plainText, runs);
}

}  // namespace cellora
