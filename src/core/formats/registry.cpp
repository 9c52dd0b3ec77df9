/*
 * Keeps format descriptors in one ordered list and answers every lookup by walking it front to
 * back, so that order decides which format comes first for an extension, a technical name or a
 * content probe. Every free function goes through SpreadFormatRegistry(), which registers the
 * built-in formats on its first call. ListSpreadFormats and BuildFileFilter reorder the list for
 * good through BringToFront, while FormatsForFileName swaps only for the length of its call. Find
 * caches the last identifier it resolved, and Register drops that cache.
 */
#include "formats/registry.h"

#include <fmt/printf.h>

#include <algorithm>

#include "base/exceptions.h"
#include "base/messages.h"
#include "formats/builtin_formats.h"

namespace cellora {

// Both stay sfidUnknown until a value is assigned to them.
TsSpreadFormatID sfidSYLK = sfidUnknown;
TsSpreadFormatID sfidOOXML_Crypto = sfidUnknown;

namespace {

// Only ASCII letters change; every other byte, including those of UTF-8 text, passes through
// unchanged.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string LowerExtension(const std::string& fileName) {
  size_t slash = fileName.find_last_of("/\\");
  // A dot that comes before the last slash belongs to a folder: "dir.v2/file" gives "". "Book.ODS"
  // gives ".ods", and "a.tar.gz" gives ".gz".
  size_t dot = fileName.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return AsciiLower(std::string_view(fileName).substr(dot));
}

bool TsSpreadFormatData::Supports(TsFormatAccess access) const {
  switch (access) {
    case accRead: return ReaderClass != nullptr;
    case accWrite: return WriterClass != nullptr;
    // Any other access value counts as supported.
    default: return true;
  }
}

TsSpreadFormatID TsSpreadFormatRegistry::Register(TsSpreadsheetFormat format,
                                                  const TsSpreadReaderClass* reader,
                                                  const TsSpreadWriterClass* writer,
                                                  std::string formatName,
                                                  std::string technicalName,
                                                  std::vector<std::string> extensions) {
  // Only sfUser may be registered more than once, since each such registration gets its own
  // identifier.
  if (format != sfUser && IndexOf(format) >= 0) throw ETabulo(msg::kFormatAlreadyRegistered);
  if (extensions.empty()) throw ETabulo(msg::kFormatExtensionsNeeded);
  if (formatName.empty() || technicalName.empty()) throw ETabulo(msg::kFormatNameMissing);
  auto data = std::make_unique<TsSpreadFormatData>();
  if (format == sfUser) {
    int32_t p = static_cast<int32_t>(items_.size());
    // Derived from the list size. With 3 items the identifier is -14, and with 25 items it is -25.
    // A user identifier is therefore never between -10 and -1.
    data->FormatID = -(p <= 10 ? p + 11 : p);
  } else {
    data->FormatID = format;
  }
  data->FormatName = std::move(formatName);
  data->TechnicalName = std::move(technicalName);
  data->FileExtensions = std::move(extensions);
  data->ReaderClass = reader;
  data->WriterClass = writer;
  items_.push_back(std::move(data));
  cachedID_ = sfidUnknown;
  cachedData_ = nullptr;
  return items_.back()->FormatID;
}

const TsSpreadFormatData* TsSpreadFormatRegistry::Find(TsSpreadFormatID id) {
  // Only the identifier resolved last is cached. A miss stores sfidUnknown with no data, so the
  // next call searches again.
  if (id == cachedID_ && cachedData_) return cachedData_;
  int32_t index = IndexOf(id);
  cachedID_ = index < 0 ? sfidUnknown : id;
  cachedData_ = index < 0 ? nullptr : items_[index].get();
  return cachedData_;
}

int32_t TsSpreadFormatRegistry::IndexOf(TsSpreadFormatID id) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i]->FormatID == id) return static_cast<int32_t>(i);
  return -1;
}

