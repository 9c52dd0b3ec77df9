/*
 * Checks archives written by TZipper against the external unzip, zipinfo and /usr/bin/python3
 * zipfile tools, against raw header bytes and against the project's own TUnZipper. A fixture
 * builds an archive from a list of member cases, each carrying the compression level to request
 * and the method expected back. Helpers then run the tools and compare names, order, methods,
 * sizes, general purpose flag bits and contents. Every file lands in the per-test temp directory,
 * so tests do not share state.
 */
#include <gtest/gtest.h>

#include <random>

#include "base/exceptions.h"
#include "formats/zip/unzipper.h"
#include "formats/zip/zipper.h"
#include "zip_test_support.h"

namespace cellora {
namespace {

using ziptest::Quote;
using ziptest::RunCommand;

// A fixed seed makes the bytes repeatable; each char keeps only the low byte of a 32-bit draw,
// which gives data deflate cannot shrink.
std::string RandomBytes(size_t n, uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

// One archive member: its name, its content, the level requested from the writer, and the method
// the archive must record for it.
struct TMemberCase {
  std::string Name;
  std::string Data;
  TCompressionLevel Level;
  int ExpectedMethod;  // 0 stored, 8 deflated
};

class ZipperTest : public ziptest::TTempDirTest {
 protected:
  // Writes the members with TZipper into a file and returns its path.
  std::string WriteArchive(const std::vector<TMemberCase>& members, const std::string& fileName,
                           bool forceZip64 = false) {
    // Each source stays alive until SaveToStream, and unique_ptr keeps every stream at a fixed
    // address even when the vector reallocates.
    std::vector<std::unique_ptr<TMemoryStream>> sources;
    TZipper zipper;
    zipper.ForceZip64 = forceZip64;
    for (const TMemberCase& m : members) {
      sources.push_back(std::make_unique<TMemoryStream>(m.Data));
      zipper.AddFileEntry(*sources.back(), m.Name).CompressionLevel = m.Level;
    }
    const std::string path = Path(fileName);
    TFileStream out(path, fmCreate);
    zipper.SaveToStream(out);
    return path;
  }

  // unzip -t must pass without a single warning.
  void ExpectUnzipTestClean(const std::string& path) {
    std::string out;
    // unzip -t reads every member and checks its CRC; stderr is included in out, so warnings
    // printed there are caught too.
    const int rc = RunCommand("unzip -t " + Quote(path), out);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("No errors detected"), std::string::npos) << out;
    // A zero exit code is not enough: any warning text fails the check.
    EXPECT_EQ(out.find("warning"), std::string::npos) << out;
  }

  // Python's zipfile lists name, method and flags in order and checks each content.
  void ExpectPythonReads(const std::string& path, const std::vector<TMemberCase>& members) {
    // The script takes the archive as argv[1] and the expected-content folder as argv[2], and
    // prints one line per member in central directory order; testzip returns None only when every
    // CRC matches.
    std::string script =
        "import sys, zipfile\n"
        "zf = zipfile.ZipFile(sys.argv[1])\n"
        "assert zf.testzip() is None\n"
        "for i, info in enumerate(zf.infolist()):\n"
        "    data = zf.read(info)\n"
        "    want = open(sys.argv[2] + '/expect%d' % i, 'rb').read()\n"
        "    print(info.filename, info.compress_type, 'same' if data == want else 'DIFFERENT')\n";
    for (size_t i = 0; i < members.size(); ++i) {
      // The script pairs files with members by index, so expect<i> must hold the content of the
      // member at position i.
      ziptest::WriteFile(Path("expect" + std::to_string(i)), members[i].Data);
    }
    ziptest::WriteFile(Path("check.py"), script);
    std::string out;
    ASSERT_EQ(RunCommand("/usr/bin/python3 " + Quote(Path("check.py")) + " " + Quote(path) + " " +
                      Quote(dir_.string()),
                  out),
              0)
        << out;
    std::string expected;
    for (const TMemberCase& m : members) {
      expected += m.Name + " " + std::to_string(m.ExpectedMethod) + " same\n";
    }
    // Comparing the whole output at once checks order, names and methods together, e.g. the first
    // line must read "mimetype 0 same".
    EXPECT_EQ(out, expected);
  }

  // mimetype comes first for the ODF header check; the other members cover stored, empty, tiny,
  // large, random and every level, and each is expected as stored when deflate could not help or
  // was not asked for.
  std::vector<TMemberCase> PackageMembers() {
    return {
        {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", clNone, 0},
        {"content.xml", ziptest::SheetLikeXml(20000), clDefault, 8},
        {"empty.xml", "", clDefault, 0},
        {"tiny.txt", "ab", clDefault, 0},  // deflate would not make it smaller
        {"xl/worksheets/sheet1.xml", ziptest::SheetLikeXml(600000), clDefault, 8},  // via temp file
        {"Pictures/1.png", RandomBytes(5000, 7), clMax, 0},  // incompressible
        {"fast.xml", ziptest::SheetLikeXml(3000), clFastest, 8},
        {"max.xml", ziptest::SheetLikeXml(3000), clMax, 8},
    };
  }
};

TEST_F(ZipperTest, ArchiveIsCleanForUnzipAndPython) {
  const auto members = PackageMembers();
  const std::string path = WriteArchive(members, "package.zip");
  ExpectUnzipTestClean(path);
  ExpectPythonReads(path, members);
}

TEST_F(ZipperTest, ForcedZip64IsCleanForUnzipAndPython) {
  const auto members = PackageMembers();
  const std::string path = WriteArchive(members, "zip64.zip", true);
  ExpectUnzipTestClean(path);
  ExpectPythonReads(path, members);
  std::string out;
  ASSERT_EQ(RunCommand("zipinfo -v " + Quote(path), out), 0) << out;
  // zipinfo -v prints the version needed to extract; this check only looks for the text 4.5
  // anywhere in its output.
  EXPECT_NE(out.find("4.5"), std::string::npos) << "version needed to extract should be 4.5";
}

TEST_F(ZipperTest, MimetypeFirstStoredWithoutExtraField) {
  const auto members = PackageMembers();
  const std::string archive = ziptest::ReadFile(WriteArchive(members, "ods.zip"));
  // Readers recognise ODF packages by these fixed bytes.
  ASSERT_GT(archive.size(), 38u + members[0].Data.size());
  EXPECT_EQ(archive.substr(0, 4), std::string("PK\x03\x04", 4));
  EXPECT_EQ(archive[8], 0);   // method: stored
  EXPECT_EQ(archive[28], 0);  // extra field length
  EXPECT_EQ(archive.substr(30, 8), "mimetype");
  EXPECT_EQ(archive.substr(38, members[0].Data.size()), members[0].Data);
}

TEST_F(ZipperTest, ReadBackMatchesMethodsSizesAndLevelFlags) {
  const auto members = PackageMembers();
  TMemoryStream archive(ziptest::ReadFile(WriteArchive(members, "rt.zip")));
  TUnZipper unzipper(archive);
  ASSERT_EQ(unzipper.Entries().size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const TFullZipFileEntry& e = unzipper.Entries()[i];
    SCOPED_TRACE(members[i].Name);
    EXPECT_EQ(e.ArchiveFileName, members[i].Name);
    EXPECT_EQ(e.CompressMethod, members[i].ExpectedMethod);
    EXPECT_EQ(e.Size, members[i].Data.size());
    if (e.CompressMethod == 0) {
      EXPECT_EQ(e.CompressedSize, e.Size);
    } else {
      EXPECT_LT(e.CompressedSize, e.Size);
    }
    // For deflated members, bits 1 and 2 of the general purpose flag record the level: 2 for
    // maximum, 4 for fastest, 0 for default. Pictures/1.png asks for clMax but is stored, so 0 is
    // expected for it.
    const int levelFlag = e.CompressMethod == 8 ? (members[i].Level == clMax ? 2 : members[i].Level == clFastest ? 4 : 0) : 0;
    EXPECT_EQ(e.BitFlag & 6, levelFlag);
    TMemoryStream target;
    // The same archive stream that TUnZipper already read is searched again by member name.
    ASSERT_TRUE(UnzipToStream(archive, members[i].Name, target));
    EXPECT_EQ(target.View(), members[i].Data);
  }
}

TEST_F(ZipperTest, ManyMembersUseZip64EndRecord) {
  // 70000 members do not fit the 16-bit count of the classic end record.
  constexpr size_t kCount = 70000;
  TMemoryStream empty;
  TZipper zipper;
  // One empty stream is shared by all 70000 entries, so each entry is empty and only the count
  // matters.
  for (size_t i = 0; i < kCount; ++i) zipper.AddFileEntry(empty, "f" + std::to_string(i));
  const std::string path = Path("many.zip");
  {
    TFileStream out(path, fmCreate);
    zipper.SaveToStream(out);
  }
  ExpectUnzipTestClean(path);
  std::string out;
  ASSERT_EQ(RunCommand("/usr/bin/python3 -c \"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                "print(len(z.namelist()), z.namelist()[-1])\" " + Quote(path), out),
            0)
      << out;
  // 70000 exceeds the 65535 limit of the classic count; f69999 as the last name also shows the
  // order is kept.
  EXPECT_EQ(out, "70000 f69999\n");
  TUnZipper unzipper(path);
  ASSERT_EQ(unzipper.Entries().size(), kCount);
  EXPECT_EQ(unzipper.Entries()[kCount - 1].ArchiveFileName, "f69999");
}

TEST_F(ZipperTest, NonAsciiNameIsFlaggedUtf8) {
  // The name holds UTF-8 bytes for a non-ASCII letter; Python decodes member names as UTF-8 only
  // when the archive flags them so, otherwise its printed name would not match.
  const std::vector<TMemberCase> members = {{"Bilder/\xC3\xA4pfel.txt", "x", clDefault, 0}};
  const std::string path = WriteArchive(members, "utf8.zip");
  ExpectUnzipTestClean(path);
  ExpectPythonReads(path, members);
}

TEST_F(ZipperTest, BackslashesBecomeSlashes) {
  TMemoryStream data(std::string("abc"));
  TZipper zipper;
  zipper.AddFileEntry(data, "xl\\worksheets\\sheet1.xml");
  TMemoryStream archive;
  zipper.SaveToStream(archive);
  TMemoryStream target;
  // The lookup uses forward slashes, so it finds the entry only if the writer converted the
  // backslashes.
  EXPECT_TRUE(UnzipToStream(archive, "xl/worksheets/sheet1.xml", target));
  EXPECT_EQ(target.View(), "abc");
}

TEST_F(ZipperTest, FileBackedSourcesAndTarget) {
  // Neither side in memory: the block-wise paths of writer and reader.
  const std::string big = ziptest::SheetLikeXml(700000);
  ziptest::WriteFile(Path("big.xml"), big);
  TFileStream source(Path("big.xml"), fmOpenRead);
  TZipper zipper;
  zipper.AddFileEntry(source, "big.xml");
  {
    // The block ends the buffered stream, so its destructor runs before the file is tested and
    // read.
    TBufferedFileStream out(Path("fb.zip"), fmCreate);
    zipper.SaveToStream(out);
  }
  ExpectUnzipTestClean(Path("fb.zip"));
  TUnZipper unzipper(Path("fb.zip"));
  TFileStream target(Path("out.xml"), fmCreate);
  // at(0) throws if the archive came back empty, instead of reading past the end.
  unzipper.UnZipOneFile(unzipper.Entries().at(0), target);
  EXPECT_EQ(ziptest::ReadFile(Path("out.xml")), big);
}

TEST_F(ZipperTest, EntryWithoutNameOrStreamFails) {
  TMemoryStream data;
  TZipper unnamed;
  unnamed.AddFileEntry(data, "");
  TMemoryStream out;
  try {
    unnamed.SaveToStream(out);
    // Reached only when SaveToStream did not throw; the message checked below names the entry
    // index, 0 here.
    FAIL() << "no exception";
  } catch (const EZipError& e) {
    EXPECT_STREQ(e.what(), "Missing archive filename in streamed entry 0.");
  }
  TZipper noStream;
  // A named entry whose Stream pointer was cleared must also make saving fail; the same output
  // stream is reused.
  noStream.AddFileEntry(data, "a").Stream = nullptr;
  EXPECT_THROW(noStream.SaveToStream(out), EZipError);
}

TEST_F(ZipperTest, TerminateKeepsArchiveValid) {
  TMemoryStream data(std::string("abc"));
  TZipper zipper;
  zipper.AddFileEntry(data, "a");
  // Terminate is called before saving, yet the result must still open as a valid archive, just
  // with no entries.
  zipper.Terminate();
  TMemoryStream archive;
  zipper.SaveToStream(archive);
  TUnZipper unzipper(archive);
  EXPECT_TRUE(unzipper.Entries().empty());
}

}  // namespace
}  // namespace cellora
