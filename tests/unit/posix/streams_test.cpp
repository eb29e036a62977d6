#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace recall::platform {
namespace {

// Puts a pipe in the place of one of the standard descriptors for the length of a test.
class StandardStreamPipe {
 public:
  explicit StandardStreamPipe(int standard_fd) : standard_fd_(standard_fd) {
    std::fflush(nullptr);
    saved_ = dup(standard_fd);
    if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
    fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    dup2(standard_fd == STDIN_FILENO ? ends_[0] : ends_[1], standard_fd);
  }
  ~StandardStreamPipe() {
    dup2(saved_, standard_fd_);
    close(saved_);
    close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }

  // What has come out of the pipe so far.
  std::string drain() {
    std::string received;
    char bytes[4096];
    for (ssize_t count; (count = read(ends_[0], bytes, sizeof bytes)) > 0;) {
      received.append(bytes, static_cast<std::size_t>(count));
    }
    return received;
  }

  void feed_and_close(const std::string& bytes) {
    if (write(ends_[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return;
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int standard_fd_;
  int saved_ = -1;
  int ends_[2] = {-1, -1};
};

// The buffering and the text convention are the console logic's: the backend sends the bytes
// as they are, at once and whole, and a line feed stays a line feed.
TEST(StandardOutput, GoesOutAtOnceWholeAndUnchanged) {
  const std::string long_text(20000, 'n');
  std::string first;
  std::string second;
  {
    StandardStreamPipe out(STDOUT_FILENO);
    write_standard_output_bytes("line one\ntwo\n", 13);
    first = out.drain();
    write_standard_output_bytes(long_text.data(), long_text.size());
    second = out.drain();
  }
  EXPECT_EQ(first, "line one\ntwo\n");
  EXPECT_EQ(second, long_text);
  EXPECT_STREQ(text_line_end(), "\n");
}

// A reader that has gone away makes the writes fail, and a failed write is not reported: the
// program goes on and ends with its own status.
TEST(StandardOutputDeathTest, AReaderThatHasGoneIsAWriteErrorLikeAnyOther) {
  EXPECT_EXIT(
      {
        int ends[2];
        if (pipe(ends) != 0) _exit(2);
        close(ends[0]);
        dup2(ends[1], STDOUT_FILENO);
        write_standard_output_bytes("lost\n", 5);
        write_standard_output_bytes("lost too\n", 9);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

// So is a file that has reached the size limit of the process.
TEST(StandardOutputDeathTest, AFileAtItsSizeLimitIsAWriteErrorLikeAnyOther) {
  EXPECT_EXIT(
      {
        char name[] = "/tmp/recall-size-limit-XXXXXX";
        const int file = mkstemp(name);
        if (file < 0) _exit(2);
        unlink(name);
        dup2(file, STDOUT_FILENO);
        rlimit limit;
        limit.rlim_cur = limit.rlim_max = 4;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        write_standard_output_bytes("longer than four bytes\n", 23);
        _exit(0);
      },
      testing::ExitedWithCode(0), "");
}

TEST(StandardInput, GivesEveryByteUnchangedThenNothingAtItsEnd) {
  std::string read_back;
  std::size_t after_end[2] = {1, 1};
  {
    StandardStreamPipe in(STDIN_FILENO);
    in.feed_and_close(std::string("a\r\n\x1a\xff\0b", 7));
    char bytes[3];
    for (std::size_t count; (count = read_standard_input_bytes(bytes, sizeof bytes)) != 0;) {
      read_back.append(bytes, count);
    }
    after_end[0] = read_standard_input_bytes(bytes, sizeof bytes);
    after_end[1] = read_standard_input_bytes(bytes, sizeof bytes);
  }
  EXPECT_EQ(read_back, std::string("a\r\n\x1a\xff\0b", 7));
  EXPECT_EQ(after_end[0], 0u);
  EXPECT_EQ(after_end[1], 0u);
}

}  // namespace
}  // namespace recall::platform
