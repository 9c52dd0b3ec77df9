/*
 * Tests of the unzipper on archives written by TZipper, on copies of them damaged field by field,
 * cut short or changed at single bytes, and on archives made by the zip tool and by Python's
 * zipfile. Damaged input must end in an EZipError carrying the expected message, never in wrong
 * data or a crash; a failed extraction leaves a memory target empty and a successful one restores
 * the target's position. Helpers write little-endian fields and locate the end records and each
 * member's central and local header, and the damage cases patch the archive at offsets from that
 * layout.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/exceptions.h"
#include "formats/zip/unzipper.h"
#include "formats/zip/zip_format.h"
#include "formats/zip/zipper.h"
#include "zip_test_support.h"

namespace cellora {
namespace {

using ziptest::Quote;
using ziptest::RunCommand;

// Writes v little-endian, low byte first, as ZIP stores its fields; Put32 and Put64 build on it
// the same way.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}
void Put32(std::string& s, size_t at, uint32_t v) {
  Put16(s, at, static_cast<uint16_t>(v));
  Put16(s, at + 2, static_cast<uint16_t>(v >> 16));
}
void Put64(std::string& s, size_t at, uint64_t v) {
  Put32(s, at, static_cast<uint32_t>(v));
  Put32(s, at + 4, static_cast<uint32_t>(v >> 32));
}
uint32_t Get32(const std::string& s, size_t at) {
  return zipfmt::Get32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}
uint16_t Get16(const std::string& s, size_t at) {
  return zipfmt::Get16(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// Positions of the records of a small archive (no comment), for hand-made damage.
struct TLayout {
  // Offset of the end record; Zip64End stays npos when the archive has no ZIP64 end record, and
  // Central and Local hold one offset per member in directory order.
  size_t End = 0;
  size_t Zip64End = std::string::npos;
  std::vector<size_t> Central;  // central record per member
  std::vector<size_t> Local;    // local header per member
};

// Finds the last end record and ZIP64 end record by their signatures, takes the directory start
// from offset 48 of the ZIP64 record when there is one or offset 16 of the end record, then walks
// central records while their signature matches. Each record is 46 bytes plus the name, extra and
// comment lengths stored at 28, 30 and 32, and gives its local header offset at 42; a 5-byte name
// with no extra field or comment makes a 51-byte record.
TLayout LayoutOf(const std::string& a) {
  TLayout l;
  l.End = a.rfind(std::string("PK\x05\x06", 4));
  l.Zip64End = a.rfind(std::string("PK\x06\x06", 4));
  size_t pos = l.Zip64End != std::string::npos ? static_cast<size_t>(Get32(a, l.Zip64End + 48))
                                               : Get32(a, l.End + 16);
  while (Get32(a, pos) == zipfmt::kCentralHeaderSig) {
    l.Central.push_back(pos);
    l.Local.push_back(Get32(a, pos + 42));
    pos += 46 + Get16(a, pos + 28) + Get16(a, pos + 30) + Get16(a, pos + 32);
  }
  return l;
}

const std::string kStoredText = "hello, stored data";
// Built once and shared by all tests, both as archive content and as the expected result.
const std::string& SheetXml() {
  static const std::string xml = ziptest::SheetLikeXml(5000);
  return xml;
}

// a.txt stored, b.xml deflated, zeros.bin (1 MB of zeros) deflated.
std::string BaseArchive(bool withZeros = true, bool forceZip64 = false) {
  TMemoryStream a(kStoredText), b(SheetXml()), z(std::string(1 << 20, '\0'));
  TZipper zipper;
  zipper.ForceZip64 = forceZip64;
  zipper.AddFileEntry(a, "a.txt").CompressionLevel = clNone;
  zipper.AddFileEntry(b, "b.xml");
  if (withZeros) zipper.AddFileEntry(z, "zeros.bin");
  TMemoryStream out;
  zipper.SaveToStream(out);
  return out.TakeString();
}

// Extracts one member through TStreamUnzipper under the given size limit and returns the EZipError
// message, or "no error" when extraction succeeds.
std::string ExtractError(const std::string& archive, const std::string& member,
                         uint64_t maxMemberSize = TUnZipper::kDefaultMaxMemberSize) {
  TMemoryStream package(archive);
  TMemoryStream target;
  try {
    TStreamUnzipper unzipper(package, target);
    unzipper.MaxMemberSize = maxMemberSize;
    unzipper.Files = {member};
    unzipper.UnZipAllFiles();
  } catch (const EZipError& e) {
    // A failed extraction leaves nothing behind in a memory target.
    EXPECT_EQ(target.Size(), 0u);
    return e.what();
  }
  return "no error";
}

const std::string kCorrupt = "Corrupt ZIP file (stream).";

struct TDamageCase {
  // What names the case, Damage patches a copy of the archive at offsets taken from the layout,
  // and Expected is ExtractError's result for Member.
  const char* What;
  std::function<void(std::string&, const TLayout&)> Damage;
  std::string Member;
  std::string Expected;
};

TEST(UnZipper, DamagedArchivesGiveTheirErrors) {
  // Central record fields patched below: flags at 8, method at 10, CRC at 16, compressed size at
  // 20, uncompressed size at 24, name and extra lengths at 28 and 30, disk start at 34, local
  // header offset at 42; end record: disk number at 4, entry counts at 8 and 10, directory size at
  // 12, directory offset at 16; local header: name length at 26, with a.txt's data starting 30 + 5
  // bytes in.
  const std::vector<TDamageCase> cases = {
      {"nothing damaged", [](std::string&, const TLayout&) {}, "b.xml", "no error"},
      {"empty input", [](std::string& a, const TLayout&) { a.clear(); }, "a.txt", kCorrupt},
      {"no end record", [](std::string& a, const TLayout&) { a = std::string(5000, 'x'); }, "a.txt", kCorrupt},
      {"last byte missing", [](std::string& a, const TLayout&) { a.pop_back(); }, "a.txt", kCorrupt},
      {"stored data altered", [](std::string& a, const TLayout& l) { a[l.Local[0] + 30 + 5 + 3] ^= 1; },
       "a.txt", "Invalid CRC checksum while unzipping a.txt."},
      {"recorded CRC altered", [](std::string& a, const TLayout& l) { Put32(a, l.Central[1] + 16, Get32(a, l.Central[1] + 16) + 1); },
       "b.xml", "Invalid CRC checksum while unzipping b.xml."},
      {"deflate data garbage", [](std::string& a, const TLayout& l) {
         // Overwrites the 40 bytes after b.xml's local header and name with 0xFF.
         for (size_t i = 0; i < 40; ++i) a[l.Local[1] + 30 + 5 + i] = static_cast<char>(0xFF);
       }, "b.xml", kCorrupt},
      {"bomb: recorded size too small", [](std::string& a, const TLayout& l) { Put32(a, l.Central[2] + 24, 1000); },
       "zeros.bin", "Cannot unzip item \"zeros.bin\" : the data inflates beyond its recorded size."},
      {"recorded size beyond any deflate ratio", [](std::string& a, const TLayout& l) { Put32(a, l.Central[1] + 24, 0x7FFFFFF0); },
       "b.xml", kCorrupt},
      {"recorded size larger than the data", [](std::string& a, const TLayout& l) { Put32(a, l.Central[1] + 24, Get32(a, l.Central[1] + 24) + 10); },
       "b.xml", kCorrupt},
      {"stored sizes differ", [](std::string& a, const TLayout& l) { Put32(a, l.Central[0] + 24, 5); },
       "a.txt", kCorrupt},
      {"local header offset beyond the file", [](std::string& a, const TLayout& l) { Put32(a, l.Central[1] + 42, 0x7FFFFFFF); },
       "b.xml", kCorrupt},
      {"local header signature broken", [](std::string& a, const TLayout& l) { a[l.Local[1]] = 'X'; },
       "b.xml", kCorrupt},
      {"local name length beyond the data", [](std::string& a, const TLayout& l) { Put16(a, l.Local[1] + 26, 0xFFFF); },
       "b.xml", kCorrupt},
      {"compressed size beyond the directory", [](std::string& a, const TLayout& l) { Put32(a, l.Central[1] + 20, 0x00FFFFFF); },
       "b.xml", kCorrupt},
      {"directory offset beyond the file", [](std::string& a, const TLayout& l) { Put32(a, l.End + 16, Get32(a, l.End + 16) + 1000); },
       "a.txt", kCorrupt},
      {"directory size beyond the end record", [](std::string& a, const TLayout& l) { Put32(a, l.End + 12, 0x7FFFFFFF); },
       "a.txt", kCorrupt},
      {"entry count too high for the directory", [](std::string& a, const TLayout& l) {
         // Both counts are raised together, so the multi-disk check that compares them passes and
         // the count itself must be refused.
         Put16(a, l.End + 8, 0xFFF0);
         Put16(a, l.End + 10, 0xFFF0);
       }, "a.txt", kCorrupt},
      {"name length beyond the directory", [](std::string& a, const TLayout& l) { Put16(a, l.Central[2] + 28, 0xFFFF); },
       "a.txt", kCorrupt},
      {"extra length beyond the directory", [](std::string& a, const TLayout& l) { Put16(a, l.Central[0] + 30, 0x8000); },
       "a.txt", kCorrupt},
      {"central signature broken", [](std::string& a, const TLayout& l) { a[l.Central[1]] = 'X'; }, "a.txt", kCorrupt},
      {"split over disks", [](std::string& a, const TLayout& l) { Put16(a, l.End + 4, 1); },
       "a.txt", "A central directory split over multiple disks is unsupported."},
      {"entries on this disk differ", [](std::string& a, const TLayout& l) { Put16(a, l.End + 8, 1); },
       "a.txt", "A central directory split over multiple disks is unsupported."},
      {"member on another disk", [](std::string& a, const TLayout& l) { Put16(a, l.Central[0] + 34, 2); },
       "a.txt", "A central directory split over multiple disks is unsupported."},
      {"encrypted", [](std::string& a, const TLayout& l) { Put16(a, l.Central[0] + 8, 1); },
       "a.txt", "Cannot unzip item \"a.txt\" : encryption is not supported."},
      {"patch data", [](std::string& a, const TLayout& l) { Put16(a, l.Central[0] + 8, 0x20); },
       "a.txt", "Cannot unzip item \"a.txt\" : Patch sets are not supported."},
      {"unknown method", [](std::string& a, const TLayout& l) { Put16(a, l.Central[1] + 10, 12); },
       "b.xml", "Unsupported compression format 12"},
  };
  // Each case damages a fresh copy of the same base archive, so no case affects another.
  const std::string base = BaseArchive();
  const TLayout layout = LayoutOf(base);
  // Three members are needed for the indexes the cases use.
  ASSERT_EQ(layout.Central.size(), 3u);
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string archive = base;
    c.Damage(archive, layout);
    EXPECT_EQ(ExtractError(archive, c.Member), c.Expected);
  }
}

TEST(UnZipper, DamagedZip64RecordsGiveTheirErrors) {
  // ZIP64 fields patched below: entry counts at 24 and 32 and directory offset at 48 of the ZIP64
  // end record; the locator 20 bytes before the end record holds the ZIP64 record's offset at 8
  // and the disk count at 16.
  const std::vector<TDamageCase> cases = {
      {"nothing damaged", [](std::string&, const TLayout&) {}, "b.xml", "no error"},
      {"more entries than supported", [](std::string& a, const TLayout& l) {
         // 2^32 entries exceed the limit of 2147483647 given in the message.
         Put64(a, l.Zip64End + 24, uint64_t{1} << 32);
         Put64(a, l.Zip64End + 32, uint64_t{1} << 32);
       }, "a.txt", "Encountered 4294967296 file entries; maximum supported is 2147483647."},
      {"directory offset out of range", [](std::string& a, const TLayout& l) { Put64(a, l.Zip64End + 48, uint64_t{1} << 63); },
       "a.txt", "Position/offset 9223372036854775808 is larger than maximum supported 9223372036854775807."},
      {"record offset beyond the file", [](std::string& a, const TLayout& l) { Put64(a, l.End - 20 + 8, l.Zip64End + 1000); },
       "a.txt", kCorrupt},
      {"record signature broken", [](std::string& a, const TLayout& l) { a[l.Zip64End] = 'X'; }, "a.txt", kCorrupt},
      {"several disks", [](std::string& a, const TLayout& l) { Put32(a, l.End - 20 + 16, 3); },
       "a.txt", "A central directory split over multiple disks is unsupported."},
      {"member offset out of range", [](std::string& a, const TLayout& l) {
         // The ZIP64 field of a member holds both sizes, then its offset.
         Put64(a, l.Central[1] + 46 + 5 + 4 + 16, uint64_t{1} << 63);
       }, "b.xml", "Position/offset 9223372036854775808 is larger than maximum supported 9223372036854775807."},
      {"ZIP64 field too short", [](std::string& a, const TLayout& l) { Put16(a, l.Central[1] + 46 + 5 + 2, 8); },
       "b.xml", kCorrupt},
  };
  // ZIP64 forced and zeros.bin left out, so only a.txt and b.xml are present.
  const std::string base = BaseArchive(false, true);
  const TLayout layout = LayoutOf(base);
  ASSERT_NE(layout.Zip64End, std::string::npos);
  ASSERT_EQ(layout.Central.size(), 2u);
  for (const TDamageCase& c : cases) {
    SCOPED_TRACE(c.What);
    std::string archive = base;
    c.Damage(archive, layout);
    EXPECT_EQ(ExtractError(archive, c.Member), c.Expected);
  }
}

TEST(UnZipper, MemberAboveTheLimitIsRefused) {
  // zeros.bin holds 1048576 bytes, above a limit of 1000.
  EXPECT_EQ(ExtractError(BaseArchive(), "zeros.bin", 1000),
            "Cannot unzip item \"zeros.bin\" : its size of 1048576 bytes exceeds the limit of 1000 bytes.");
}

// Every prefix of an archive is an error, never a crash or a wrong success.
TEST(UnZipper, EveryTruncationFails) {
  const std::string base = BaseArchive(false);
  // Every length from 0 to one byte short of the whole archive must throw, not return false.
  for (size_t n = 0; n < base.size(); ++n) {
    SCOPED_TRACE(n);
    TMemoryStream package(base.substr(0, n));
    TMemoryStream target;
    EXPECT_THROW(UnzipToStream(package, "b.xml", target), EZipError);
  }
}

// Damage at any byte gives the right data or an EZipError (run under the sanitizers).
TEST(UnZipper, AnySingleByteDamageFailsCleanly) {
  const std::string base = BaseArchive(false);
  for (size_t i = 0; i < base.size(); ++i) {
    // Each byte is flipped wholly and in its lowest bit, and both members are tried: four
    // extractions per byte.
    for (char mask : {'\xFF', '\x01'}) {
      std::string archive = base;
      archive[i] ^= mask;
      for (const auto& [name, data] : {std::pair{"a.txt", kStoredText}, std::pair{"b.xml", SheetXml()}}) {
        TMemoryStream package(archive);
        TMemoryStream target;
        try {
          // A false result is accepted, since damage can make the name no longer match; a true
          // result must give the exact content.
          if (UnzipToStream(package, name, target)) {
            EXPECT_EQ(target.View(), data) << "byte " << i;
          }
        } catch (const EZipError&) {
        }
      }
    }
  }
}

TEST(UnZipper, MissingMemberLeavesTargetEmpty) {
  TMemoryStream package(BaseArchive(false));
  TMemoryStream target;
  // An absent member returns false and writes nothing to the target.
  EXPECT_FALSE(UnzipToStream(package, "xl/workbook.xml", target));
  EXPECT_EQ(target.Size(), 0u);
  // Names are compared exactly.
  EXPECT_FALSE(UnzipToStream(package, "B.XML", target));
  EXPECT_FALSE(UnzipToStream(package, "/b.xml", target));
}

TEST(UnZipper, TargetPositionIsRestored) {
  TMemoryStream package(BaseArchive(false));
  TMemoryStream target(std::string("head:"));
  // Extracted data goes in at the target's position, after "head:", and the position is set back
  // to 5 afterwards.
  target.SetPosition(5);
  ASSERT_TRUE(UnzipToStream(package, "a.txt", target));
  EXPECT_EQ(target.Position(), 5u);
  EXPECT_EQ(target.View(), "head:" + kStoredText);
}

TEST(UnZipper, AllMembersThroughCallbacks) {
  TMemoryStream package(BaseArchive());
  TUnZipper unzipper(package);
  std::vector<std::string> done;
  TMemoryStream sink;
  // The same sink serves every member; OnDoneStream records its size and clears it, so each size
  // counts one member only, such as 18 bytes for a.txt.
  unzipper.OnCreateStream = [&](const TFullZipFileEntry&) { return &sink; };
  unzipper.OnDoneStream = [&](const TFullZipFileEntry& e, TStream& s) {
    done.push_back(e.ArchiveFileName + ":" + std::to_string(s.Size()));
    sink.Clear();
  };
  unzipper.UnZipAllFiles();
  EXPECT_EQ(done, (std::vector<std::string>{"a.txt:18", "b.xml:" + std::to_string(SheetXml().size()),
                                            "zeros.bin:1048576"}));
}

TEST(UnZipper, MissingArchiveFile) {
  try {
    // Opening by path throws EZipError for a missing file, naming the file in the message.
    TUnZipper unzipper(std::string("/nonexistent/book.xlsx"));
    FAIL() << "no exception";
  } catch (const EZipError& e) {
    EXPECT_STREQ(e.what(), "File \"/nonexistent/book.xlsx\" does not exist.");
  }
}

// ---- archives made by other programs ---------------------------------------

class ForeignArchiveTest : public ziptest::TTempDirTest {
 protected:
  // Writes three source files under src, one in a subfolder and one empty, for the external tools
  // to pack.
  void SetUp() override {
    TTempDirTest::SetUp();
    std::filesystem::create_directories(dir_ / "src" / "sub");
    files_ = {{"sheet.xml", ziptest::SheetLikeXml(50000)},
              {"sub/b.txt", "small text\n"},
              {"empty.txt", ""}};
    for (const auto& [name, data] : files_) ziptest::WriteFile(Path("src/" + name), data);
  }

  // Every member reads back with its content; returns "name:method" in order.
  std::string ReadAll(const std::string& archivePath) {
    // Extracts each member from the file, skipping folder entries, and compares it with its
    // source; a name not among the sources, such as "-" from a piped archive, is compared with
    // sheet.xml. Returns "name:method " per member, method being the recorded compression code.
    std::string methods;
    TUnZipper unzipper(archivePath);
    for (const TFullZipFileEntry& e : unzipper.Entries()) {
      if (e.ArchiveFileName.back() == '/') continue;  // folder entries
      TMemoryStream target;
      unzipper.UnZipOneFile(e, target);
      const auto it = files_.find(e.ArchiveFileName);
      const std::string want = it != files_.end() ? it->second : files_.at("sheet.xml");
      EXPECT_EQ(target.View(), want) << e.ArchiveFileName;
      methods += e.ArchiveFileName + ":" + std::to_string(e.CompressMethod) + " ";
    }
    // The same through a memory package.
    TMemoryStream package(ziptest::ReadFile(archivePath));
    TMemoryStream target;
    // Extracting from memory must succeed for sub/b.txt whenever the archive holds it.
    EXPECT_TRUE(UnzipToStream(package, "sub/b.txt", target) || methods.find("sub/b.txt") == std::string::npos);
    return methods;
  }

  // Runs a shell command and fails the test, showing its output, when it exits with a non-zero
  // status.
  void Shell(const std::string& command) {
    std::string out;
    ASSERT_EQ(RunCommand(command, out), 0) << command << "\n" << out;
  }

  std::map<std::string, std::string> files_;
};

TEST_F(ForeignArchiveTest, MadeByZip) {
  const std::string src = Quote(Path("src"));
  // -9 deflates at maximum level, -0 stores everything, and -X leaves out extra file attributes.
  Shell("cd " + src + " && zip -q -X -9 ../deflated.zip sheet.xml sub/b.txt empty.txt");
  Shell("cd " + src + " && zip -q -X -0 ../stored.zip sheet.xml sub/b.txt empty.txt");
  // zip stores what deflate would not make smaller.
  EXPECT_EQ(ReadAll(Path("deflated.zip")), "sheet.xml:8 sub/b.txt:0 empty.txt:0 ");
  EXPECT_EQ(ReadAll(Path("stored.zip")), "sheet.xml:0 sub/b.txt:0 empty.txt:0 ");
}

TEST_F(ForeignArchiveTest, MadeByZipFromStdinIsZip64WithDataDescriptor) {
  // Writing to a pipe, zip cannot seek back and uses a data descriptor.
  Shell("cat " + Quote(Path("src/sheet.xml")) + " | zip -q - - | cat > " + Quote(Path("streamed.zip")));
  TUnZipper unzipper(Path("streamed.zip"));
  // A single member, read from stdin, which zip names "-", with the data-descriptor flag set.
  ASSERT_EQ(unzipper.Entries().size(), 1u);
  EXPECT_NE(unzipper.Entries()[0].BitFlag & zipfmt::kFlagDataDescriptor, 0);
  EXPECT_EQ(ReadAll(Path("streamed.zip")), "-:8 ");
}

TEST_F(ForeignArchiveTest, MadeByPythonZipfile) {
  // The script packs the three sources with compression method argv[3] (0 stored, 8 deflated),
  // writes to stdout when the output is "-", and forces ZIP64 records per member when argv[4] is
  // "1".
  const std::string script =
      "import sys, zipfile\n"
      "src, out, method, force = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == '1'\n"
      "target = sys.stdout.buffer if out == '-' else out\n"
      "with zipfile.ZipFile(target, 'w', compression=method) as zf:\n"
      "    for name in ['sheet.xml', 'sub/b.txt', 'empty.txt']:\n"
      "        with zf.open(name, 'w', force_zip64=force) as f:\n"
      "            f.write(open(src + '/' + name, 'rb').read())\n";
  ziptest::WriteFile(Path("make.py"), script);
  const std::string py = "/usr/bin/python3 " + Quote(Path("make.py")) + " " + Quote(Path("src")) + " ";
  struct TCase {
    const char* File;
    std::string Args;
    const char* Methods;
  };
  // All four pairs of method and ZIP64 flag; every member keeps the requested method, even the
  // empty one.
  const std::vector<TCase> cases = {
      {"py-stored.zip", "0 0", "sheet.xml:0 sub/b.txt:0 empty.txt:0 "},
      {"py-deflated.zip", "8 0", "sheet.xml:8 sub/b.txt:8 empty.txt:8 "},
      {"py-zip64-stored.zip", "0 1", "sheet.xml:0 sub/b.txt:0 empty.txt:0 "},
      {"py-zip64-deflated.zip", "8 1", "sheet.xml:8 sub/b.txt:8 empty.txt:8 "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.File);
    Shell(py + Quote(Path(c.File)) + " " + c.Args);
    EXPECT_EQ(ReadAll(Path(c.File)), c.Methods);
  }
  // Written to a pipe, zipfile cannot seek back and uses data descriptors.
  Shell(py + "- 8 1 | cat > " + Quote(Path("py-pipe.zip")));
  // Data descriptors together with ZIP64 and deflate, from an output that cannot seek.
  EXPECT_EQ(ReadAll(Path("py-pipe.zip")), "sheet.xml:8 sub/b.txt:8 empty.txt:8 ");
}

}  // namespace
}  // namespace cellora
