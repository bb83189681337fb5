/*
 * Checks that read_file returns a file's bytes, or an error naming the file, under a byte cap and
 * an optional ban on NUL bytes. The cases are plain files, a directory, /dev/zero and a FIFO with
 * an endless writer; line_of_offset is checked too.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "text/files.hpp"

namespace ribbonfall::text {
namespace {

namespace fs = std::filesystem;

class FileReading : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ribbonfall-files-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in place, so pattern must be a writable buffer; TearDown
        // deletes the folder whole.
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& content) {
        // Binary mode keeps the \r bytes as written, and the stream closes at the end of this
        // statement, so the file is complete when its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << content;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(FileReading, CapsAndNulBytesEndTheReadWithTheFileNamed) {
    const fs::path small = write("small.txt", "one\r\ntwo\rthree\n");
    const fs::path nul = write("nul.txt", std::string("a\nb\r\nc\rd\0e", 10));
    struct Case {
        fs::path path;
        ReadLimits limits;
        std::string error;  // "" when read whole
    };
    const Case cases[] = {
        {small, {.max_bytes = 15}, ""},
        {small, {.max_bytes = 14}, "cannot read " + small.string() + ": larger than 14 bytes"},
        {nul, {}, ""},
        {nul, {.refuse_nul = true}, nul.string() + ":4: a NUL byte, not text"},
        {dir_, {}, "cannot read " + dir_.string() + ": Is a directory"},
        {"/dev/zero", {.refuse_nul = true}, "/dev/zero:1: a NUL byte, not text"},
        {"/dev/zero", {.max_bytes = 3 * mebibyte}, "cannot read /dev/zero: larger than 3 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        const Result<std::string> read = read_file(c.path, c.limits);
        if (c.error.empty()) {
            ASSERT_TRUE(read) << read.error().display();
        } else {
            ASSERT_FALSE(read);
            EXPECT_EQ(read.error().display(), c.error);
        }
    }
}

TEST_F(FileReading, AFifoIsReadUpToTheCapOnly) {
    std::signal(SIGPIPE, SIG_IGN);  // the writer's last write fails with EPIPE instead
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A writer that never ends, as `yes` into a pipe.
    std::thread writer([&fifo] {
        // This open blocks until read_file opens the FIFO for reading.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        const std::string block(4096, 'y');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    });
    // Only once read_file stops at the cap and closes the FIFO does the writer's next write fail
    // and the thread end.
    const Result<std::string> read = read_file(fifo, {.max_bytes = mebibyte});
    writer.join();  // ends with EPIPE once the reader has gone
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().display(), "cannot read " + fifo.string() + ": larger than 1 MiB");
}

TEST(LineOfOffset, EachKindOfLineEndCountsOnce) {
    const std::string_view text = "a\nb\r\nc\rd";
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 1}, {2, 2}, {3, 2}, {5, 3}, {7, 4}, {99, 4}};
    for (const auto& [offset, line] : cases) EXPECT_EQ(line_of_offset(text, offset), line) << offset;
}

}  // namespace
}  // namespace ribbonfall::text
