// Temporary files of interrupted writes: a sample file's is recovered under
// a name that says so; any other is named and kept; one a writer still holds
// open is not touched.
#include "files/leftover_parts.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include "files/file_test_support.h"

namespace trelvan {
namespace {

TEST(LeftoverParts, SampleFilesAreRecoveredTheRestNamed) {
  testing::TempFolder folder;
  testing::WriteAll(folder.file("a.bin.part"), std::vector<uint8_t>(32 * 16, 7));
  testing::WriteAll(folder.file("a (recovered).bin"), {1});  // the name is taken: numbered
  testing::WriteAll(folder.file("b.bin.2.part"), std::vector<uint8_t>(16 * 3 + 5, 1));
  testing::WriteAll(folder.file("c.bin.part"), std::vector<uint8_t>(7, 1));
  testing::WriteAll(folder.file("c.bin.json.part"), {'{'});
  testing::WriteAll(folder.file("d.txt.part"), {'L'});
  testing::WriteAll(folder.file("e.bin"), {2});
  testing::FaultyWriter writer;
  const std::vector<Leftover> found = RecoverLeftovers(writer, folder.file(""));
  ASSERT_EQ(found.size(), 5u);
  EXPECT_EQ(found[0].recovered, folder.file("a (recovered) (2).bin"));
  EXPECT_EQ(testing::ReadAll(found[0].recovered), std::vector<uint8_t>(32 * 16, 7));
  EXPECT_EQ(LeftoverMessage(found[0]), "An interrupted write left " + folder.file("a.bin.part") + ": recovered as " +
                                           folder.file("a (recovered) (2).bin") + " (32 cycles)");
  EXPECT_EQ(LeftoverMessage(found[1]), "An interrupted write left " + folder.file("b.bin.2.part") + ": recovered as " +
                                           folder.file("b (recovered).bin") +
                                           " (3 cycles, and 5 bytes of no whole cycle)");
  EXPECT_EQ(LeftoverMessage(found[2]), "An interrupted write left " + folder.file("c.bin.json.part") +
                                           " (1 byte): it was not recovered (it is no sample file's)!");
  EXPECT_EQ(LeftoverMessage(found[3]), "An interrupted write left " + folder.file("c.bin.part") +
                                           " (7 bytes): it was not recovered (it holds no whole cycle)!");
  EXPECT_EQ(found[4].path, folder.file("d.txt.part"));
  EXPECT_TRUE(found[4].recovered.empty());
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"a (recovered) (2).bin", "a (recovered).bin", "b (recovered).bin",
                                                     "c.bin.json.part", "c.bin.part", "d.txt.part", "e.bin"}));
  EXPECT_EQ(writer.naming.back(), "flush " + folder.file("").substr(0, folder.file("").size() - 1));
}

// A temporary being written (its writer holds it open) is no leftover; nor
// is a folder that does not exist anything to report.
TEST(LeftoverParts, AFileBeingWrittenIsLeftAlone) {
  testing::TempFolder folder;
  int fd = -1;
  ASSERT_EQ(SystemFileWriter().CreateNew(folder.file("now.bin.part"), &fd), 0);
  ASSERT_EQ(SystemFileWriter().Write(fd, std::vector<uint8_t>(64).data(), 64), 64);
  EXPECT_TRUE(RecoverLeftovers(SystemFileWriter(), folder.file("")).empty());
  SystemFileWriter().Close(fd);
  EXPECT_EQ(RecoverLeftovers(SystemFileWriter(), folder.file("")).size(), 1u);
  EXPECT_TRUE(RecoverLeftovers(SystemFileWriter(), folder.file("missing/")).empty());
}

}  // namespace
}  // namespace trelvan
