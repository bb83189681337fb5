/*
 * Checks the hidden temporary names made beside an output target and the exact pattern that marks
 * a name as that target's, and the message for a failed write. It also checks clearing stale
 * temporaries: files and flat folders of the target's pattern aged 25 hours go, while 23-hour-old
 * ones, other targets' names, nested folders and symlinks stay. A folder of many files is removed
 * in the background.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "text/output_paths.hpp"

namespace ribbonfall::text {
namespace {

namespace fs = std::filesystem;

TEST(TemporaryNames, OnlyOurExactPatternIsOurs) {
    const std::string target = "/srv/out.otio";
    const std::string made = temporary_beside(target);
    EXPECT_EQ(directory_of(made), "/srv");
    EXPECT_TRUE(is_temporary_of(name_of(made), target)) << made;
    // The pattern is a dot, the target's name, a dot, sixteen lower-case hex digits and .tmp; each
    // foreign case below changes one part of it.
    const std::pair<std::string, bool> cases[] = {
        {".out.otio.0123456789abcdef.tmp", true},
        {".out.otio.0123456789ABCDEF.tmp", false},  // upper case is not ours
        {".out.otio.0123456789abcde.tmp", false},   // one digit short
        {".out.otio.0123456789abcdef.tmp~", false},
        {"out.otio.0123456789abcdef.tmp", false},
        {".other.otio.0123456789abcdef.tmp", false},
        {".out.otio.0123456789abcdeg.tmp", false},
    };
    for (const auto& [name, ours] : cases) EXPECT_EQ(is_temporary_of(name, target), ours) << name;
    // A long name is cut the same way in both.
    const std::string long_target = "/srv/" + std::string(300, 'x') + ".mov";
    EXPECT_TRUE(is_temporary_of(name_of(temporary_beside(long_target)), long_target));
}

TEST(CannotWrite, NamesTheFileAndItsFolder) {
    // The message gives the last path part, its folder and the system's text for the errno; a
    // relative path gets the folder ., and a trailing slash is dropped before the name is taken.
    EXPECT_EQ(cannot_write("/srv/ro/out.otio", EACCES), "cannot write out.otio in /srv/ro: Permission denied");
    EXPECT_EQ(cannot_write("out.otio", ENOSPC), "cannot write out.otio in .: No space left on device");
    EXPECT_EQ(cannot_write("/srv/frames/", EISDIR), "cannot write frames in /srv: Is a directory");
}

class StaleTemporaries : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "ribbonfall-stale-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path file(const std::string& name) {
        std::ofstream(dir_ / name) << "x";
        return dir_ / name;
    }
    static void age(const fs::path& path, std::chrono::hours hours) {
        // Sets both the access and the modification time to now less hours; AT_SYMLINK_NOFOLLOW
        // ages a link itself, not what it points to.
        const timespec then{std::time(nullptr) - std::chrono::seconds(hours).count(), 0};
        const timespec times[2] = {then, then};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    fs::path dir_;
};

TEST_F(StaleTemporaries, OnlyOurDayOldFilesAndImageFoldersGo) {
    const std::string target = (dir_ / "out.mov").string();
    const fs::path old_file = file(".out.mov.00000000000000aa.tmp");
    const fs::path fresh_file = file(".out.mov.00000000000000bb.tmp");
    const fs::path other_name = file(".other.mov.00000000000000cc.tmp");
    const fs::path old_folder = dir_ / ".out.mov.00000000000000dd.tmp";
    fs::create_directory(old_folder);
    file(".out.mov.00000000000000dd.tmp/out_000001.png");
    const fs::path nested = dir_ / ".out.mov.00000000000000ee.tmp";
    fs::create_directories(nested / "inner");
    const fs::path link = dir_ / ".out.mov.00000000000000ff.tmp";
    fs::create_symlink(old_file, link);
    // Ageing comes after every file is made, since adding a file inside a folder would renew the
    // folder's time.
    for (const fs::path& p : {old_file, other_name, old_folder, nested, link}) age(p, std::chrono::hours(25));
    age(fresh_file, std::chrono::hours(23));

    // Two go: the old file and the old image folder.
    EXPECT_EQ(remove_stale_temporaries(target), 2u);
    EXPECT_FALSE(fs::exists(old_file));
    EXPECT_FALSE(fs::exists(old_folder));
    for (const fs::path& kept : {fresh_file, other_name, nested}) EXPECT_TRUE(fs::exists(kept)) << kept;
    // is_symlink looks at the link itself; exists would follow it to old_file, which is gone.
    EXPECT_TRUE(fs::is_symlink(link));
}

TEST_F(StaleTemporaries, AFolderOfManyFilesGoesInTheBackground) {
    const fs::path folder = dir_ / ".frames.0000000000000001.tmp";
    fs::create_directory(folder);
    for (int i = 0; i < 3000; ++i) file(".frames.0000000000000001.tmp/" + std::to_string(i));
    remove_folder_in_background(folder.string());
    // Removal may finish after the call returns, so the test polls up to 200 times at 50 ms, 10
    // seconds in all.
    for (int wait = 0; wait < 200 && fs::exists(folder); ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
}  // namespace ribbonfall::text
