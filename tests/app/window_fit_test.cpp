// Where windows open and which folders the dialogs and the page may use.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include <sys/stat.h>

#include "app/app_config.hpp"
#include "app/dialog_places.hpp"
#include "app/window_fit.hpp"

using namespace ribbonfall;
using namespace ribbonfall::app;

namespace {

// The main window's page on screens of several sizes, under a 19 px menu bar
// and a frame with a 30 px title bar.
constexpr FrameMargins frame{4, 30, 4, 4};
constexpr int menu = 19;

}  // namespace

TEST(WindowFit, TheWholeWindowStaysInsideTheAvailableArea) {
    const ScreenArea areas[] = {{0, 0, 1920, 1200}, {0, 0, 1366, 768},  {0, 0, 1024, 700},
                                {0, 27, 1024, 673}, {100, 0, 800, 600}, {0, 0, 1280, 893}};
    const WindowSpec main = build_app_config().value().main_window;
    for (const ScreenArea& area : areas) {
        const WindowPlacement p = place_window(area, main.width, main.height, menu, frame);
        SCOPED_TRACE(::testing::Message() << area.x << "," << area.y << " " << area.width << "x" << area.height);
        EXPECT_GE(p.x - frame.left, area.x);
        EXPECT_GE(p.y - frame.top, area.y);  // the title bar is on screen
        EXPECT_LE(p.x + p.page_width + frame.right, area.x + area.width);
        EXPECT_LE(p.y + menu + p.page_height + frame.bottom, area.y + area.height);
        // As much of the asked-for page as fits, never more.
        EXPECT_EQ(p.page_width, std::min(main.width, area.width - 8));
        EXPECT_EQ(p.page_height, std::min(main.height, area.height - menu - 34));
        EXPECT_EQ(p.shrunk, p.page_width < main.width || p.page_height < main.height);
    }
}

TEST(WindowFit, AWindowThatFitsKeepsItsSizeAndIsCentred) {
    const WindowPlacement p = place_window({0, 0, 1920, 1200}, 680, 840, menu, frame);
    EXPECT_EQ(std::tie(p.page_width, p.page_height, p.shrunk), std::make_tuple(680, 840, false));
    // The window itself is centred; its frame goes around it.
    EXPECT_EQ(p.x, (1920 - 680) / 2);
    EXPECT_EQ(p.y, (1200 - 840 - menu) / 2);
}

TEST(WindowFit, ThePreviewOpensNoLargerThanTheScreenAndNoSmallerThanItsMinimum) {
    const WindowSpec preview = preview_window_spec(1920, 1080);
    EXPECT_EQ(std::tie(preview.min_width, preview.min_height), std::make_tuple(480, 270));
    const WindowSpec vertical = preview_window_spec(1080, 1920);
    EXPECT_EQ(std::tie(vertical.min_width, vertical.min_height), std::make_tuple(270, 480));

    const WindowPlacement on_small = place_window({0, 0, 800, 500}, preview.width, preview.height, menu, frame,
                                                  preview.min_width, preview.min_height);
    EXPECT_EQ(std::tie(on_small.page_width, on_small.page_height), std::make_tuple(792, 500 - menu - 34));
    // A screen smaller than the minimum still gets the minimum, from the area's corner.
    const WindowPlacement tiny = place_window({0, 0, 400, 200}, preview.width, preview.height, menu, frame,
                                              preview.min_width, preview.min_height);
    EXPECT_EQ(std::tie(tiny.page_width, tiny.page_height, tiny.x, tiny.y),
              std::make_tuple(480, 270, frame.left, frame.top));
}

TEST(DialogPlaces, AnEarlierVersionsFolderPerKindOfFileIsStillFound) {
    SaveDialogOptions timeline;
    timeline.default_suffix = "otio";
    SaveDialogOptions video;
    video.default_suffix = "webm";
    SaveDialogOptions frames;  // an image sequence: a folder, no extension
    EXPECT_EQ(earlier_folder_key(timeline), "dialogs/otio");
    EXPECT_EQ(earlier_folder_key(video), "dialogs/webm");
    EXPECT_EQ(earlier_folder_key(frames), "dialogs/folder");
}

TEST(DialogPlaces, TheStartPathPrefersThePagesFolderThenTheRememberedOne) {
    namespace fs = std::filesystem;
    const fs::path remembered = fs::temp_directory_path() / "ribbonfall-dialog-places-test";
    fs::create_directories(remembered);
    const std::string gone = (remembered / "missing").string();
    const std::tuple<std::string, std::string, std::string> cases[] = {
        // default path, remembered folder, start
        {"/music/live.otio", remembered.string(), "/music/live.otio"},  // an import's folder wins
        {"弹幕.otio", remembered.string(), (remembered / "弹幕.otio").string()},
        {"弹幕.otio", gone, "/fallback/弹幕.otio"},
        {"弹幕.otio", "relative/folder", "/fallback/弹幕.otio"},
        {"弹幕.otio", "", "/fallback/弹幕.otio"},
        {"", remembered.string(), remembered.string()},
    };
    for (const auto& [given, folder, start] : cases) {
        EXPECT_EQ(dialog_start_path(given, folder, "/fallback"), start) << given << " in " << folder;
    }
    fs::remove_all(remembered);
}

TEST(DialogPlaces, OnlyFoldersOfWrittenFilesMayBeOpened) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(::testing::TempDir()) / "written-folders";
    fs::remove_all(root);
    fs::create_directories(root / "u" / "video" / "frames-png");
    fs::create_directories(root / "u" / "x");
    std::ofstream(root / "u" / "out.otio") << "{}";
    const std::string u = (root / "u").string();
    ASSERT_EQ(::mkfifo((root / "u" / "fifo").c_str(), 0600), 0);

    WrittenFolders written;
    EXPECT_EQ(written.folder_of(u + "/out.otio"), "");
    written.remember(u + "/out.otio");
    written.remember(u + "/video/frames-png/");  // an image sequence: its folder is in u/video
    written.remember("relative.otio");           // never remembered
    EXPECT_EQ(written.folder_of(u + "/out.otio"), u);
    EXPECT_EQ(written.folder_of(u + "/other.otio"), u);
    EXPECT_EQ(written.folder_of(u + "/video/frames-png"), u + "/video");
    EXPECT_EQ(written.folder_of(u + "/x/../out.otio"), u);
    EXPECT_EQ(written.folder_of("/etc/passwd"), "");
    EXPECT_EQ(written.folder_of(root.string() + "/out.otio"), "");
    EXPECT_EQ(written.folder_of("relative.otio"), "");

    // What is written in place, and what is not there, opens nothing.
    WrittenFolders streams;
    for (const std::string& path : {std::string("/dev/null"), u + "/fifo", u + "/never-written.otio"}) {
        streams.remember(path);
        EXPECT_EQ(streams.folder_of(path), "") << path;
    }

    // Only the latest ones are kept.
    for (std::size_t i = 0; i < WrittenFolders::kept; ++i) {
        const fs::path folder = root / "w" / std::to_string(i);
        fs::create_directories(folder);
        std::ofstream(folder / "f.otio") << "{}";
        written.remember((folder / "f.otio").string());
    }
    EXPECT_EQ(written.folder_of(u + "/out.otio"), "");
    EXPECT_EQ(written.folder_of((root / "w" / "0" / "f.otio").string()), (root / "w" / "0").string());
    fs::remove_all(root);
}
