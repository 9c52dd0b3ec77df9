// Tokenizer and builder of delimited text. Both work on bytes of UTF-8 text: other encodings are
// converted as a whole before tokenizing and after building.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formats/zip/streams.h"

namespace cellora {

class TCSVHandler {
 public:
  char Delimiter() const { return delimiter_; }
  void SetDelimiter(char delimiter);
  char QuoteChar() const { return quoteChar_; }
  void SetQuoteChar(char quoteChar);
  const std::string& LineEnding() const { return lineEnding_; }
  void SetLineEnding(std::string lineEnding) { lineEnding_ = std::move(lineEnding); }
  bool TrimOuterBlanks = false;
  bool QuoteOuterBlanks = true;

 protected:
  bool IsSpecial(char c) const {
    return c == '\r' || c == '\n' || c == delimiter_ || (quoteChar_ != '\0' && c == quoteChar_);
  }
  char delimiter_ = ',';
  char quoteChar_ = '"';
  std::string lineEnding_ = "\r\n";
  std::string doubleQuote_ = "\"\"";
};

class TCSVParser : public TCSVHandler {
 public:
  // Reads the stream from position 0 into the parser's buffer and resets it.
  void Open(TStream& stream);
  // Parses text that the caller keeps alive while parsing.
  void OpenText(std::string_view text);
  bool NextField();
  int64_t FieldRow() const { return row_; }
  int64_t FieldCol() const { return col_; }
  // The field's text. FieldView avoids copying a field that needs no unquoting; it stays valid
  // until the next field is read.
  const std::string& FieldText() const {
    if (view_.data() != field_.data()) field_.assign(view_);
    return field_;
  }
  std::string_view FieldView() const { return view_; }
  int64_t MaxColCount() const { return maxColCount_; }

 private:
  void Reset();
  void ReadChar() {
    if (pos_ < text_.size()) {
      current_ = text_[pos_++];
      eof_ = false;
    } else {
      current_ = '\0';
      eof_ = true;
    }
    eol_ = current_ == '\r' || current_ == '\n';
  }
  void SkipLineBreak();
  void ParseField();
  void ParseQuoted();
  void ParseUnquoted();

  std::string owned_;
  std::string_view text_;
  size_t pos_ = 0;
  char current_ = '\0';
  bool eof_ = true;
  bool eol_ = false;
  int64_t row_ = 0;
  int64_t col_ = -1;
  int64_t maxColCount_ = 0;
  mutable std::string field_;  // unquoted text, or a copy made by FieldText
  std::string_view view_;      // the field: a run of text_, or field_
};

class TCSVBuilder : public TCSVHandler {
 public:
  TCSVBuilder() = default;
  ~TCSVBuilder();
  // Attaches the output; nullptr means the builder's own memory stream (emptied).
  void Attach(TStream* stream);
  void AddField(std::string_view text);
  void EndRow();
  // Writes buffered bytes to the stream; called by Attach, by the destructor and when the
  // buffer is full.
  void Flush();
  TMemoryStream& DefaultStream() { return defaultStream_; }
  // Bytes built since the output was attached, flushed or not.
  uint64_t BytesBuilt() const { return flushed_ + buffer_.size(); }
  // Bytes built but not yet written to the stream.
  uint64_t Pending() const { return buffer_.size(); }

 private:
  void AppendNormalizedBreaks(std::string_view text);
  bool NeedsQuotes(std::string_view text) const;
  void AddSpecialField(std::string_view text);

  TStream* stream_ = &defaultStream_;
  TMemoryStream defaultStream_;
  std::string buffer_;
  uint64_t flushed_ = 0;
  bool needsDelimiter_ = false;
};

}  // namespace cellora
