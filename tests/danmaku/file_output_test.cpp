#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "danmaku/generator.hpp"

namespace fs = std::filesystem;
using namespace danmaku;

namespace {

class FileOutput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("ribbonfall-out-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    DanmakuConfig request(const fs::path& path, std::uint64_t count = 50) const {
        DanmakuConfig c;
        c.output_path = path.string();
        c.total_danmaku = count;
        c.colorful_ratio = 0.3;
        c.outside_stroke_enabled = true;
        c.duration_seconds = 8;
        c.frame_rate = 50;
        c.level3_texts = {"弹幕", "text"};
        return c;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

// Lowers the file-size limit so that writes fail part-way, as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

}  // namespace

TEST_F(FileOutput, WritesTheWholeDocumentWithoutATrailingNewline) {
    auto outcome = generate_otio_file(request(dir_ / "out.otio"));
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value(), "Successfully generated 50 danmaku items");
    std::string text = read(dir_ / "out.otio");
    EXPECT_EQ(text.substr(0, 32), "{\n  \"OTIO_SCHEMA\": \"Timeline.1\",");
    EXPECT_EQ(text.substr(text.size() - 2), "\n}");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileOutput, AFailedWriteLeavesTheOldFileIntactAndNoTemporaryFile) {
    const fs::path target = dir_ / "keep.otio";
    write(target, "old content");
    DanmakuError error = DanmakuError::json("none");
    {
        FileSizeLimit limit(4096);
        auto outcome = generate_otio_file(request(target, 200));
        ASSERT_FALSE(outcome);
        error = outcome.error();
    }
    EXPECT_EQ(error.display(), "IO error: File too large (os error 27)");
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileOutput, ReplacingKeepsThePermissionsAndANewFileFollowsTheUmask) {
    const fs::path existing = dir_ / "existing.otio";
    write(existing, "old");
    ::chmod(existing.c_str(), 0640);
    ASSERT_TRUE(generate_otio_file(request(existing)));
    struct stat st;
    ::stat(existing.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(read(existing), "old");

    mode_t old_mask = ::umask(022);
    auto outcome = generate_otio_file(request(dir_ / "new.otio"));
    ::umask(old_mask);
    ASSERT_TRUE(outcome);
    ::stat((dir_ / "new.otio").c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST_F(FileOutput, ASymbolicLinkReplacesTheFileItNames) {
    const fs::path real = dir_ / "real.otio";
    write(real, "old");
    fs::create_symlink("real.otio", dir_ / "link.otio");
    ASSERT_TRUE(generate_otio_file(request(dir_ / "link.otio")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.otio"));
    EXPECT_EQ(read(real).substr(0, 1), "{");

    fs::create_symlink("made-by-link.otio", dir_ / "dangling.otio");
    ASSERT_TRUE(generate_otio_file(request(dir_ / "dangling.otio")));
    EXPECT_EQ(read(dir_ / "made-by-link.otio").substr(0, 1), "{");
}

TEST_F(FileOutput, OpenFailuresReportTheSystemErrorAndCreateNothing) {
    struct Case {
        fs::path path;
        std::string text;
    };
    fs::create_directories(dir_ / "a-directory");
    const Case cases[] = {
        {dir_ / "missing" / "out.otio", "IO error: No such file or directory (os error 2)"},
        {dir_ / "a-directory", "IO error: Is a directory (os error 21)"},
        {dir_ / "a-directory/", "IO error: Is a directory (os error 21)"},
        {dir_ / "not-yet-a-dir/", "IO error: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto outcome = generate_otio_file(request(c.path));
        ASSERT_FALSE(outcome) << c.path;
        EXPECT_EQ(outcome.error().display(), c.text) << c.path;
    }
    EXPECT_EQ(entries(), 1u);  // only the directory made above
    EXPECT_TRUE(fs::is_empty(dir_ / "a-directory"));
}
