// libFuzzer target for the ZIP reader: any input must either list and extract its
// members or fail with EZipError, within the member size limit.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exceptions.h"
#include "formats/zip/unzipper.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace cellora;
  TMemoryStream package(std::string(reinterpret_cast<const char*>(data), size));
  try {
    TUnZipper unzipper(package);
    // Keeps a forged size from taking the fuzzer's memory.
    unzipper.MaxMemberSize = 64u << 20;
    for (const TFullZipFileEntry& entry : unzipper.Entries()) {
      TMemoryStream target;
      try {
        unzipper.UnZipOneFile(entry, target);
      } catch (const EZipError&) {
        // A damaged member does not stop the others.
      }
    }
    TMemoryStream target;
    UnzipToStream(package, "xl/workbook.xml", target);
  } catch (const EZipError&) {
  }
  return 0;
}
