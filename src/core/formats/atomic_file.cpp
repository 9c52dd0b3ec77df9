/*
 * Writes a file through a hidden temporary file in the same folder and makes it visible only on
 * Commit. The constructor creates the temporary file with mkstemp, gives it the target's mode or
 * the umask default, and opens a buffered stream on it. Commit flushes and fsyncs, then renames
 * over the target, or hard-links when overwriting is off. The destructor removes the temporary
 * file unless Commit finished.
 */
#include "formats/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"

namespace cellora {

namespace {

bool FileExists(const std::string& name) {
  struct stat st;
  return ::stat(name.c_str(), &st) == 0;
}

std::string FolderOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  // Examples: "a.xlsx" gives ".", "/a.xlsx" gives "/", and "dir/a.xlsx" gives "dir".
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

std::string BaseNameOf(const std::string& fileName) {
  size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Mode of the target when it exists, else what a newly created file would get.
mode_t NewFileMode(const std::string& fileName) {
  struct stat st;
  if (::stat(fileName.c_str(), &st) == 0) return st.st_mode & 07777;
  // umask can only be read by setting it, so the old value is put back at once. For example, a
  // mask of 022 gives 0644.
  mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

[[noreturn]] void ThrowSystemError(const char* format, const std::string& name) {
  throw ETabuloWriter(fmt::sprintf(format, name, std::strerror(errno)));
}

}  // namespace

TsAtomicFileWriter::TsAtomicFileWriter(std::string fileName, bool overwriteExisting)
    : fileName_(std::move(fileName)), overwrite_(overwriteExisting) {
  if (!overwrite_ && FileExists(fileName_))
    throw ETabuloWriter(fmt::sprintf(msg::kFileAlreadyExists, fileName_));
  std::string folder = FolderOf(fileName_);
  // For example, "dir/book.xlsx" gives "dir/.book.xlsx.XXXXXX". This keeps the temporary file in
  // the target's folder for rename and link.
  std::string pattern = folder + "/." + BaseNameOf(fileName_) + ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) ThrowSystemError(msg::kTempFileError, folder);
  ::fchmod(fd, NewFileMode(fileName_));
  ::close(fd);
  tempName_ = pattern;
  // If the stream cannot be opened, the temporary file is removed before the exception propagates.
  try {
    stream_ = std::make_unique<TBufferedFileStream>(tempName_, fmCreate);
  } catch (...) {
    ::unlink(tempName_.c_str());
    throw;
  }
}

TsAtomicFileWriter::~TsAtomicFileWriter() {
  if (committed_) return;
  // The stream is closed before its file is unlinked.
  stream_.reset();
  ::unlink(tempName_.c_str());
}

void TsAtomicFileWriter::Commit() {
  // Data is flushed and synced to disk before the file takes the target's name.
  stream_->Flush();
  if (::fsync(stream_->Handle()) != 0)
    throw ETabuloWriter(fmt::sprintf(msg::kStreamWriteError, std::strerror(errno)));
  stream_.reset();
  if (overwrite_) {
    if (::rename(tempName_.c_str(), fileName_.c_str()) != 0)
      ThrowSystemError(msg::kFileOpenError, fileName_);
  } else {
    // link() refuses an existing target, so a file created meanwhile is not replaced either.
    if (::link(tempName_.c_str(), fileName_.c_str()) != 0) {
      // EEXIST gets the already-exists message and other errors the open message. On success, the
      // temporary name is unlinked and the data stays under fileName_.
      if (errno == EEXIST) throw ETabuloWriter(fmt::sprintf(msg::kFileAlreadyExists, fileName_));
      ThrowSystemError(msg::kFileOpenError, fileName_);
    }
    ::unlink(tempName_.c_str());
  }
  // Set only after every step succeeded. Any throw leaves the destructor to remove the temporary
  // file.
  committed_ = true;
}

}  // namespace cellora
