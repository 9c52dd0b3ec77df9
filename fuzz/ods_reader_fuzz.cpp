// libFuzzer target for the ODS reader: read, calculate and write back any input.
#include "workbook_readers_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return cellora::fuzz::ReadCalculateWrite(data, size, cellora::sfOpenDocument);
}
