/*
 * Creates temporary streams for large intermediate parts, either in memory or in a file created
 * exclusively and unlinked at once, so only the open descriptor keeps it alive. The workbook's
 * options choose the kind through TempStreamKindOf. Temporary files get their streams from
 * TTempFileFactory, the friend allowed to call the constructors that take over a descriptor. The
 * folder comes from TempFolder, and the prefix is reduced by SafePrefix to characters that cannot
 * form a path.
 */
#include "formats/zip/temp_streams.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/workbook.h"

namespace cellora {

// Builds the streams around a descriptor: only this class may use the protected
// constructors that take over an open descriptor.
class TTempFileFactory {
 public:
  static std::unique_ptr<TFileStream> Make(int fd, std::string name, bool buffered) {
    if (buffered) {
      return std::unique_ptr<TFileStream>(new TBufferedFileStream(
          fd, std::move(name), TBufferedFileStream::kDefaultBufferSize));
    }
    return std::unique_ptr<TFileStream>(new TFileStream(fd, std::move(name)));
  }
};

namespace {

// Keeps the prefix to a plain file-name part so that it cannot leave the folder.
std::string SafePrefix(std::string_view prefix) {
  std::string out;
  for (char c : prefix) {
    // Every byte outside letters, digits, "-", "_" and "." becomes "_". Example: "../x y" turns
    // into ".._x_y", and the leading-dot rule then makes it "t.._x_y".
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    out += ok ? c : '_';
  }
  // An empty prefix becomes "t", and a leading dot gets a "t" in front.
  if (out.empty() || out[0] == '.') out.insert(out.begin(), 't');
  return out;
}

}  // namespace

std::string TempFolder() {
  const char* dir = std::getenv("TMPDIR");
  // A TMPDIR set to the empty string is treated as unset.
  if (dir != nullptr && dir[0] != '\0') return dir;
  return "/tmp";
}

std::unique_ptr<TFileStream> CreateTempFileStream(std::string_view prefix, bool buffered) {
  const std::string folder = TempFolder();
  std::string path = folder + "/" + SafePrefix(prefix) + "XXXXXX";
  // mkostemp opens with O_CREAT | O_EXCL and mode 0600.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) throw ETabulo(fmt::sprintf(msg::kTempFileError, folder, std::strerror(errno)));
  ::fchmod(fd, S_IRUSR | S_IWUSR);
  ::unlink(path.c_str());
  // The stream keeps the path only as a name for messages; the file it names is already unlinked.
  return TTempFileFactory::Make(fd, std::move(path), buffered);
}

std::unique_ptr<TStream> CreateTempStream(TTempStreamKind kind, std::string_view prefix) {
  switch (kind) {
    case tskFile: return CreateTempFileStream(prefix, false);
    case tskBufferedFile: return CreateTempFileStream(prefix, true);
    case tskMemory: break;
  }
  // tskMemory, and any value not handled above, gives a memory stream.
  return std::make_unique<TMemoryStream>();
}

TTempStreamKind TempStreamKindOf(const TsWorkbook& workbook) {
  // boFileStream is tested first, so with both options set the kind is tskFile.
  if (workbook.Options.Contains(boFileStream)) return tskFile;
  if (workbook.Options.Contains(boBufStream)) return tskBufferedFile;
  return tskMemory;
}

std::unique_ptr<TStream> CreateTempStream(const TsWorkbook& workbook, std::string_view prefix) {
  return CreateTempStream(TempStreamKindOf(workbook), prefix);
}

// Destroying a file stream closes its descriptor, which frees the unlinked file. A buffered stream
// also flushes first and ignores any error from that flush.
void DestroyTempStream(std::unique_ptr<TStream>& stream) { stream.reset(); }

}  // namespace cellora