void TsSpreadFormatRegistry::BringToFront(const TsSpreadFormatIDArray& priority) {
  // Walking the priority list backwards and inserting each at the front leaves them in the given
  // order. For example, {A, B} moves B first, then A, giving A, B, then the rest. Unregistered
  // identifiers are skipped.
  for (auto it = priority.rbegin(); it != priority.rend(); ++it) {
    int32_t index = IndexOf(*it);
    if (index < 0) continue;
    auto item = std::move(items_[index]);
    items_.erase(items_.begin() + index);
    items_.insert(items_.begin(), std::move(item));
  }
}

TsSpreadFormatRegistry& SpreadFormatRegistry() {
  // Initialised once, under the language's rule for function-local statics. The object is never
  // deleted.
  static TsSpreadFormatRegistry* registry = [] {
    auto* r = new TsSpreadFormatRegistry();
    RegisterBuiltinFormats(*r);
    return r;
  }();
  return *registry;
}

TsSpreadFormatID RegisterSpreadFormat(TsSpreadsheetFormat format,
                                      const TsSpreadReaderClass* reader,
                                      const TsSpreadWriterClass* writer, std::string formatName,
                                      std::string technicalName,
                                      std::vector<std::string> extensions) {
  return SpreadFormatRegistry().Register(format, reader, writer, std::move(formatName),
                                         std::move(technicalName), std::move(extensions));
}

const TsSpreadReaderClass* ReaderClassOf(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  return data ? data->ReaderClass : nullptr;
}

const TsSpreadWriterClass* WriterClassOf(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  return data ? data->WriterClass : nullptr;
}

std::string DefaultExtensionOf(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  // Register refuses an empty extension list, so front() always has an element for a registered
  // format.
  return data ? data->FileExtensions.front() : std::string();
}

std::string TechnicalNameOf(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  return data ? data->TechnicalName : std::string();
}

std::string FormatNameOf(TsSpreadFormatID id) {
  const TsSpreadFormatData* data = SpreadFormatRegistry().Find(id);
  return data ? data->FormatName : std::string();
}

TsSpreadFormatID FormatIDFromTechnicalName(std::string_view name, TsFormatAccess access) {
  std::string wanted = AsciiLower(name);
  for (const auto& item : SpreadFormatRegistry().Items())
    if (item->Supports(access) && AsciiLower(item->TechnicalName) == wanted) return item->FormatID;
  return sfidUnknown;
}

TsSpreadFormatIDArray ListSpreadFormats(TsFormatAccess access,
                                        const TsSpreadFormatIDArray& priorityFormats) {
  TsSpreadFormatRegistry& registry = SpreadFormatRegistry();
  // The priority formats stay at the front of the registry after this call returns.
  registry.BringToFront(priorityFormats);
  TsSpreadFormatIDArray result;
  for (const auto& item : registry.Items())
    if (item->Supports(access)) result.push_back(item->FormatID);
  return result;
}

TsSpreadFormatIDArray FormatsForFileName(TsFormatAccess access, const std::string& fileName,
                                         TsSpreadFormatID priorityFormat) {
  auto& items = SpreadFormatRegistry().MutableItems();
  std::string ext = LowerExtension(fileName);
  int32_t swapped = priorityFormat == sfidUnknown ? -1
                                                  : SpreadFormatRegistry().IndexOf(priorityFormat);
  // A swap, not a move, and undone below. For example, with [A, B, C] and priority C, the loop
  // sees C, B, A. Index 0 needs no swap.
  if (swapped > 0) std::swap(items[0], items[swapped]);
  TsSpreadFormatIDArray result;
  for (const auto& item : items) {
    if (!item->Supports(access)) continue;
    for (const std::string& e : item->FileExtensions)
      if (AsciiLower(e) == ext) {
        result.push_back(item->FormatID);
        break;
      }
  }
  if (swapped > 0) std::swap(items[0], items[swapped]);
  return result;
}

