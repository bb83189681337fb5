/*
 * Checks how generate_otio_file and OutputFile put a timeline on disk. For a regular file, the
 * expected order is: write a hidden temporary beside the target, fsync it, rename it over the
 * target, then fsync the directory. FIFOs and character devices are written in place, while
 * sockets and block devices are refused. The program is linked with --wrap=fsync, and __wrap_fsync
 * fills the global sync_calls and fails on request through sync_failure. FileSizeLimit makes
 * writes fail part-way, and FifoReader plays the far end of a pipe. The FileOutput fixture gives
 * each test a fresh canonical directory and resets all the global sync state first.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "danmaku/file_output.hpp"
#include "danmaku/generator.hpp"

namespace fs = std::filesystem;
using namespace ribbonfall::danmaku;

namespace {

// Binary mode returns the bytes exactly as they were written.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// This program is linked with --wrap=fsync, so every fsync of the engine comes
// here first: it is recorded with what the watched target held at that moment,
// and fails when a test asks for it.
struct SyncCall {
    std::string path;  // what the descriptor names
    // The file's size at the moment of the sync, used to show that the whole text was written
    // first.
    off_t size;
    // Left empty when watched_target is empty.
    std::string target_text;
};
// These globals are shared between the wrapper and the tests. SetUp clears them, and tests that
// make several runs clear sync_calls themselves.
std::vector<SyncCall> sync_calls;
// A test sets this before calling the generator so that each sync records what the target held at
// that moment.
fs::path watched_target;
struct SyncFailure {
    // The zero-based position of the sync to fail: 0 is the temporary file's sync and 1 is the
    // directory's.
    std::size_t call;
    int error;
};
// When empty, every sync goes through to the real fsync.
std::optional<SyncFailure> sync_failure;

}  // namespace

// The linker resolves this to the system fsync because of the wrap.
extern "C" int __real_fsync(int fd);
extern "C" int __wrap_fsync(int fd) {
    // readlink does not add a terminator, so its length n is used. A failure (n = -1) records an
    // empty path.
    char link[PATH_MAX] = {};
    const std::string proc = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(proc.c_str(), link, sizeof link - 1);
    // Zero-initialised, so a failed fstat records size 0.
    struct stat st {};
    ::fstat(fd, &st);
    // The call is recorded before any injected failure, so failed syncs also show up in
    // sync_calls.
    sync_calls.push_back({std::string(link, n > 0 ? static_cast<std::size_t>(n) : 0), st.st_size,
                          watched_target.empty() ? "" : read_text(watched_target)});
    // The position is read after the push. With {1, EIO}, the second sync, the directory's, fails.
    if (sync_failure && sync_failure->call == sync_calls.size() - 1) {
        // The real fsync is skipped, so the injected errno is what the engine sees.
        errno = sync_failure->error;
        return -1;
    }
    return __real_fsync(fd);
}

namespace {

class FileOutput : public ::testing::Test {
protected:
    // The pid and test name keep concurrent runs apart, and remove_all clears leftovers from an
    // earlier run. canonical is needed because /proc/self/fd links give resolved paths, which the
    // sync path checks compare against dir_.
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("ribbonfall-out-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        dir_ = fs::canonical(dir_);
        // Resetting the globals keeps one test's recorded syncs or injected failure from leaking
        // into the next.
        sync_calls.clear();
        watched_target.clear();
        sync_failure.reset();
    }
    void TearDown() override {
        // Reset here as well, because an assertion that returns early skips the test's own reset.
        sync_failure.reset();
        fs::remove_all(dir_);
    }

    // Fifty items over 8 seconds at 50 fps by default. A larger count makes the text big enough to
    // hit the file-size limit.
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

    static std::string read(const fs::path& path) { return read_text(path); }
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Counts everything in the test directory, which is how the tests detect a leftover temporary
    // file.
    std::size_t entries() const { return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), {})); }

    fs::path dir_;
};

// A character device of our own in the test folder, where the system allows
// making one, so that a fault cannot replace the real /dev/null; else the real one.
fs::path character_device(const fs::path& dir, const char* name, unsigned minor) {
    // mknod usually needs privilege; when it fails, the file of the same name under /dev is used.
    const fs::path own = dir / name;
    if (::mknod(own.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0) return own;
    return fs::path("/dev") / name;
}

// Reads a FIFO to its end on another thread, as the program at its other end
// would, or (leave_at_once) opens it and goes away. It opens the FIFO by a
// second name, so that finish() can still release it should a fault replace
// the FIFO's own name while it waits.
class FifoReader {
public:
    // The hard link gives the FIFO a second name, which finish() uses to open and remove it.
    FifoReader(const fs::path& fifo, bool leave_at_once) : second_name_(fifo.string() + "-reader") {
        fs::create_hard_link(fifo, second_name_);
        // The thread captures this, so the object must not be moved or copied while the thread
        // runs.
        thread_ = std::thread([this, leave_at_once] {
            // Opening for reading blocks until a writer opens. Closing at once then leaves the
            // writer with no reader, so its writes fail with a broken pipe.
            if (leave_at_once) {
                ::close(::open(second_name_.c_str(), O_RDONLY | O_CLOEXEC));
            } else {
                // Reads to end of file, which comes when the writer closes.
                text_ = read_text(second_name_);
            }
        });
    }
    // What it read.
    std::string finish() {
        // If the generator never opened the FIFO, the reader thread is still blocked in open. A
        // non-blocking writer open succeeds because that reader is waiting, and closing it
        // releases the thread, so join cannot hang.
        const int writer = ::open(second_name_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // With no reader waiting, the non-blocking open fails, and there is nothing to close.
        if (writer >= 0) ::close(writer);
        thread_.join();
        // Removing the second name keeps entries() counts to the test's own files.
        fs::remove(second_name_);
        return text_;
    }

private:
    fs::path second_name_;
    std::string text_;
    std::thread thread_;
};

// Lowers the file-size limit so that writes fail part-way, as on a full disk.
class FileSizeLimit {
public:
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG (os error 27) instead of
    // killing the process.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        // The old handler is kept so the destructor can restore it.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered; the hard limit stays as saved.
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Both the limit and the handler are restored, so reads and writes after the scope are
    // unaffected.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit saved_{};
    void (*old_handler_)(int);
};

}  // namespace

// The text ends with "\n}" and no newline, and only out.otio is left in the directory.
TEST_F(FileOutput, WritesTheWholeDocumentWithoutATrailingNewline) {
    auto outcome = generate_otio_file(request(dir_ / "out.otio"));
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value().message(), "Successfully generated 50 danmaku items");
    std::string text = read(dir_ / "out.otio");
    EXPECT_EQ(text.substr(0, 32), "{\n  \"OTIO_SCHEMA\": \"Timeline.1\",");
    // The last two characters close the top-level object with no trailing newline.
    EXPECT_EQ(text.substr(text.size() - 2), "\n}");
    // An entry count of 1 means no temporary file remained after a successful run.
    EXPECT_EQ(entries(), 1u);
}

// Two hundred items exceed the 4096-byte limit part-way through. The limit's scope ends before the
// file is read back.
TEST_F(FileOutput, AFailedWriteLeavesTheOldFileIntactAndNoTemporaryFile) {
    const fs::path target = dir_ / "keep.otio";
    write(target, "old content");
    std::string error;
    {
        // The error is captured inside the scope so the checks below run with the normal limit
        // restored.
        FileSizeLimit limit(4096);
        auto outcome = generate_otio_file(request(target, 200));
        ASSERT_FALSE(outcome);
        error = outcome.error().display();
    }
    // The message names the target's last component and its directory, then the system text and
    // errno.
    EXPECT_EQ(error, "IO error: cannot write keep.otio in " + dir_.string() + ": File too large (os error 27)");
    EXPECT_EQ(read(target), "old content");
    EXPECT_EQ(entries(), 1u);
}

// A killed run leaves its temporary file; the next run beside the same target
// clears it once it is a day old, and nothing that is not ours.
TEST_F(FileOutput, ADayOldTemporaryOfTheSameTargetIsRemoved) {
    // Only a temporary whose middle part matches the 16-hex-digit form counts as one of the
    // generator's own; "notours" is left alone even when it is old.
    const fs::path stale = dir_ / ".out.otio.0123456789abcdef.tmp";
    const fs::path recent = dir_ / ".out.otio.fedcba9876543210.tmp";
    const fs::path foreign = dir_ / ".out.otio.notours.tmp";
    for (const fs::path& p : {stale, recent, foreign}) write(p, "partial");
    // Twenty-five hours back sets both access and modification times past a day. The recent file
    // keeps the current time.
    const timespec day_ago{std::time(nullptr) - 25 * 3600, 0};
    const timespec times[2] = {day_ago, day_ago};
    // The foreign file is aged too, so it survives because of its name, not its age.
    for (const fs::path& p : {stale, foreign}) ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
    ASSERT_TRUE(generate_otio_file(request(dir_ / "out.otio")));
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(foreign));
}

// Replacing keeps the old file's 0640. A new file created under umask 022 comes out as 0644.
TEST_F(FileOutput, ReplacingKeepsThePermissionsAndANewFileFollowsTheUmask) {
    const fs::path existing = dir_ / "existing.otio";
    write(existing, "old");
    ::chmod(existing.c_str(), 0640);
    ASSERT_TRUE(generate_otio_file(request(existing)));
    struct stat st;
    ::stat(existing.c_str(), &st);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_NE(read(existing), "old");

    // The umask is restored right after the call so later tests see the usual mask.
    mode_t old_mask = ::umask(022);
    auto outcome = generate_otio_file(request(dir_ / "new.otio"));
    ::umask(old_mask);
    ASSERT_TRUE(outcome);
    ::stat((dir_ / "new.otio").c_str(), &st);
    // Only the permission bits are compared; the file type bits are masked out.
    EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// A link is followed: the file it names is replaced and the link stays a link. A dangling link
// makes the file it names.
TEST_F(FileOutput, ASymbolicLinkReplacesTheFileItNames) {
    const fs::path real = dir_ / "real.otio";
    write(real, "old");
    fs::create_symlink("real.otio", dir_ / "link.otio");
    ASSERT_TRUE(generate_otio_file(request(dir_ / "link.otio")));
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.otio"));
    EXPECT_EQ(read(real).substr(0, 1), "{");

    // The link's target does not exist yet, so the generator creates made-by-link.otio through it.
    fs::create_symlink("made-by-link.otio", dir_ / "dangling.otio");
    ASSERT_TRUE(generate_otio_file(request(dir_ / "dangling.otio")));
    EXPECT_EQ(read(dir_ / "made-by-link.otio").substr(0, 1), "{");
}

// In every case nothing is created: a missing parent gives ENOENT, and a directory gives EISDIR
// with or without a trailing slash. A trailing slash on a name that does not exist also gives
// EISDIR.
TEST_F(FileOutput, OpenFailuresReportTheSystemErrorAndCreateNothing) {
    struct Case {
        fs::path path;
        std::string text;
    };
    fs::create_directories(dir_ / "a-directory");
    // The error names the last component without its slash, and its parent directory.
    const Case cases[] = {
        {dir_ / "missing" / "out.otio", "IO error: cannot write out.otio in " + (dir_ / "missing").string() +
                                            ": No such file or directory (os error 2)"},
        {dir_ / "a-directory",
         "IO error: cannot write a-directory in " + dir_.string() + ": Is a directory (os error 21)"},
        {dir_ / "a-directory/",
         "IO error: cannot write a-directory in " + dir_.string() + ": Is a directory (os error 21)"},
        {dir_ / "not-yet-a-dir/",
         "IO error: cannot write not-yet-a-dir in " + dir_.string() + ": Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        auto outcome = generate_otio_file(request(c.path));
        ASSERT_FALSE(outcome) << c.path;
        EXPECT_EQ(outcome.error().display(), c.text) << c.path;
    }
    EXPECT_EQ(entries(), 1u);  // only the directory made above
    // A directory target is not written into either.
    EXPECT_TRUE(fs::is_empty(dir_ / "a-directory"));
}

// There are exactly two syncs. The temporary file is synced first, at its final size, while the
// target still reads "old". The directory is synced next, when the target already holds the new
// text.
TEST_F(FileOutput, TheTextIsSyncedBeforeTheRenameAndTheDirectoryAfterIt) {
    const fs::path target = dir_ / "keep.otio";
    write(target, "old");
    watched_target = target;
    ASSERT_TRUE(generate_otio_file(request(target)));
    const std::string text = read(target);
    ASSERT_EQ(sync_calls.size(), 2u);
    const SyncCall& file = sync_calls[0];
    // The temporary sits beside the target as ".keep.otio.<something>.tmp".
    EXPECT_TRUE(file.path.starts_with((dir_ / ".keep.otio.").string()) && file.path.ends_with(".tmp")) << file.path;
    // The size check shows the sync came only after the whole text was written.
    EXPECT_EQ(static_cast<std::size_t>(file.size), text.size()) << "synced only once the whole text is written";
    EXPECT_EQ(file.target_text, "old") << "synced before the rename";
    // dir_ is canonical, so it matches the resolved /proc link exactly.
    EXPECT_EQ(sync_calls[1].path, dir_.string());
    EXPECT_EQ(sync_calls[1].target_text, text) << "the directory is synced after the rename";
}

// Sync 0 failing leaves the old file in place. Sync 1 failing is reported, but the new file is
// already there. EINVAL on sync 1 is taken as success.
TEST_F(FileOutput, AFailedSyncIsReported) {
    struct Case {
        SyncFailure failure;
        std::string text;  // "" for success
        bool replaced;
    };
    // An empty text means the case must succeed.
    const Case cases[] = {
        // The file's own sync: the old file stays.
        {{0, EIO}, "IO error: cannot write keep.otio in " + dir_.string() + ": Input/output error (os error 5)", false},
        {{0, ENOSPC},
         "IO error: cannot write keep.otio in " + dir_.string() + ": No space left on device (os error 28)",
         false},
        // The directory's: the new file is in place but may not survive a crash.
        {{1, EIO}, "IO error: cannot write keep.otio in " + dir_.string() + ": Input/output error (os error 5)", true},
        // A file system that cannot sync directories.
        {{1, EINVAL}, "", true},
    };
    const fs::path target = dir_ / "keep.otio";
    for (const auto& c : cases) {
        write(target, "old");
        // Each case writes "old" again, so whether the file was replaced is judged afresh.
        sync_failure = c.failure;
        auto outcome = generate_otio_file(request(target));
        // The reset comes right after the call so no later sync in the loop is failed by mistake.
        sync_failure.reset();
        SCOPED_TRACE(testing::Message() << "sync " << c.failure.call << " fails with " << c.failure.error);
        if (c.text.empty()) {
            EXPECT_TRUE(outcome);
        } else {
            ASSERT_FALSE(outcome);
            EXPECT_EQ(outcome.error().display(), c.text);
        }
        // "replaced" means the target no longer reads "old".
        EXPECT_EQ(read(target) != "old", c.replaced);
        EXPECT_EQ(entries(), 1u) << "no temporary file is left";
        sync_calls.clear();
    }
}

// The same seed, 3, written to a regular file must give the same bytes as the pipe. Afterwards
// only the pipe and file.otio remain, with no temporary.
TEST_F(FileOutput, AFifoIsWrittenDirectlyForItsReader) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader starts first because opening a FIFO for writing blocks until there is a reader.
    FifoReader reader(fifo, false);
    Random random(3);
    auto outcome = generate_otio_file(request(fifo), random);
    // finish() joins the reader before the outcome is checked, so the thread is never left
    // running.
    const std::string streamed = reader.finish();
    ASSERT_TRUE(outcome) << outcome.error().display();

    Random same(3);
    ASSERT_TRUE(generate_otio_file(request(dir_ / "file.otio"), same));
    EXPECT_EQ(streamed, read(dir_ / "file.otio"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    // The reader's second name was removed in finish(), so it is not counted.
    EXPECT_EQ(entries(), 2u) << "no temporary file beside the FIFO";
    // Both syncs come from the second, regular-file run; the FIFO run makes none.
    EXPECT_EQ(sync_calls.size(), 2u) << "only the regular file is synced";
}

// When the reader goes away, the write fails with EPIPE (os error 32). The process is not killed
// by SIGPIPE, and no SIGPIPE is left pending.
TEST_F(FileOutput, AFifoWhoseReaderLeavesIsAnErrorNotTheEndOfTheProgram) {
    const fs::path fifo = dir_ / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // leave_at_once makes the reader open the FIFO and close it at once.
    FifoReader reader(fifo, true);
    auto outcome = generate_otio_file(request(fifo));
    reader.finish();
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(),
              "IO error: cannot write pipe in " + dir_.string() + ": Broken pipe (os error 32)");
    sigset_t pending;
    ::sigpending(&pending);
    // sigismember gives 0 when SIGPIPE is not in the pending set.
    EXPECT_EQ(::sigismember(&pending, SIGPIPE), 0) << "no SIGPIPE is left pending";
}

// Character devices are written in place, both directly and through a link, which stays a link.
// There are no syncs and no temporary files, and the device that takes no data reports ENOSPC (os
// error 28).
TEST_F(FileOutput, CharacterDevicesAreWrittenInPlace) {
    // These fall back to the real devices when mknod is not allowed.
    const fs::path null_device = character_device(dir_, "null", 3);
    const fs::path full_device = character_device(dir_, "full", 7);
    fs::create_symlink(null_device, dir_ / "null-link");
    for (const fs::path& path : {null_device, dir_ / "null-link"}) {
        auto outcome = generate_otio_file(request(path));
        EXPECT_TRUE(outcome) << path << ": " << outcome.error().display();
        EXPECT_TRUE(fs::is_character_file(null_device)) << path;
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / "null-link"));

    auto outcome = generate_otio_file(request(full_device));
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().display(),
              "IO error: cannot write full in " + dir_.string() + ": No space left on device (os error 28)");
    EXPECT_TRUE(fs::is_character_file(full_device));
    // No sync is made for any device write.
    EXPECT_TRUE(sync_calls.empty());
    for (const auto& entry : fs::directory_iterator(dir_)) {
        EXPECT_FALSE(entry.path().extension() == ".tmp") << entry.path();
    }
}

// The socket is bound so that its path exists as a socket. The block device is tried only when
// mknod is allowed, so cases holds one or two entries.
TEST_F(FileOutput, SocketsAndBlockDevicesAreRefusedAndLeftAlone) {
    const fs::path socket_path = dir_ / "socket";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The zero-initialised address keeps the last byte as the terminator, since at most size-1
    // bytes are copied.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::vector<std::pair<fs::path, std::string>> cases = {{socket_path, "a socket"}};
    const fs::path block = dir_ / "block";
    // Creating a block device usually needs privilege, so this case is only added when mknod
    // succeeds.
    if (::mknod(block.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0) cases.emplace_back(block, "a block device");

    for (const auto& [path, kind] : cases) {
        auto outcome = generate_otio_file(request(path));
        ASSERT_FALSE(outcome) << path;
        EXPECT_EQ(outcome.error().display(), "Invalid configuration: Output path is " + kind +
                                                 "; a timeline goes to a regular file, a FIFO or a character device");
    }
    ::close(listener);
    EXPECT_TRUE(fs::is_socket(socket_path));
    if (cases.size() > 1) {
        EXPECT_TRUE(fs::is_block_file(block));
    }
    // Each refused node is left as it was and nothing else appears, so the entry count equals the
    // number of cases.
    EXPECT_EQ(entries(), cases.size());
}

// OutputFile::open has not created the target itself, since mkfifo at that path succeeds. commit()
// sees that the target is no longer a regular file, refuses, and removes its temporary, leaving
// only the FIFO.
TEST_F(FileOutput, ATargetThatStopsBeingARegularFileIsNotReplaced) {
    const fs::path target = dir_ / "out.otio";
    // The file is opened but not yet committed, which leaves room to swap the target before the
    // rename.
    auto file = OutputFile::open(target.string());
    ASSERT_TRUE(file);
    // The FIFO takes the target's name after open and before commit.
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);  // made while the text is written
    file.value()->sink().write("{}");
    auto committed = file.value()->commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().display(),
              "Invalid configuration: Output path is no longer a regular file; it was left as it is");
    EXPECT_TRUE(fs::is_fifo(target));
    // The one entry left is the FIFO; the temporary file is gone.
    EXPECT_EQ(entries(), 1u);
}

// generate_otio_to writes to the given descriptor and ignores output_path. The descriptor stays
// open for the caller, so the "\n" written afterwards lands after the same bytes that seed 9 gives
// for a regular file.
TEST_F(FileOutput, AnOpenDescriptorIsWrittenAndLeftOpen) {
    const fs::path path = dir_ / "descriptor.otio";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    DanmakuConfig config = request(dir_ / "never-written.otio");
    Random random(9);
    // The descriptor is the output here, so never-written.otio is not created.
    auto outcome = generate_otio_to(config, random, fd);
    ASSERT_TRUE(outcome) << outcome.error().display();
    EXPECT_EQ(outcome.value().message(), "Successfully generated 50 danmaku items");
    EXPECT_EQ(::write(fd, "\n", 1), 1) << "the descriptor stays open";
    ::close(fd);

    Random same(9);
    ASSERT_TRUE(generate_otio_file(request(dir_ / "file.otio"), same));
    // The trailing "\n" is the byte written after the generator returned.
    EXPECT_EQ(read(path), read(dir_ / "file.otio") + "\n");
    EXPECT_FALSE(fs::exists(dir_ / "never-written.otio"));

    config.output_path.clear();  // not needed: the descriptor is the output
    Random again(9);
    // An empty output_path with a descriptor still succeeds.
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_TRUE(generate_otio_to(config, again, null_fd));
    ::close(null_fd);
}
