/*
 * Implements the byte streams: shared helpers on the abstract TStream, an in-memory stream backed
 * by a std::string, an unbuffered stream over a POSIX descriptor, and a buffered one on top of it.
 * TStream's Size, SetPosition, ReadBuffer and CopyFrom are built only from the virtual Read, Write
 * and Seek. The buffered stream keeps a read-ahead and a write-behind in one vector, never both
 * filled at once. filePos_ always tracks the descriptor's real offset, and each operation first
 * flushes or drops whichever part is in the way.
 */
#include "formats/zip/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <fmt/printf.h>

#include "base/exceptions.h"
#include "base/messages.h"
#include "model/large_blocks.h"

namespace cellora {

namespace {

// The message is a printf format with a single %s for the system's error text. errno is read here,
// so nothing may run between the failing call and this one.
[[noreturn]] void ThrowErrno(const char* message) {
  throw ETabulo(fmt::sprintf(message, std::strerror(errno)));
}

uint64_t CheckedTarget(int64_t base, int64_t offset) {
  // Overflow-safe "base + offset", refusing a position before the start.
  if ((offset < 0 && base < -offset) ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset)) {
    throw ETabulo(fmt::sprintf(msg::kStreamSeekError, "position out of range"));
  }
  return static_cast<uint64_t>(base + offset);
}

}  // namespace

// ---- TStream --------------------------------------------------------------

uint64_t TStream::Size() {
  // The size is found by seeking to the end, and the earlier position is then restored, so the
  // call has no visible effect on the position.
  const uint64_t pos = Position();
  const uint64_t size = Seek(0, soEnd);
  SetPosition(pos);
  return size;
}

void TStream::SetPosition(uint64_t position) {
  // Positions above the int64 maximum cannot be passed as a Seek offset, so they are refused here.
  if (position > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    throw ETabulo(fmt::sprintf(msg::kStreamSeekError, "position out of range"));
  }
  Seek(static_cast<int64_t>(position), soBeginning);
}

void TStream::ReadBuffer(void* buffer, size_t count) {
  auto* p = static_cast<char*>(buffer);
  while (count > 0) {
    // Read may return fewer bytes than asked, hence the loop. A 0 means the data ran out before
    // count bytes, which is an error here, unlike in Read.
    const size_t n = Read(p, count);
    if (n == 0) throw ETabulo(msg::kStreamReadError);
    p += n;
    count -= n;
  }
}

uint64_t TStream::CopyFrom(TStream& source, uint64_t count) {
  // A memory source is copied straight from its buffer and its position advanced. Example: size
  // 100, position 40, count kAll copies 60 bytes.
  if (auto* mem = dynamic_cast<TMemoryStream*>(&source)) {
    // One block copy instead of a buffered loop.
    const uint64_t pos = mem->Position();
    const uint64_t n = std::min<uint64_t>(count, mem->Size() - pos);
    Write(mem->Data() + pos, static_cast<size_t>(n));
    mem->SetPosition(pos + n);
    return n;
  }
  std::vector<char> buffer(65536);
  uint64_t copied = 0;
  while (copied < count) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), count - copied));
    const size_t n = source.Read(buffer.data(), want);
    // The loop ends at the first empty read, so the result is smaller than count when the source
    // runs out first.
    if (n == 0) break;
    Write(buffer.data(), n);
    copied += n;
  }
  return copied;
}

// ---- TMemoryStream --------------------------------------------------------

size_t TMemoryStream::Read(void* buffer, size_t count) {
  // The inner min makes n zero, not an underflowed size, when the position is at or beyond the
  // end.
  const size_t n = std::min(count, data_.size() - std::min(position_, data_.size()));
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Grows as the string would, through Reserve, which knows about big blocks.
  if (position_ + count > data_.capacity())
    Reserve(std::max(position_ + count, 2 * data_.capacity()));
  if (position_ == data_.size()) {
    data_.append(static_cast<const char*>(buffer), count);
  } else {
    // A write in the middle overwrites bytes and, when it runs past the end, extends the string
    // first so that memcpy stays inside it.
    if (position_ + count > data_.size()) data_.resize(position_ + count);
    std::memcpy(data_.data() + position_, buffer, count);
  }
  position_ += count;
}