TsSpreadFormatIDArray FormatsFromStreamContent(TStream& stream) {
  TsSpreadFormatIDArray result;
  // sfExcel8 is probed first. Every reader whose probe accepts the stream is listed, in registry
  // order, and each probe must leave the stream position where it was.
  for (TsSpreadFormatID id : ListSpreadFormats(accRead, {sfExcel8})) {
    const TsSpreadReaderClass* reader = ReaderClassOf(id);
    if (reader && reader->ProbeStream && reader->ProbeStream(stream)) result.push_back(id);
  }
  return result;
}

TsSpreadFormatIDArray FormatsFromFileContent(const std::string& fileName) {
  TFileStream stream(fileName, fmOpenRead);
  return FormatsFromStreamContent(stream);
}

namespace {

std::string JoinMasks(const std::vector<std::string>& extensions, char separator) {
  std::string mask;
  for (const std::string& e : extensions) {
    if (!mask.empty()) mask += separator;
    // A "*" is added unless the extension already starts with one. For example, {".ods", "*.fods"}
    // with ';' gives "*.ods;*.fods".
    mask += (e.rfind("*", 0) == 0 ? "" : "*") + e;
  }
  return mask;
}

void AddAllSpreadsheetItem(std::vector<std::string>& items, char extSep, TsFormatAccess access) {
  std::vector<std::string> exts;
  for (const auto& item : SpreadFormatRegistry().Items()) {
    if (!item->Supports(access)) continue;
    // Duplicates are found with letter case ignored, and the first spelling seen is kept.
    for (const std::string& e : item->FileExtensions)
      if (std::none_of(exts.begin(), exts.end(),
                       [&](const std::string& x) { return AsciiLower(x) == AsciiLower(e); }))
        exts.push_back(e);
  }
  if (exts.empty()) return;
  items.push_back("All spreadsheet files");
  items.push_back(JoinMasks(exts, extSep));
}

void AddAllExcelItem(std::vector<std::string>& items, char extSep) {
  TsSpreadFormatRegistry& registry = SpreadFormatRegistry();
  std::vector<std::string> exts;
  // "*.xls" is added once if any of sfExcel2, sfExcel5 or sfExcel8 is registered. The sfOOXML
  // extensions then follow with their "*" added.
  if (registry.IndexOf(sfExcel2) >= 0 || registry.IndexOf(sfExcel5) >= 0 ||
      registry.IndexOf(sfExcel8) >= 0)
    exts.push_back("*.xls");
  if (const TsSpreadFormatData* ooxml = registry.Find(sfOOXML))
    for (const std::string& e : ooxml->FileExtensions) exts.push_back("*" + e);
  if (exts.empty()) return;
  std::string joined = JoinMasks(exts, extSep);
  items.push_back(fmt::format("{} ({})", "All Excel files", joined));
  items.push_back(joined);
}

}  // namespace

std::string BuildFileFilter(char listSeparator, char extensionSeparator, TsFormatAccess access,
                            const TsSpreadFormatIDArray& priorityFormats,
                            bool allSpreadsheetFiles, bool allExcelFiles) {
  // The priority formats are moved to the front of the registry for good, and so come first among
  // the per-format items.
  SpreadFormatRegistry().BringToFront(priorityFormats);
  std::vector<std::string> items;
  if (allSpreadsheetFiles) AddAllSpreadsheetItem(items, extensionSeparator, access);
  if (allExcelFiles) AddAllExcelItem(items, extensionSeparator);
  for (const auto& item : SpreadFormatRegistry().Items()) {
    if (!item->Supports(access)) continue;
    std::string mask = JoinMasks(item->FileExtensions, extensionSeparator);
    // The items alternate description and mask. With '|' and ';', a format gives "Name files
    // (*.a;*.b)|*.a;*.b".
    items.push_back(fmt::format("{} {} ({})", item->FormatName, "files", mask));
    items.push_back(mask);
  }
  std::string result;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) result += listSeparator;
    result += items[i];
  }
  return result;
}

}  // namespace cellora
