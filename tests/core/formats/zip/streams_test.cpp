/*
 * Tests of the stream classes: plain and buffered file streams get the same random writes, reads
 * and seeks as a memory stream and must match it after every step, memory streams are checked at
 * their edges and after large reservations, and temporary streams must be created private,
 * unlinked at once and chosen by workbook options.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <random>

#include "base/exceptions.h"
#include "formats/zip/streams.h"
#include "formats/zip/temp_streams.h"
#include "model/workbook.h"
#include "zip_test_support.h"

namespace cellora {
namespace {

// Fixture giving a temporary folder dir_ and Path() for files inside it.
class StreamsTest : public ziptest::TTempDirTest {};

// The file streams must behave like the memory stream under any mix of reads,
// writes and seeks inside the data.
TEST_F(StreamsTest, FileStreamsBehaveLikeMemoryStream) {
  TFileStream plain(Path("plain.bin"), fmCreate);
  TBufferedFileStream buffered(Path("buffered.bin"), fmCreate, 4096);
  TMemoryStream model;
  std::vector<TStream*> streams = {&plain, &buffered};
  std::mt19937 gen(42);
  for (int step = 0; step < 3000; ++step) {
    const int op = static_cast<int>(gen() % 3);
    // One length in three may reach 19999 bytes, larger than the 4096-byte buffer; the rest stay
    // under 100.
    const size_t len = gen() % 3 == 0 ? gen() % 20000 : gen() % 100;
    if (op == 0) {
      std::string data(len, '\0');
      for (char& c : data) c = static_cast<char>(gen());
      model.Write(data.data(), data.size());
      for (TStream* s : streams) s->Write(data.data(), data.size());
    } else if (op == 1) {
      std::string want(len, '\0'), got(len, '\0');
      const size_t n = model.Read(want.data(), len);
      want.resize(n);
      for (TStream* s : streams) {
        got.assign(len, '\0');
        const size_t m = s->Read(got.data(), len);
        got.resize(m);
        ASSERT_EQ(got, want) << "step " << step;
      }
    } else {
      const uint64_t size = model.Size();
      // A target within [0, size] is reached through a random origin: with size 10, position 4 and
      // target 7, the offset is 7 from the beginning, 3 from the current position or -3 from the
      // end.
      const uint64_t target = size == 0 ? 0 : gen() % (size + 1);
      const int origin = static_cast<int>(gen() % 3);
      const int64_t offset = origin == soBeginning ? static_cast<int64_t>(target)
                             : origin == soCurrent ? static_cast<int64_t>(target) - static_cast<int64_t>(model.Position())
                                                   : static_cast<int64_t>(target) - static_cast<int64_t>(size);
      model.Seek(offset, static_cast<TSeekOrigin>(origin));
      for (TStream* s : streams) ASSERT_EQ(s->Seek(offset, static_cast<TSeekOrigin>(origin)), target);
    }
    for (TStream* s : streams) {
      ASSERT_EQ(s->Position(), model.Position()) << "step " << step;
      ASSERT_EQ(s->Size(), model.Size()) << "step " << step;
    }
  }
  // Pending buffered bytes are flushed before both files are compared with the model on disk.
  buffered.Flush();
  EXPECT_EQ(ziptest::ReadFile(Path("plain.bin")), model.View());
  EXPECT_EQ(ziptest::ReadFile(Path("buffered.bin")), model.View());
}

TEST_F(StreamsTest, MemoryStreamEdges) {
  TMemoryStream s;
  s.WriteString("abcdef");
  s.SetPosition(2);
  s.WriteString("XY");
  EXPECT_EQ(s.View(), "abXYef");
  s.Seek(2, soEnd);  // past the end: the gap reads as zeros once written
  s.WriteString("!");
  EXPECT_EQ(s.View(), std::string("abXYef\0\0!", 9));
  // A negative resulting position throws.
  EXPECT_THROW(s.Seek(-1, soBeginning), ETabulo);
  s.SetPosition(0);
  char buf[4];
  s.ReadBuffer(buf, 4);
  EXPECT_EQ(std::string(buf, 4), "abXY");
  s.SetPosition(8);
  // Only one byte remains at position 8 of 9, and ReadBuffer throws rather than returning a short
  // count.
  EXPECT_THROW(s.ReadBuffer(buf, 2), ETabulo);
  // TakeString hands over all content and leaves the stream empty.
  EXPECT_EQ(s.TakeString().size(), 9u);
  EXPECT_EQ(s.Size(), 0u);
}

TEST_F(StreamsTest, LargeReserveKeepsContentAndPosition) {
  TMemoryStream s;
  s.WriteString("head");
  s.SetPosition(2);
  s.Reserve(size_t{9} << 20);  // big enough to be offered huge pages
  EXPECT_EQ(s.View(), "head");
  EXPECT_EQ(s.Position(), 2u);
  s.WriteString("XY");
  std::string block(3 << 20, 'z');
  s.Seek(0, soEnd);
  // Four 3 MiB blocks after the 4 bytes give 12 MiB plus 4, beyond the 9 MiB reserved.
  for (int i = 0; i < 4; ++i) s.WriteString(block);  // grows past the reservation
  EXPECT_EQ(s.Size(), 4 + 4 * block.size());
  EXPECT_EQ(s.View().substr(0, 6), "heXYzz");
  EXPECT_EQ(s.View().back(), 'z');
}

TEST_F(StreamsTest, OpeningMissingFileFails) {
  EXPECT_THROW(TFileStream(Path("missing.bin"), fmOpenRead), ETabulo);
}

TEST_F(StreamsTest, TempFilesArePrivateAndNeverLeftBehind) {
  const char* old = std::getenv("TMPDIR");
  const std::string saved = old != nullptr ? old : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  for (TTempStreamKind kind : {tskFile, tskBufferedFile}) {
    SCOPED_TRACE(static_cast<int>(kind));
    // A prefix with a path in it must not lead out of the folder.
    std::unique_ptr<TStream> stream = CreateTempStream(kind, "../x/sheet");
    auto* file = dynamic_cast<TFileStream*>(stream.get());
    ASSERT_NE(file, nullptr);
    // The file is created directly in the folder, whatever path the prefix holds.
    EXPECT_EQ(std::filesystem::path(file->FileName()).parent_path(), dir_);
    struct stat st {};
    ASSERT_EQ(::fstat(file->Handle(), &st), 0);
    // Only the owner may read or write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Unlinked at once: gone even if the process dies now.
    EXPECT_FALSE(std::filesystem::exists(file->FileName()));
    stream->WriteString("payload");
    stream->SetPosition(0);
    char buf[7];
    stream->ReadBuffer(buf, 7);
    EXPECT_EQ(std::string(buf, 7), "payload");
    // DestroyTempStream releases the stream and resets the pointer to null.
    DestroyTempStream(stream);
    EXPECT_EQ(stream, nullptr);
  }
  // Nothing is left in the folder after both kinds.
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_NE(dynamic_cast<TMemoryStream*>(CreateTempStream(tskMemory, "x").get()), nullptr);
  if (old != nullptr) {
    ::setenv("TMPDIR", saved.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}

// No option chooses memory, boBufStream alone a buffered file, and boFileStream wins when both are
// set.
TEST_F(StreamsTest, WorkbookOptionsChooseTheKind) {
  TsWorkbook workbook;
  EXPECT_EQ(TempStreamKindOf(workbook), tskMemory);
  workbook.Options = {boBufStream};
  EXPECT_EQ(TempStreamKindOf(workbook), tskBufferedFile);
  workbook.Options = {boBufStream, boFileStream};
  EXPECT_EQ(TempStreamKindOf(workbook), tskFile);
}

}  // namespace
}  // namespace cellora
