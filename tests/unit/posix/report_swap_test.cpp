// The report file's name changed by someone else between the open and the writing: a hard link
// to another file planted at the name for the open and taken away again at once, or a file put
// in its place. The open of the report is wrapped (this executable is linked with
// --wrap=open), so the change happens exactly there, every time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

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

class SwappedReportFile : public testing::Test {
 protected:
  fs::path directory;
  fs::path file;    // the report's name
  fs::path target;  // another file, outside the working directory

  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "recall-swapped.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory = pattern;
    fs::create_directory(directory / "work");
    file = directory / "work" / "qx.err";
    target = directory / "elsewhere";
    std::ofstream(target) << planted_text;
  }
  void TearDown() override {
    after_open = nullptr;
    fs::remove_all(directory);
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
