/*
 * Tokenizes and builds delimited text. The parser keeps the whole text, in owned_ or in the
 * caller's buffer, and reads it through a one-character lookahead (current_, eof_, eol_).
 * NextField advances the row or column, and ParseField then picks ParseQuoted or ParseUnquoted;
 * both leave current_ on the character after the field. The builder appends fields to a string
 * buffer, adding delimiters and quoting and doubling quotes where needed. It writes the buffer to
 * the attached stream once it reaches 64 KiB, on Attach, on Flush and on destruction.
 */
#include "formats/csv/csv_handler.h"

namespace cellora {

namespace {
constexpr size_t kFlushSize = 1 << 16;
}

void TCSVHandler::SetDelimiter(char delimiter) { delimiter_ = delimiter; }

void TCSVHandler::SetQuoteChar(char quoteChar) {
  quoteChar_ = quoteChar;
  doubleQuote_ = std::string(2, quoteChar);
}

// --- TCSVParser -----------------------------------------------------------------------------

void TCSVParser::Open(TStream& stream) {
  TMemoryStream memory;
  // The whole stream is read from its start whatever its position, and owned_ keeps the bytes that
  // text_ views.
  stream.SetPosition(0);
  memory.CopyFrom(stream);
  owned_ = memory.TakeString();
  text_ = owned_;
  Reset();
}

void TCSVParser::OpenText(std::string_view text) {
  owned_.clear();
  text_ = text;
  Reset();
}

void TCSVParser::Reset() {
  pos_ = 0;
  row_ = 0;
  // col_ starts at -1, so the first NextField yields row 0, column 0.
  col_ = -1;
  maxColCount_ = 0;
  field_.clear();
  view_ = {};
  ReadChar();
}

void TCSVParser::SkipLineBreak() {
  if (current_ == '\r') ReadChar();
  if (current_ == '\n') ReadChar();
}

bool TCSVParser::NextField() {
  // A row's field count col_ + 1 raises maxColCount_ once its line end or the text's end is
  // reached; after fields 0 to 3 it becomes 4.
  if ((eol_ || eof_) && maxColCount_ < col_ + 1) maxColCount_ = col_ + 1;
  if (eof_) return false;
  if (eol_) {
    SkipLineBreak();
    // A line break at the very end of the text opens no empty row.
    if (eof_) return false;
    col_ = 0;
    ++row_;
  } else {
    ++col_;
  }
  // From the second field on, current_ is the delimiter that ended the previous field. At column 0
  // it is the field's own first character, so a leading delimiter gives an empty first field.
  if (col_ > 0 && current_ == delimiter_) ReadChar();
  ParseField();
  return true;
}

void TCSVParser::ParseField() {
  field_.clear();
  if (TrimOuterBlanks)
    while (current_ == ' ') ReadChar();
  if (quoteChar_ != '\0' && current_ == quoteChar_ && !eof_)
    ParseQuoted();
  else
    ParseUnquoted();
}

void TCSVParser::ParseUnquoted() {
  // Scan the run in place: the hot loop touches no per-character state.
  size_t start = pos_ - (eof_ ? 0 : 1);
  size_t end = start;
  // pos_ already points past current_, so the run starts one byte back unless the end was reached.
  while (end < text_.size()) {
    char c = text_[end];
    if (c == delimiter_ || c == '\r' || c == '\n') break;
    ++end;
  }
  std::string_view run = text_.substr(start, end - start);
  if (TrimOuterBlanks)
    while (!run.empty() && (run.back() == ' ' || run.back() == '\t')) run.remove_suffix(1);
  // field_ holds text here only when ParseQuoted calls in after a closing quote, so "ab"cd yields
  // abcd.
  if (field_.empty()) {
    view_ = run;  // the common plain field: no copy
  } else {
    field_.append(run);  // text after a closing quote
    view_ = field_;
  }
  pos_ = end;
  ReadChar();
}

void TCSVParser::ParseQuoted() {
  ReadChar();  // the opening quote
  for (;;) {
    while (!eof_ && current_ != quoteChar_) {
      if (eol_) {
        field_ += lineEnding_;
        SkipLineBreak();
      } else {
        field_ += current_;
        ReadChar();
      }
    }
    if (eof_) break;
    ReadChar();  // past the quote
    // A doubled quote adds one quote and keeps the field open; a single quote closes it, and an
    // unclosed quote takes the rest of the text.
    if (current_ == quoteChar_ && !eof_) {
      field_ += quoteChar_;
      ReadChar();
      continue;
    }
    break;
  }
  view_ = field_;
  if (!eof_ && !eol_ && current_ != delimiter_) ParseUnquoted();
}

// --- TCSVBuilder ----------------------------------------------------------------------------

TCSVBuilder::~TCSVBuilder() {
  try {
    Flush();
  } catch (...) {
    // A destructor must not throw; writers flush explicitly before they finish.
  }
}

void TCSVBuilder::Attach(TStream* stream) {
  Flush();
  // Pending bytes go to the old stream first; nullptr selects the emptied built-in stream, and
  // BytesBuilt restarts at 0.
  stream_ = stream ? stream : &defaultStream_;
  if (!stream) defaultStream_.Clear();
  needsDelimiter_ = false;
  flushed_ = 0;
}

void TCSVBuilder::Flush() {
  if (buffer_.empty()) return;
  stream_->Write(buffer_.data(), buffer_.size());
  flushed_ += buffer_.size();
  buffer_.clear();
}

bool TCSVBuilder::NeedsQuotes(std::string_view text) const {
  if (quoteChar_ == '\0') return false;
  if (QuoteOuterBlanks && !text.empty()) {
    char first = text.front(), last = text.back();
    if (first == ' ' || first == '\t' || last == ' ' || last == '\t') return true;
  }
  for (char c : text)
    if (IsSpecial(c)) return true;
  return false;
}

void TCSVBuilder::AppendNormalizedBreaks(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      buffer_ += lineEnding_;
    } else if (quoteChar_ != '\0' && c == quoteChar_) {
      buffer_ += doubleQuote_;
    } else {
      buffer_ += c;
    }
  }
}

