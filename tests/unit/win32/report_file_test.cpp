// The report file is opened as itself before anything in it is touched, so that a link planted
// at its name is refused; a file there, new or left by an earlier run, is still written in
// full, and whatever is not a file is refused and left as it was.

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/platform.h"

namespace recall::platform {
namespace {

namespace fs = std::filesystem;

const std::string report = "Fatal run-time error:\nmessage\n";
const std::string report_on_disk = "Fatal run-time error:\r\nmessage\r\n";

class ReportFile : public testing::Test {
 protected:
  fs::path directory;
  fs::path file;

  void SetUp() override {
    char base[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, base), 0u);
    char unique[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(base, "rcl", 0, unique), 0u);
    directory = unique;
    fs::remove(directory);
    fs::create_directory(directory);
    file = directory / "qx.err";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(directory, ignored);
  }

  bool write() { return write_report_file(file.string().c_str(), report.data(), report.size()); }

  static std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
};

TEST_F(ReportFile, IsCreatedWithItsLinesEndedByCarriageReturnAndLineFeed) {
  ASSERT_TRUE(write());
  EXPECT_EQ(contents(file), report_on_disk);
}

TEST_F(ReportFile, AnEarlierLongerFileIsEmptiedNotAppendedTo) {
  std::ofstream(file, std::ios::binary) << std::string(500, '#');
  ASSERT_TRUE(write());
  EXPECT_EQ(contents(file), report_on_disk);
}

TEST_F(ReportFile, AgainAtOnceLeavesOnlyTheSecondReport) {
  ASSERT_TRUE(write());
  ASSERT_TRUE(write());
  EXPECT_EQ(contents(file), report_on_disk);
}

TEST_F(ReportFile, ADirectoryAtTheNameIsRefusedAndLeftEmpty) {
  fs::create_directory(file);
  EXPECT_FALSE(write());
  EXPECT_TRUE(fs::is_directory(file));
  EXPECT_TRUE(fs::is_empty(file));
}

TEST_F(ReportFile, AMissingDirectoryIsAFailure) {
  file = directory / "missing" / "qx.err";
  EXPECT_FALSE(write());
}

}  // namespace
}  // namespace recall::platform
