// The report file's name in the working directory may already stand for something planted
// there. No file but the report's own is ever emptied or written, no link at the name is
// followed, and nothing makes the report wait. The name may also be changed by someone else
// at any moment of the writing, and the writing itself may fail: the report's calls are wrapped
// (this executable is linked with --wrap for each), so that a change or a failure happens
// exactly there, every time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/run_once.h"

namespace {

// What happens to the name right after the report file is opened, at the next look at the name
// (lstat) and just before the report takes the name (rename); each once.
std::function<void()> after_open;
std::function<void()> before_look;
std::function<void()> before_rename;
// The error every write, or every fsync, fails with while it is not 0.
int write_error = 0;
int fsync_error = 0;

using recall::testing_support::run_once;

}  // namespace

extern "C" int __real_lstat(const char* path, struct stat* status);
extern "C" int __wrap_lstat(const char* path, struct stat* status) {
  run_once(before_look);
  return __real_lstat(path, status);
}

extern "C" int __real_rename(const char* from, const char* to);
extern "C" int __wrap_rename(const char* from, const char* to) {
  run_once(before_rename);
  return __real_rename(from, to);
}

extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);
extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (write_error != 0) {
    errno = write_error;
    return -1;
  }
  return __real_write(fd, bytes, count);
}

extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
  if (fsync_error != 0) {
    errno = fsync_error;
    return -1;
  }
  return __real_fsync(fd);
}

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
  run_once(after_open);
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

enum class Planted { LinkToAFile, DanglingLink, Fifo, FifoWithAReader, Directory };

const char* name_of(Planted planted) {
  switch (planted) {
    case Planted::LinkToAFile:
      return "LinkToAFile";
    case Planted::DanglingLink:
      return "DanglingLink";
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

  // Every name in the working directory: a report half written must not be left beside it.
  std::vector<std::string> names_in_work() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory / "work")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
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
                         testing::Values(Planted::LinkToAFile, Planted::DanglingLink, Planted::Fifo,
                                         Planted::FifoWithAReader, Planted::Directory),
                         [](const testing::TestParamInfo<Planted>& info) {
                           return std::string(name_of(info.param));
                         });

// A regular file there is still replaced by the report, whoever left it, and a link elsewhere
// on the way to the working directory is followed as any path's is.
TEST_F(PlantedReportFile, ARegularFileLeftThereIsReplaced) {
  std::ofstream(file) << std::string(500, 'x');
  const std::optional<bool> written = write_report_within_a_time_limit(file);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written);
  EXPECT_EQ(contents(file), report);
  EXPECT_EQ(names_in_work(), std::vector<std::string>{"qx.err"});
}

