// The report file's name in the working directory may already stand for something planted
// there. Nothing but a regular file is ever emptied or written, no link at the name is
// followed, and nothing makes the report wait. The name may also be changed by someone else
// between the open and the writing: the open of the report is wrapped (this executable is
// linked with --wrap=open), so that such a change happens exactly there, every time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

// What happens to the name right after the report file is opened, once.
std::function<void()> after_open;

}  // namespace

extern "C" int __real_open(const char* path, int flags, ...);

extern "C" int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    mode = static_cast<mode_t>(va_arg(arguments, int));
    va_end(arguments);
  }
  const int fd = __real_open(path, flags, mode);
  if (after_open) {
    const std::function<void()> change = std::move(after_open);
    after_open = nullptr;
    change();
  }
  return fd;
}

namespace recall::platform {
namespace {

namespace fs = std::filesystem;

const std::string report = "Fatal run-time error:\nmessage\n";
const std::string planted_text = "someone else's file\n";

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The report file written by a child process, so that an open that waits forever fails the
// test instead of stopping the run: its result, or nothing when it had not returned in 5 s.
std::optional<bool> write_report_within_a_time_limit(const fs::path& file) {
  const pid_t child = fork();
  if (child == 0) _exit(write_report_file(file.c_str(), report.data(), report.size()) ? 1 : 0);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > give_up) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}

enum class Planted { LinkToAFile, DanglingLink, HardLinkToAFile, Fifo, FifoWithAReader, Directory };

const char* name_of(Planted planted) {
  switch (planted) {
    case Planted::LinkToAFile:
      return "LinkToAFile";
    case Planted::DanglingLink:
      return "DanglingLink";
    case Planted::HardLinkToAFile:
      return "HardLinkToAFile";
    case Planted::Fifo:
      return "Fifo";
    case Planted::FifoWithAReader:
      return "FifoWithAReader";
    case Planted::Directory:
      return "Directory";
  }
  return "?";
}

class PlantedReportFile : public testing::TestWithParam<Planted> {
 protected:
  fs::path directory;
  fs::path file;    // the report's name
  fs::path target;  // where a planted link points, outside the working directory

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "recall-planted.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    fs::create_directory(directory / "work");
    file = directory / "work" / "qx.err";
    target = directory / "elsewhere";
  }
  void TearDown() override { fs::remove_all(directory); }
};

TEST_P(PlantedReportFile, IsRefusedAndLeftAsItWas) {
  int reader = -1;
  switch (GetParam()) {
    case Planted::LinkToAFile:
      std::ofstream(target) << planted_text;
      fs::create_symlink(target, file);
      break;
    case Planted::DanglingLink:
      fs::create_symlink(target, file);
      break;
    case Planted::HardLinkToAFile:
      std::ofstream(target) << planted_text;
      fs::create_hard_link(target, file);
      break;
    case Planted::Fifo:
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
      break;
    case Planted::FifoWithAReader:
      ASSERT_EQ(mkfifo(file.c_str(), 0666), 0);
      reader = open(file.c_str(), O_RDONLY | O_NONBLOCK);
      ASSERT_GE(reader, 0);
      break;
    case Planted::Directory:
      fs::create_directory(file);
      break;
  }

  const std::optional<bool> written = write_report_within_a_time_limit(file);
  ASSERT_TRUE(written.has_value()) << "the report did not return";
  EXPECT_FALSE(*written);

  switch (GetParam()) {
    case Planted::LinkToAFile:
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_EQ(fs::read_symlink(file), target);
      EXPECT_EQ(contents(target), planted_text);
      break;
    case Planted::DanglingLink:
      EXPECT_TRUE(fs::is_symlink(file));
      EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
      break;
    case Planted::HardLinkToAFile:
      EXPECT_EQ(contents(target), planted_text);
      EXPECT_EQ(fs::hard_link_count(target), 2u);
      break;
    case Planted::Fifo:
      EXPECT_TRUE(fs::is_fifo(file));
      break;
    case Planted::FifoWithAReader: {
      EXPECT_TRUE(fs::is_fifo(file));
      char byte = 0;
      EXPECT_LE(read(reader, &byte, 1), 0) << "the report was written into the FIFO";
      close(reader);
      break;
    }
    case Planted::Directory:
      EXPECT_TRUE(fs::is_directory(file));
      EXPECT_TRUE(fs::is_empty(file));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(All, PlantedReportFile,
                         testing::Values(Planted::LinkToAFile, Planted::DanglingLink,
                                         Planted::HardLinkToAFile, Planted::Fifo,
                                         Planted::FifoWithAReader, Planted::Directory),
                         [](const testing::TestParamInfo<Planted>& info) {
                           return std::string(name_of(info.param));
                         });

// A regular file there is still emptied and written, whoever left it, and a link elsewhere on
// the way to the working directory is followed as any path's is.
TEST_F(PlantedReportFile, ARegularFileLeftThereIsEmptiedAndWritten) {
  std::ofstream(file) << std::string(500, 'x');
  const std::optional<bool> written = write_report_within_a_time_limit(file);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written);
  EXPECT_EQ(contents(file), report);
}

TEST_F(PlantedReportFile, ALinkedWorkingDirectoryIsNoPlantedName) {
  fs::create_directory_symlink(directory / "work", directory / "linked");
  const std::optional<bool> written =
      write_report_within_a_time_limit(directory / "linked" / "qx.err");
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written);
  EXPECT_EQ(contents(file), report);
}