void TCSVBuilder::AddField(std::string_view text) {
  // Most fields hold no delimiter, quote or line break and no outer blank: one scan decides.
  bool plain = true;
  for (char c : text) {
    // This scan compares against quoteChar_ even when it is NUL, so a NUL byte sends the field to
    // AddSpecialField, which then writes it as it is.
    if (c == delimiter_ || c == quoteChar_ || c == '\r' || c == '\n') {
      plain = false;
      break;
    }
  }
  if (plain && !text.empty() && quoteChar_ != '\0' && QuoteOuterBlanks) {
    char first = text.front(), last = text.back();
    plain = first != ' ' && first != '\t' && last != ' ' && last != '\t';
  }
  if (!plain) {
    AddSpecialField(text);
    return;
  }
  // needsDelimiter_ puts a delimiter before every field of a row except the first.
  if (needsDelimiter_) buffer_ += delimiter_;
  buffer_.append(text);
  needsDelimiter_ = true;
  if (buffer_.size() >= kFlushSize) Flush();
}

void TCSVBuilder::AddSpecialField(std::string_view text) {
  if (needsDelimiter_) buffer_ += delimiter_;
  if (NeedsQuotes(text)) {
    buffer_ += quoteChar_;
    AppendNormalizedBreaks(text);
    buffer_ += quoteChar_;
  } else if (text.find_first_of("\r\n") == std::string_view::npos) {
    buffer_.append(text);
  } else {
    AppendNormalizedBreaks(text);  // no quoting: only the breaks change
  }
  needsDelimiter_ = true;
  if (buffer_.size() >= kFlushSize) Flush();
}

void TCSVBuilder::EndRow() {
  buffer_ += lineEnding_;
  needsDelimiter_ = false;
  if (buffer_.size() >= kFlushSize) Flush();
}

}  // namespace cellora