// A hard link is only a name: the report takes it, and the file it named keeps its content
// and its other name.
TEST_F(PlantedReportFile, AHardLinkGivesUpTheNameAndItsFileKeepsItsContent) {
  std::ofstream(target) << planted_text;
  fs::create_hard_link(target, file);
  const std::optional<bool> written = write_report_within_a_time_limit(file);
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(*written);
  EXPECT_EQ(contents(file), report);
  EXPECT_EQ(contents(target), planted_text);
  EXPECT_EQ(fs::hard_link_count(target), 1u);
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

// The name changed at the worst moments of the writing. Whatever stands at the name then, no
// other file is emptied or written: the report only ever goes into a file of its own.
class SwappedReportFile : public PlantedReportFile {
 protected:
  void SetUp() override {
    PlantedReportFile::SetUp();
    std::ofstream(target) << planted_text;
  }
  void TearDown() override {
    after_open = nullptr;
    before_look = nullptr;
    before_rename = nullptr;
    write_error = 0;
    fsync_error = 0;
    PlantedReportFile::TearDown();
  }
};

TEST_F(SwappedReportFile, NoOtherFileIsEverWrittenWhateverTheNameBecomes) {
  enum class After { Report, Unchanged };
  struct Case {
    const char* name;
    std::function<void(const fs::path& file, const fs::path& target)> plant;
    std::function<void(const fs::path& file, const fs::path& target)> set_up_changes;
    After at_the_name;
  };
  const auto link = [](const fs::path& file, const fs::path& target) {
    fs::create_hard_link(target, file);
  };
  const auto nothing = [](const fs::path&, const fs::path&) {};
  const Case cases[] = {
      // The link away for the look at the open file, back for the look at the name: no pair
      // of looks can tell the two moments apart.
      {"a hard link taken away just after the open, put back at the next look at the name", link,
       [](const fs::path& file, const fs::path& target) {
         after_open = [file, target] {
           fs::remove(file);
           before_look = [file, target] { fs::create_hard_link(target, file); };
         };
       },
       After::Report},
      {"a hard link planted just before the report takes the name", nothing,
       [](const fs::path& file, const fs::path& target) {
         before_rename = [file, target] { fs::create_hard_link(target, file); };
       },
       After::Report},
      {"a symbolic link planted just before the report takes the name", nothing,
       [](const fs::path& file, const fs::path& target) {
         before_rename = [file, target] { fs::create_symlink(target, file); };
       },
       After::Report},
      {"a directory planted just before the report takes the name", nothing,
       [](const fs::path& file, const fs::path&) {
         before_rename = [file] { fs::create_directory(file); };
       },
       After::Unchanged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant(file, target);
    c.set_up_changes(file, target);
    const bool written = write_report_file(file.c_str(), report.data(), report.size());
    EXPECT_FALSE(after_open || before_look || before_rename) << "a change was never made";
    EXPECT_EQ(contents(target), planted_text) << "the other file was emptied or written";
    if (c.at_the_name == After::Report) {
      EXPECT_TRUE(written);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
      EXPECT_EQ(contents(file), report);
    } else {
      EXPECT_FALSE(written);
      EXPECT_TRUE(fs::is_directory(file));
    }
    EXPECT_EQ(names_in_work(), std::vector<std::string>{"qx.err"}) << "a part was left";
    after_open = before_look = before_rename = nullptr;
    fs::remove_all(file);
    fs::remove(target);
    std::ofstream(target) << planted_text;
  }
}

// A report that cannot be written whole (the disk full, the quota used up, an error of the
// device) takes nothing from the earlier report, and leaves nothing half written beside it.
TEST_F(SwappedReportFile, AnEarlierReportStaysUntilAWholeNewOneReplacesIt) {
  const std::string earlier = "Fatal run-time error:\nthe earlier one\n";
  struct Case {
    const char* name;
    int* error;
    int number;
  };
  const Case cases[] = {{"the write fails: disk full", &write_error, ENOSPC},
                        {"the write fails: quota", &write_error, EDQUOT},
                        {"the write fails: too large", &write_error, EFBIG},
                        {"the write fails: device", &write_error, EIO},
                        {"the data cannot be put on the disk", &fsync_error, EIO}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(file) << earlier;
    *c.error = c.number;
    const bool written = write_report_file(file.c_str(), report.data(), report.size());
    *c.error = 0;
    EXPECT_FALSE(written);
    EXPECT_EQ(contents(file), earlier);
    EXPECT_EQ(names_in_work(), std::vector<std::string>{"qx.err"});
  }
  EXPECT_TRUE(write_report_file(file.c_str(), report.data(), report.size()));
  EXPECT_EQ(contents(file), report);
}

// With nothing changed around it, the report is written as ever.
TEST_F(SwappedReportFile, TheReportIsWrittenWhenNothingChanges) {
  bool opened = false;
  after_open = [&] { opened = true; };
  EXPECT_TRUE(write_report_file(file.c_str(), report.data(), report.size()));
  EXPECT_TRUE(opened);
  EXPECT_EQ(contents(file), report);
}

}  // namespace
}  // namespace recall::platform
