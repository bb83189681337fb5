/*
 * Holds the fixed prose of the generate and render help footers as string constants, and declares
 * the functions that build the rest of those footers from the format tables. generate_footer joins
 * generate_footer_start, the comment-format rows, generate_footer_import, the timeline-format rows
 * and generate_footer_end in that order. render_footer wraps the video-format rows in
 * render_footer_start and render_footer_end. Each constant ends where a generated list begins, so
 * the list rows must follow on the next line, without a blank line between them.
 */
#pragma once
// The texts the subcommands' help ends with, around the lists of formats
// written from the format tables.

#include <string>
#include <vector>

namespace ribbonfall::cli {

// What `generate --help` ends with: generate_footer_start, the comment
// formats, generate_footer_import, the timeline formats, generate_footer_end
// (help_footers.cpp puts them together).
inline constexpr const char* generate_footer_start =
    "Comment files hold one comment per line (UTF-8); blank lines are skipped.\n"
    "Level 1 comments occur once, level 2 comments seven times, and level 3\n"
    "comments share the rest of --count evenly.\n\n"
    "Examples:\n"
    "  ribbonfall generate --level3 comments.txt -o out.otio\n"
    "  ribbonfall generate --level1 rare.txt --level2 common.txt --level3 fill.txt \\\n"
    "      --count 500 --duration 20 --fps 25 --colorful 0.5 --seed 7 -o out.otio\n"
    "  ribbonfall generate --config request.json\n"
    "  ribbonfall generate --level3 comments.txt --layout lanes --tracks packed -o out.otio\n"
    "  ribbonfall generate --level3 comments.txt -o - | gzip > out.otio.gz\n"
    "  ribbonfall generate --import video.xml --block-file blocked.txt --merge 3 --merge-count \\\n"
    "      -o out.otio\n\n"
    "Importing comment files:\n"
    "  --import FILE places the comments of a video at their own times instead of\n"
    "  drawing them from level files. Its format is found from its content, or\n"
    "  named with --import-format:\n";

// The part after the list of comment formats.
inline constexpr const char* generate_footer_import =
    "  A table's mode is scroll, top, bottom or reverse. --import\n"
    "  given again reads several files as one: merged by time, a comment with the\n"
    "  time, text and sender of one in an earlier file is left out and counted.\n"
    "  Each title starts on the first frame at or after its comment's time, keeps\n"
    "  its colour, and has the middle font size times the comment's relative size.\n"
    "  Top and bottom comments stand still for 4 s; reverse ones scroll left to\n"
    "  right. The lanes layout, --overflow drop and --tracks packed are the\n"
    "  defaults here. Without --duration the timeline ends with its last title;\n"
    "  with it, titles that cannot end in time are dropped. --level1/2/3, --count\n"
    "  and --colorful do not apply. A summary line on standard error counts what\n"
    "  was read, kept, left out and why:\n"
    "    read 60, kept 52; skipped: scripted 2; filtered: blocked 3, merged 2;\n"
    "    layout: placed 50, dropped 2, delayed 0; 9 tracks\n\n"
    "Layouts:\n"
    "  random  Each comment gets a random height and travel time, as the original\n"
    "          generator did. Titles may cover each other; nothing is measured.\n"
    "  lanes   Each title is measured with its font and placed in a band of rows\n"
    "          where no other title touches it, entering fully outside the right\n"
    "          edge and leaving fully outside the left one. A comment with no room\n"
    "          waits, is dropped or overlaps (--overflow); a summary line on\n"
    "          standard error counts them.\n\n"
    "Editors and players (--to, or the extension of -o):\n";

// The part after the list of timeline formats.
inline constexpr const char* generate_footer_end =
    "  otio is the default, and the format for standard output. Every format\n"
    "  places every title at the same pixel at every frame.\n\n"
    "On success the line \"Successfully generated N danmaku items\" goes to standard\n"
    "output (to standard error with -o -) and the exit status is 0. Comments that\n"
    "did not fit, and a timeline of more than {many_tracks} tracks, add a warning line on\n"
    "standard error. On failure the error goes to standard error, naming the\n"
    "option as typed, and the exit status is 1. A wrong option, no -o, or no comment\n"
    "file ends with status 2, as does an -o extension no format has (without --to).\n"
    "Ctrl-C (or SIGTERM) stops the run and removes what it wrote: \"cancelled\" and\n"
    "status 130 (143).";

// What `render --help` ends with: render_footer_start, the video formats, render_footer_end.
inline constexpr const char* render_footer_start =
    "The titles are those generate places for the same options and --seed, drawn\n"
    "where the timeline puts them, in their colours and sizes, with the black\n"
    "outline unless --no-stroke, on a transparent background. The video has the\n"
    "timeline's frames: --duration at --fps (29.97 is written exactly as\n"
    "30000/1001), or with --import up to the end of the last title. Formats:\n";

// The part after the list of video formats.
inline constexpr const char* render_footer_end =
    "Without --format the output's name decides: .mov is prores, .webm is webm,\n"
    "a name without an extension (or ending in /) is png; another extension, or\n"
    "a name the given --format does not write, is refused with status 2.\n"
    "The output is put in place only once complete; an existing png folder is\n"
    "replaced only when it is empty or holds an earlier render's images. See\n"
    "`ribbonfall generate --help` for the request's options.\n\n"
    "Examples:\n"
    "  ribbonfall render --level3 comments.txt --seed 7 -o overlay.mov\n"
    "  ribbonfall render --import video.xml --frame 4k --fps 29.97 --format webm -o overlay.webm\n"
    "  ribbonfall render --config request.json --format png -o frames\n\n"
    "Progress goes to standard error (\"rendering 42% (123/300 frames, 57.3 fps)\").\n"
    "On success \"Successfully rendered N frames to PATH\" goes to standard output,\n"
    "generate's summary and warnings to standard error, and the exit status is 0;\n"
    "on failure the error goes to standard error and the status is 1. Ctrl-C (or\n"
    "SIGTERM) stops the render and removes what it wrote: status 130 (143). A\n"
    "wrong option ends with status 2.";

// The names each table of formats gives, for the options' choices.
std::vector<std::string> timeline_format_names();
// Each entry is taken from its table's name field, in table order, the same order in which the
// footers list them.
std::vector<std::string> video_format_names();
// These lists, like the footers' rows, follow the format tables, so the help and the accepted
// choices stay in step.
std::vector<std::string> comment_format_names();
// "a, b, c or d".
std::string spoken_list(const std::vector<std::string>& names);

// The whole footers ("{many_tracks}" in them stands for danmaku::many_tracks).
std::string generate_footer();
// generate_footer replaces only the first "{many_tracks}" with the number. render_footer puts its
// two texts around the video rows and substitutes nothing, so a placeholder placed in the render
// texts would be printed as typed.
std::string render_footer();

}  // namespace ribbonfall::cli
