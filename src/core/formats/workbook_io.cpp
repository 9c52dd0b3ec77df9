/*
 * Entry points that read a workbook from a file or stream and write it to one. A read resolves its
 * format from an explicit identifier, a built-in enum value or detection, and creates the reader
 * from the registry. It fills a scratch workbook and, only on success, moves that content into the
 * caller's workbook, then recalculates and fires OnOpenWorkbook. A write picks its format by
 * identifier or by extension, creates the writer, prepares the workbook, checks the format limits
 * and runs the writer while the workbook is marked as writing. The enum overloads refuse sfUser.
 */
#include "formats/workbook_io.h"

#include <sys/stat.h>

#include <fmt/printf.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/registry.h"
#include "formula/calc_context.h"
#include "model/workbook.h"

namespace cellora {

namespace {

using TReadAction = std::function<void(TsBasicSpreadReader&)>;

// A directory of that name does not count as a file.
bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void CheckFileExists(const std::string& fileName) {
  if (!FileExists(fileName)) throw ETabuloReader(fmt::sprintf(msg::kFileNotFound, fileName));
}

// A missing class, a class without Create and a Create that returns null all end in the same
// unsupported-format error.
std::unique_ptr<TsBasicSpreadReader> CreateReader(TsSpreadFormatID id, TsWorkbook& book) {
  const TsSpreadReaderClass* cls = ReaderClassOf(id);
  std::unique_ptr<TsBasicSpreadReader> reader = cls && cls->Create ? cls->Create(book) : nullptr;
  if (!reader) throw ETabuloReader(msg::kUnsupportedReadFormat);
  return reader;
}

// One complete read of `book`: cleared, locked, marked as reading, filled, caches updated.
void RunRead(TsWorkbook& book, TsSpreadFormatID id, const TReadAction& action) {
  // The reader is created before PrepareBeforeReading, so an unknown format throws before the
  // workbook is touched. mark and lock are released in reverse order on every exit, exceptions
  // included: first the notification lock, then the flag goes back to rwfNormal. UpdateCaches runs
  // only after a read that returned.
  std::unique_ptr<TsBasicSpreadReader> reader = CreateReader(id, book);
  book.PrepareBeforeReading();
  struct TReadingMark {
    TsWorkbook& book;
    explicit TReadingMark(TsWorkbook& b) : book(b) { book.SetReadWriteFlag(rwfRead); }
    ~TReadingMark() { book.SetReadWriteFlag(rwfNormal); }
  } mark(book);
  TsNotificationGuard lock(book);
  action(*reader);
  book.UpdateCaches();
}

// A workbook that reads like `book` (options, locale, events) but holds nothing yet.
std::unique_ptr<TsWorkbook> NewScratchWorkbook(const TsWorkbook& book) {
  // OnOpenWorkbook is not copied, so the scratch read fires no open event; CommitReadContent fires
  // it on the real workbook afterwards.
  auto scratch = std::make_unique<TsWorkbook>();
  scratch->Options = book.Options;
  scratch->FormatSettings = book.FormatSettings;
  scratch->Units = book.Units;
  scratch->OnQueryPassword = book.OnQueryPassword;
  scratch->OnReadCellData = book.OnReadCellData;
  return scratch;
}

// The read runs on a scratch workbook, so that a failure leaves `book` as it was; the content
// of a completed read is then handed over to `book`.
void CommitReadContent(TsWorkbook& book, TsSpreadFormatID id, const TReadAction& action) {
  // A throw from RunRead propagates before anything touches book, so the caller's workbook keeps
  // its content.
  std::unique_ptr<TsWorkbook> scratch = NewScratchWorkbook(book);
  RunRead(*scratch, id, action);
  // The AI answer records name the sheets, which move over whole; the calculation state does not.
  TsAIAnswerStore aiAnswers;
  // The answers are taken only when the scratch workbook has calculation state. They are given to
  // book only when the store is non-empty, so an empty store leaves book's own answers untouched.
  if (scratch->CalcState) aiAnswers = std::move(CalcContextOf(*scratch).AIAnswers);
  {
    // The sheets move over whole, with the bounds RunRead found for them.
    TsNotificationGuard quiet(book);
    // The guard keeps the content move silent and is released before recalculation and the open
    // event.
    book.TakeContentFrom(*scratch);
  }
  if (!aiAnswers.Cells().empty()) CalcContextOf(book).AIAnswers = std::move(aiAnswers);
  // Recalculation, the format identifier and the open event all follow the completed move, in that
  // order.
  if (book.Options.Contains(boAutoCalc)) book.CalcFormulasAfterReading();
  book.FileFormatID = id;
  if (book.OnOpenWorkbook) book.OnOpenWorkbook(book);
}

// An extension that names formats decides: those formats are tried, the ones whose content probe
// accepts the file first, and the first of them that fails names the cause. Only an unknown
// extension leaves the choice to the content.
TsSpreadFormatIDArray DetectionCandidates(const std::string& fileName, bool& byName) {
  // For example, named {A, B} with probed {B} gives {B, A}, and named {A} with probed {C} gives
  // {A}, since a known extension ignores formats it does not name. With no named format the probed
  // list is used. When that list is empty too, the readable formats that ListSpreadFormats gives
  // for sfExcel8 are used.
  const TsSpreadFormatIDArray named = FormatsForFileName(accRead, fileName, sfidUnknown);
  const TsSpreadFormatIDArray probed = FormatsFromFileContent(fileName);
  byName = !named.empty();
  if (!byName) return probed.empty() ? ListSpreadFormats(accRead, {sfExcel8}) : probed;
  auto accepted = [&](TsSpreadFormatID id) { return std::find(probed.begin(), probed.end(), id) != probed.end(); };
  TsSpreadFormatIDArray candidates;
  for (TsSpreadFormatID id : named)
    if (accepted(id)) candidates.push_back(id);
  for (TsSpreadFormatID id : named)
    if (!accepted(id)) candidates.push_back(id);
  return candidates;
}

void ReadWithDetection(TsWorkbook& book, const std::string& fileName,
                       const std::string& password, TsStreamOptions options) {
  // Each candidate goes through the identifier overload, which reads into a scratch workbook, so a
  // failed attempt leaves book ready for the next candidate. Only the first candidate's failure is
  // kept as the message.
  bool byName = false;
  TsSpreadFormatIDArray candidates = DetectionCandidates(fileName, byName);
  if (candidates.empty()) throw ETabuloReader(fmt::sprintf(msg::kReaderNotFound, fileName));
  std::optional<std::string> firstFailure;
  for (size_t i = 0; i < candidates.size(); ++i) {
    // Exceptions not derived from std::exception are not caught here and end the loop.
    try {
      ReadFromFile(book, fileName, candidates[i], password, options);
      return;
    } catch (const ETabuloNotSupportedYet& e) {
      // The preferred candidate names the format the user most likely has.
      if (i == 0) firstFailure = e.what();
    } catch (const std::bad_alloc&) {
      // std::bad_alloc derives from std::exception, so it must be caught before the general clause
      // for running out of memory to be reported as such.
      if (i == 0) firstFailure = fmt::sprintf(msg::kOutOfMemoryReading, fileName);
    } catch (const std::exception& e) {
      // Any other error counts only when the extension chose the formats. For content-only
      // detection, it falls through to the generic not-valid message.
      if (i == 0 && byName) firstFailure = e.what();
    }
  }
  // Every candidate failed: the kept first failure is thrown, or else the generic message naming
  // the file.
  if (firstFailure) throw ETabuloReader(*firstFailure);
  throw ETabuloReader(fmt::sprintf(msg::kNotValidSpreadsheetFile, fileName));
}

// Same rules as CreateReader, reported as a write error.
std::unique_ptr<TsBasicSpreadWriter> CreateWriter(TsSpreadFormatID id, TsWorkbook& book) {
  const TsSpreadWriterClass* cls = WriterClassOf(id);
  std::unique_ptr<TsBasicSpreadWriter> writer = cls && cls->Create ? cls->Create(book) : nullptr;
  if (!writer) throw ETabuloWriter(msg::kUnsupportedWriteFormat);
  return writer;
}

void RunWrite(TsWorkbook& book, TsBasicSpreadWriter& writer,
              const std::function<void()>& action) {
  // PrepareBeforeWriting runs before CheckFormatLimits, so the check sees the prepared workbook. A
  // sheet name that is too long throws before the flag is set. The flag returns to rwfNormal
  // however action ends.
  book.PrepareBeforeWriting();
  writer.CheckFormatLimits();
  struct TWritingMark {
    TsWorkbook& book;
    explicit TWritingMark(TsWorkbook& b) : book(b) { book.SetReadWriteFlag(rwfWrite); }
    ~TWritingMark() { book.SetReadWriteFlag(rwfNormal); }
  } mark(book);
  action();
}

}  // namespace

void ReadFromFile(TsWorkbook& book, const std::string& fileName, const std::string& password,
                  TsStreamOptions options) {
  CheckFileExists(fileName);
  ReadWithDetection(book, fileName, password, options);
}

void ReadFromFile(TsWorkbook& book, const std::string& fileName, TsSpreadFormatID formatID,
                  const std::string& password, TsStreamOptions options) {
  CheckFileExists(fileName);
  // sfidUnknown hands over to detection, which calls back into this overload with a concrete
  // identifier for each candidate.
  if (formatID == sfidUnknown) return ReadWithDetection(book, fileName, password, options);
  CommitReadContent(book, formatID, [&](TsBasicSpreadReader& reader) {
    // FileName is set on the workbook the reader fills, which is the scratch one, before the
    // reader starts.
    reader.Workbook().FileName = fileName;
    reader.ReadFromFile(fileName, password, options);
  });
}

void ReadFromFile(TsWorkbook& book, const std::string& fileName, TsSpreadsheetFormat format,
                  const std::string& password, TsStreamOptions options) {
  // sfUser has no fixed identifier; a user format is read through the identifier overload.
  if (format == sfUser) throw ETabuloReader(msg::kUserFormatRead);
  ReadFromFile(book, fileName, static_cast<TsSpreadFormatID>(format), password, options);
}

void ReadFromStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                    const std::string& password, TsStreamOptions options) {
  CommitReadContent(book, formatID, [&](TsBasicSpreadReader& reader) {
    // Rewinds so that a stream already read from or written to starts at its first byte.
    stream.SetPosition(0);
    reader.ReadFromStream(stream, password, options);
  });
}