uint64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == soCurrent) base = static_cast<int64_t>(position_);
  if (origin == soEnd) base = static_cast<int64_t>(data_.size());
  const uint64_t target = CheckedTarget(base, offset);
  // The target must fit in size_t before it becomes a string index.
  if (target > std::numeric_limits<size_t>::max()) {
    throw ETabulo(fmt::sprintf(msg::kStreamSeekError, "position out of range"));
  }
  // Seeking past the end is allowed; a later write fills the gap with zeros.
  if (target > data_.size()) data_.resize(static_cast<size_t>(target));
  position_ = static_cast<size_t>(target);
  return position_;
}

void TMemoryStream::Reserve(size_t capacity) {
  if (capacity <= data_.capacity()) return;
  // Small requests use the string's own reserve; only a block of at least two large blocks goes
  // through the advised copy.
  if (capacity < 2 * kLargeBlockSize) {
    data_.reserve(capacity);
    return;
  }
  // The advice must come before the content is copied over, which is the first touch.
  std::string grown;
  grown.reserve(capacity);
  AdviseLargePages(grown.data(), grown.capacity());
  // Only the content up to size() is copied; the position is unaffected.
  grown.append(data_);
  data_ = std::move(grown);
}

void TMemoryStream::SetSize(size_t size) {
  data_.resize(size);
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

std::string TMemoryStream::TakeString() {
  // std::exchange moves the bytes out and leaves an empty string behind, with the position reset
  // to match.
  position_ = 0;
  return std::exchange(data_, std::string());
}

// ---- TFileStream ----------------------------------------------------------

TFileStream::TFileStream(const std::string& fileName, TFileMode mode) : fileName_(fileName) {
  // O_CLOEXEC keeps the descriptor from leaking into programs started with exec. The 0666 mode
  // applies only with O_CREAT and is further reduced by the process umask.
  int flags = O_CLOEXEC;
  switch (mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    case fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  fd_ = ::open(fileName.c_str(), flags, 0666);
  if (fd_ < 0) {
    throw ETabulo(fmt::sprintf(msg::kFileOpenError, fileName, std::strerror(errno)));
  }
}

TFileStream::TFileStream(int fd, std::string fileName) : fd_(fd), fileName_(std::move(fileName)) {}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

size_t TFileStream::RawRead(void* buffer, size_t count) {
  for (;;) {
    // A call interrupted by a signal is retried. 0 at the end of the file is returned as is, and
    // any other failure throws.
    const ssize_t n = ::read(fd_, buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) throw ETabulo(msg::kStreamReadError);
  }
}

void TFileStream::RawWrite(const void* buffer, size_t count) {
  const auto* p = static_cast<const char*>(buffer);
  while (count > 0) {
    // The system may write only part of the buffer, so the loop carries on from where it stopped.
    const ssize_t n = ::write(fd_, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno(msg::kStreamWriteError);
    }
    p += n;
    count -= static_cast<size_t>(n);
  }
}

uint64_t TFileStream::RawSeek(int64_t offset, int whence) {
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) ThrowErrno(msg::kStreamSeekError);
  return static_cast<uint64_t>(pos);
}

uint64_t TFileStream::RawSize() {
  struct stat st {};
  // A failing fstat is reported with the seek error message.
  if (::fstat(fd_, &st) != 0) ThrowErrno(msg::kStreamSeekError);
  return static_cast<uint64_t>(st.st_size);
}

size_t TFileStream::Read(void* buffer, size_t count) { return RawRead(buffer, count); }
void TFileStream::Write(const void* buffer, size_t count) { RawWrite(buffer, count); }
uint64_t TFileStream::Size() { return RawSize(); }

uint64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  return RawSeek(offset, whence);
}

// ---- TBufferedFileStream --------------------------------------------------

TBufferedFileStream::TBufferedFileStream(const std::string& fileName, TFileMode mode,
                                         size_t bufferSize)
    : TFileStream(fileName, mode), buffer_(std::max<size_t>(bufferSize, 4096)) {}

