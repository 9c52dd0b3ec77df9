// Writing a file without ever losing the previous one: the bytes go to a temporary file in the
// target's folder, which is flushed to disk and then renamed over the target. Until Commit the
// target is untouched; a writer destroyed without Commit removes its temporary file.
#pragma once

#include <memory>
#include <string>

#include "formats/zip/streams.h"

namespace cellora {

class TsAtomicFileWriter {
 public:
  // Without overwriteExisting an existing target is refused ("File ... already exists.").
  TsAtomicFileWriter(std::string fileName, bool overwriteExisting);
  ~TsAtomicFileWriter();
  TsAtomicFileWriter(const TsAtomicFileWriter&) = delete;
  TsAtomicFileWriter& operator=(const TsAtomicFileWriter&) = delete;

  TStream& Stream() { return *stream_; }
  const std::string& TempName() const { return tempName_; }
  // Flushes, syncs and renames the temporary file over the target.
  void Commit();

 private:
  std::string fileName_;
  std::string tempName_;
  bool overwrite_;
  std::unique_ptr<TBufferedFileStream> stream_;
  bool committed_ = false;
};

}  // namespace cellora
