// Byte streams used by the file formats: an abstract stream, an in-memory stream and
// file streams (plain and buffered). Calls move blocks, never single bytes, so the
// virtual dispatch stays off the hot paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace cellora {

enum TSeekOrigin : uint8_t { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  static constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();

  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  // Reads up to count bytes; returns the number read (0 at the end).
  virtual size_t Read(void* buffer, size_t count) = 0;
  // Writes all bytes or throws.
  virtual void Write(const void* buffer, size_t count) = 0;
  // Returns the new position; throws when the target is before the start.
  virtual uint64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual uint64_t Size();

  uint64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(uint64_t position);
  // Reads exactly count bytes or throws.
  void ReadBuffer(void* buffer, size_t count);
  void WriteString(std::string_view text) { Write(text.data(), text.size()); }
  // Copies up to count bytes (kAll: to the end) from the source's current position;
  // returns the number copied.
  uint64_t CopyFrom(TStream& source, uint64_t count = kAll);
};

// A growable block of memory. Data() gives direct access so that parsers and the
// ZIP code can work on the bytes in place.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string data) : data_(std::move(data)) {}

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, TSeekOrigin origin) override;
  uint64_t Size() override { return data_.size(); }

  char* Data() { return data_.data(); }
  const char* Data() const { return data_.data(); }
  std::string_view View() const { return data_; }
  // Changes the size; the position is clipped to the new size.
  void SetSize(size_t size);
  // Room for capacity bytes in one block; a big one is offered huge pages, which makes filling
  // it much cheaper than faulting it in page by page.
  void Reserve(size_t capacity);
  void Clear();
  // Hands the bytes over and leaves the stream empty.
  std::string TakeString();

 private:
  std::string data_;
  size_t position_ = 0;
};

enum TFileMode : uint8_t {
  fmOpenRead,       // existing file, read only
  fmOpenReadWrite,  // existing file, read and write
  fmCreate          // new or truncated file, read and write
};

// An unbuffered stream on a file descriptor that it owns.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& fileName, TFileMode mode);
  ~TFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, TSeekOrigin origin) override;
  uint64_t Size() override;

  const std::string& FileName() const { return fileName_; }
  int Handle() const { return fd_; }

 protected:
  // Takes over an open descriptor (used for temporary files).
  TFileStream(int fd, std::string fileName);
  size_t RawRead(void* buffer, size_t count);
  void RawWrite(const void* buffer, size_t count);
  uint64_t RawSeek(int64_t offset, int whence);
  uint64_t RawSize();

 private:
  int fd_ = -1;
  std::string fileName_;

  friend class TTempFileFactory;
};

// A file stream with a read-ahead / write-behind buffer, for many small reads or
// writes such as XML text produced piece by piece.
class TBufferedFileStream : public TFileStream {
 public:
  static constexpr size_t kDefaultBufferSize = 65536;

  TBufferedFileStream(const std::string& fileName, TFileMode mode,
                      size_t bufferSize = kDefaultBufferSize);
  ~TBufferedFileStream() override;

  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, TSeekOrigin origin) override;
  uint64_t Size() override;
  // Writes pending data to the file.
  void Flush();

 protected:
  TBufferedFileStream(int fd, std::string fileName, size_t bufferSize);

 private:
  void DropReadAhead();

  std::vector<char> buffer_;
  size_t readPos_ = 0;    // next unread byte of the read-ahead
  size_t readEnd_ = 0;    // end of the read-ahead
  size_t writeLen_ = 0;   // pending bytes to write
  uint64_t filePos_ = 0;  // position of the descriptor

  friend class TTempFileFactory;
};

}  // namespace cellora