// The buffer is never smaller than 4096 bytes; for example, a requested size of 100 gives 4096.
TBufferedFileStream::TBufferedFileStream(int fd, std::string fileName, size_t bufferSize)
    : TFileStream(fd, std::move(fileName)), buffer_(std::max<size_t>(bufferSize, 4096)) {}

TBufferedFileStream::~TBufferedFileStream() {
  try {
    Flush();
  } catch (...) {
    // A destructor cannot report; callers that care call Flush() themselves.
  }
}

void TBufferedFileStream::Flush() {
  if (writeLen_ == 0) return;
  RawWrite(buffer_.data(), writeLen_);
  // The descriptor has moved by the flushed bytes, so filePos_ follows it.
  filePos_ += writeLen_;
  writeLen_ = 0;
}

void TBufferedFileStream::DropReadAhead() {
  if (readPos_ == readEnd_) {
    readPos_ = readEnd_ = 0;
    return;
  }
  // Put the descriptor back at the logical position.
  const uint64_t logical = filePos_ - (readEnd_ - readPos_);
  filePos_ = RawSeek(static_cast<int64_t>(logical), SEEK_SET);
  readPos_ = readEnd_ = 0;
}

size_t TBufferedFileStream::Read(void* buffer, size_t count) {
  // Pending writes go to the file first, so the read sees them and filePos_ matches the
  // descriptor.
  Flush();
  auto* out = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (readPos_ == readEnd_) {
      // With the buffer empty and at least a buffer's worth still wanted, the read goes straight
      // into the caller's memory with one system call. Whatever that call returns ends the
      // request, possibly short.
      if (count - done >= buffer_.size()) {
        const size_t n = RawRead(out + done, count - done);
        filePos_ += n;
        return done + n;
      }
      readPos_ = 0;
      readEnd_ = RawRead(buffer_.data(), buffer_.size());
      filePos_ += readEnd_;
      if (readEnd_ == 0) break;
    }
    const size_t n = std::min(count - done, readEnd_ - readPos_);
    std::memcpy(out + done, buffer_.data() + readPos_, n);
    readPos_ += n;
    done += n;
  }
  return done;
}

void TBufferedFileStream::Write(const void* buffer, size_t count) {
  // Any read-ahead is given up first, so the bytes are written at the caller's position.
  DropReadAhead();
  const auto* p = static_cast<const char*>(buffer);
  // Data that does not fit behind the pending bytes forces a flush. Then a chunk at least as large
  // as the buffer is written directly, and a smaller one is buffered. Example: buffer 4096, 4000
  // pending, 200 more: flush, then buffer the 200.
  if (writeLen_ + count > buffer_.size()) {
    Flush();
    if (count >= buffer_.size()) {
      RawWrite(p, count);
      filePos_ += count;
      return;
    }
  }
  std::memcpy(buffer_.data() + writeLen_, p, count);
  writeLen_ += count;
}

uint64_t TBufferedFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  Flush();
  // After Flush only read-ahead can be pending, so the logical position is the descriptor's
  // position minus the unread bytes.
  const uint64_t logical = filePos_ - (readEnd_ - readPos_);
  // Position() takes this path and so costs no system call.
  if (origin == soCurrent && offset == 0) return logical;
  uint64_t target = 0;
  if (origin == soBeginning) target = CheckedTarget(0, offset);
  if (origin == soCurrent) target = CheckedTarget(static_cast<int64_t>(logical), offset);
  if (origin == soEnd) target = CheckedTarget(static_cast<int64_t>(RawSize()), offset);
  // Stay inside the read-ahead when possible.
  const uint64_t aheadStart = filePos_ - readEnd_;
  // A target inside the bytes already read only moves readPos_. Example: filePos_ 8192 with
  // readEnd_ 4096 gives aheadStart 4096, so target 5000 sets readPos_ to 904.
  if (readEnd_ > 0 && target >= aheadStart && target <= filePos_) {
    readPos_ = static_cast<size_t>(target - aheadStart);
    return target;
  }
  readPos_ = readEnd_ = 0;
  filePos_ = RawSeek(static_cast<int64_t>(target), SEEK_SET);
  return filePos_;
}

uint64_t TBufferedFileStream::Size() {
  // Flushing first makes fstat count the bytes still held in the buffer.
  Flush();
  return RawSize();
}

}  // namespace cellora