TEST_F(PlantedReportFile, ADirectoryWhereNoFileCanBeCreatedIsAFailure) {
  // Permissions do not stop root; a file system without files of its own does.
  fs::path unwritable = "/proc";
  if (geteuid() != 0) {
    unwritable = directory / "locked";
    fs::create_directory(unwritable);
    fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
  }
  const std::optional<bool> written = write_report_within_a_time_limit(unwritable / "qx.err");
  ASSERT_TRUE(written.has_value());
  EXPECT_FALSE(*written);
  EXPECT_FALSE(fs::exists(fs::symlink_status(unwritable / "qx.err")));
  if (geteuid() != 0) fs::permissions(unwritable, fs::perms::owner_all);
}

// The name changed between the open and the writing: a hard link to another file planted at
// the name for the open and taken away again at once, or a file put in its place.
class SwappedReportFile : public PlantedReportFile {
 protected:
  void SetUp() override {
    PlantedReportFile::SetUp();
    std::ofstream(target) << planted_text;
  }
  void TearDown() override {
    after_open = nullptr;
    PlantedReportFile::TearDown();
  }
};

TEST_F(SwappedReportFile, AFileThatIsNoLongerAtTheNameIsNeitherEmptiedNorWritten) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& target)> change;
    const char* at_the_name_after;  // nullptr: nothing there
  };
  const Case cases[] = {
      {"a hard link planted for the open, removed after it",
       [](const fs::path& file, const fs::path&) { fs::remove(file); }, nullptr},
      {"a hard link planted for the open, a file of its own put there after it",
       [](const fs::path& file, const fs::path&) {
         fs::remove(file);
         std::ofstream(file) << "new";
       },
       "new"},
      {"a hard link planted for the open, renamed away after it",
       [](const fs::path& file, const fs::path& target) {
         fs::rename(file, target.parent_path() / "moved");
       },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_hard_link(target, file);
    after_open = [&] { c.change(file, target); };
    EXPECT_FALSE(write_report_file(file.c_str(), report.data(), report.size()));
    EXPECT_FALSE(after_open) << "the report's open was not the one wrapped";
    EXPECT_EQ(contents(target), planted_text) << "the other file was emptied or written";
    if (c.at_the_name_after == nullptr) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(file)));
    } else {
      EXPECT_EQ(contents(file), c.at_the_name_after);
    }
    fs::remove(file);
    fs::remove(target.parent_path() / "moved");
    fs::remove(target);
    std::ofstream(target) << planted_text;
  }
}

// The check after the open refuses only what changed: the report's own file, left alone
// between the open and the writing, is written as ever.
TEST_F(SwappedReportFile, TheReportsOwnFileIsWrittenWhenNothingChanges) {
  bool opened = false;
  after_open = [&] { opened = true; };
  EXPECT_TRUE(write_report_file(file.c_str(), report.data(), report.size()));
  EXPECT_TRUE(opened);
  EXPECT_EQ(contents(file), report);
}

}  // namespace
}  // namespace recall::platform