void ReadFromStream(TsWorkbook& book, TStream& stream, TsSpreadsheetFormat format,
                    const std::string& password, TsStreamOptions options) {
  if (format == sfUser) throw ETabuloReader(msg::kUserFormatRead);
  ReadFromStream(book, stream, static_cast<TsSpreadFormatID>(format), password, options);
}

void WriteToFile(TsWorkbook& book, const std::string& fileName, bool overwriteExisting,
                 TsStreamOptions options) {
  // Only ".xls" passes sfExcel8 to FormatsForFileName; every other extension passes sfidUnknown.
  // The first candidate is used.
  std::string ext = LowerExtension(fileName);
  TsSpreadFormatIDArray candidates =
      FormatsForFileName(accWrite, fileName, ext == ".xls" ? sfExcel8 : sfidUnknown);
  if (candidates.empty()) {
    // The error shows the extension as typed, from the last dot; a name without a dot shows an
    // empty extension.
    size_t dot = fileName.rfind('.');
    std::string typed = dot == std::string::npos ? std::string() : fileName.substr(dot);
    throw ETabuloWriter(fmt::sprintf(msg::kInvalidSaveExtension, typed));
  }
  WriteToFile(book, fileName, candidates[0], overwriteExisting, options);
}

void WriteToFile(TsWorkbook& book, const std::string& fileName, TsSpreadFormatID formatID,
                 bool overwriteExisting, TsStreamOptions options) {
  std::unique_ptr<TsBasicSpreadWriter> writer = CreateWriter(formatID, book);
  // FileName and FileFormatID are set before the writer runs.
  book.FileName = fileName;
  book.FileFormatID = formatID;
  RunWrite(book, *writer, [&] { writer->WriteToFile(fileName, overwriteExisting, options); });
}

void WriteToFile(TsWorkbook& book, const std::string& fileName, TsSpreadsheetFormat format,
                 bool overwriteExisting, TsStreamOptions options) {
  if (format == sfUser) throw ETabulo(msg::kUserFormatWrite);
  WriteToFile(book, fileName, static_cast<TsSpreadFormatID>(format), overwriteExisting, options);
}

void WriteToStream(TsWorkbook& book, TStream& stream, TsSpreadFormatID formatID,
                   TsStreamOptions options) {
  std::unique_ptr<TsBasicSpreadWriter> writer = CreateWriter(formatID, book);
  // Writing to a stream changes FileFormatID but not FileName.
  book.FileFormatID = formatID;
  RunWrite(book, *writer, [&] { writer->WriteToStream(stream, options); });
}

void WriteToStream(TsWorkbook& book, TStream& stream, TsSpreadsheetFormat format,
                   TsStreamOptions options) {
  if (format == sfUser) throw ETabulo(msg::kUserFormatWrite);
  WriteToStream(book, stream, static_cast<TsSpreadFormatID>(format), options);
}

}  // namespace cellora
