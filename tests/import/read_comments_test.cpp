/*
 * Tests reading comment files from memory and from disk. The tests cover format detection and
 * format names, and errors that name the file and the line in the text as written. They also cover
 * the limits on file size, comment length, time and comment count. Piecewise XML reading and
 * reading from a file descriptor in small pieces must give the same result as one whole parse.
 * Reading several files must give what reading each file and then calling merge_results gives,
 * with repeats across files left out. TempDir gives each test a directory that is removed when the
 * test ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "import/comments.hpp"
#include "import_test_support.hpp"
#include "input.hpp"
#include "readers.hpp"
#include "reading.hpp"
#include "support/protobuf_bytes.hpp"
#include "table.hpp"
#include "xml_formats.hpp"

namespace ribbonfall::import {
namespace {

namespace fs = std::filesystem;

// Makes a fresh directory under the system temp path and removes it with everything in it on
// destruction.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "ribbonfall-import-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer it is given, so the pattern is a mutable
        // std::string passed by data().
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload of remove_all reports failure without throwing, so a failed
        // cleanup cannot throw from the destructor.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    fs::path write(const std::string& name, std::string_view content) const {
        const fs::path file = path_ / name;
        // The ofstream is a temporary, so it is flushed and closed by the end of this statement
        // and the file is complete when the path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file;
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

TEST(FormatDetection, FromTheFirstBytes) {
    struct Case {
        std::string_view content;
        std::optional<Format> format;
    };
    // Detection skips a byte order mark, whitespace, an XML declaration, comments and a DOCTYPE
    // before it looks at the root name. Root names are matched exactly, so <ii> and <I> are not
    // recognised. Content that does not start with '<', including empty content, is taken as a
    // table. An unclosed comment gives no format.
    const Case cases[] = {
        {"<i></i>", Format::Bilibili},
        {"<i/>", Format::Bilibili},
        {"\xEF\xBB\xBF \r\n\t<?xml version=\"1.0\"?>\n<!-- saved -->\n<i>\n<d p=\"1,1,25,0\">x</d></i>",
         Format::Bilibili},
        {"<packet><chat vpos=\"0\">x</chat></packet>", Format::NicoNico},
        {"<?xml version=\"1.0\"?><!DOCTYPE packet [<!ENTITY a \"b\">]><packet/>", Format::NicoNico},
        {"<packet\n  version=\"1\">", Format::NicoNico},
        {"time,text\n1,a\n", Format::Table},
        {"\xEF\xBB\xBFtime\ttext\n", Format::Table},
        {"", Format::Table},
        {"  text , time", Format::Table},
        {"<html><body/></html>", std::nullopt},
        {"<ii></ii>", std::nullopt},
        {"<I></I>", std::nullopt},
        {"<!-- never closed", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detect_format(c.content), c.format) << c.content;
    }
}

TEST(FormatDetection, ReadingFollowsTheContentUnlessAFormatIsGiven) {
    const std::string_view bilibili = "<i><d p=\"1,5,25,0\">top</d></i>";
    const std::string_view niconico = "<packet><chat vpos=\"100\" mail=\"ue\">top</chat></packet>";
    for (const auto& [content, format] :
         {std::pair{bilibili, Format::Bilibili}, std::pair{niconico, Format::NicoNico}}) {
        const ImportResult detected = testing::parse_ok(content);
        EXPECT_EQ(detected.format, format);
        testing::expect_comments(detected,
                                 {{"top", 1, 1.0, format == Format::Bilibili ? "#000000" : "#ffffff", Placement::Top}});
        EXPECT_EQ(testing::parse_ok(content, format).format, format);
    }
    // A format given by name is checked against the root element, and the error names both the
    // root found and the root expected.
    EXPECT_EQ(testing::parse_error(bilibili, Format::NicoNico),
              "fixture: not a NicoNico comment file (root <i>, expected <packet>)");
    EXPECT_EQ(testing::parse_error(niconico, Format::Bilibili),
              "fixture: not a Bilibili comment file (root <packet>, expected <i>)");
    EXPECT_EQ(testing::parse_error("<html><p>x</p></html>"), "fixture: unknown XML comment format (root <html>)");
    // A table forced on XML finds no header.
    EXPECT_EQ(testing::parse_error(bilibili, Format::Table).rfind("fixture:1: the first line must be a header", 0), 0u);
    // XML forced on a table is not XML.
    EXPECT_EQ(testing::parse_error("time,text\n1,a\n", Format::Bilibili), "fixture: no XML element found");
}

TEST(FormatNames, RoundTrip) {
    for (const Format f : {Format::Bilibili, Format::NicoNico, Format::Table}) {
        EXPECT_EQ(format_from_name(format_name(f)), f);
    }
    // Names are matched case-insensitively, and both "csv" and "TSV" map to the table format.
    // "xml" is not a format name.
    EXPECT_EQ(format_from_name("BiliBili"), Format::Bilibili);
    EXPECT_EQ(format_from_name("csv"), Format::Table);
    EXPECT_EQ(format_from_name("TSV"), Format::Table);
    EXPECT_EQ(format_from_name("xml"), std::nullopt);
    EXPECT_EQ(format_from_name(""), std::nullopt);
}

TEST(ReadErrors, MalformedXmlNamesTheLineOfTheOriginalText) {
    // Entities, CDATA and CRLF before the fault: the parser rewrites those in
    // place, yet the line is counted in the text as written.
    const std::string xml =
        "<i>\r\n"
        "<d p=\"1,1,25,0\">a &amp;&amp;&amp; b\r\n\r\n\r\nc</d>\r\n"
        "<d p=\"2,1,25,0\"><![CDATA[\r\n\r\n]]></d>\r\n"
        "<d p=\"3,1,25,0\">unclosed\r\n"
        "</i>\r\n";
    const std::string error = testing::parse_error(xml);
    EXPECT_EQ(error.rfind("fixture:10: malformed XML: ", 0), 0u) << error;

    TempDir dir;
    const fs::path file = dir.write("broken.xml", xml);
    Result<ImportResult> from_file = read_comments(file);
    ASSERT_FALSE(from_file.ok());
    // Read from a file, the same error is prefixed with the file path instead of the given name.
    EXPECT_EQ(from_file.error().display().rfind(file.string() + ":10: malformed XML: ", 0), 0u)
        << from_file.error().display();

    // After a byte order mark too.
    EXPECT_EQ(testing::parse_error("\xEF\xBB\xBF<packet>\n<chat>\n</packet>").rfind("fixture:3: malformed XML: ", 0),
              0u);
}

TEST(ReadErrors, FilesThatCannotBeRead) {
    TempDir dir;
    const fs::path missing = dir.path() / "missing.xml";
    Result<ImportResult> result = read_comments(missing);
    ASSERT_FALSE(result.ok());
    // The reason after the path is the system's error text for the failed read.
    EXPECT_EQ(result.error().display(), "cannot read " + missing.string() + ": No such file or directory");

    result = read_comments(dir.path());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "cannot read " + dir.path().string() + ": Is a directory");

    // The length 8 is given because the text contains NUL bytes, which would end a C string early.
    // The FF FE mark alone identifies UTF-16.
    const std::string utf16 = std::string("\xFF\xFE<\0i\0>\0", 8);
    EXPECT_EQ(testing::parse_error(utf16), "fixture: UTF-16 text; save the file as UTF-8");
}

TEST(ReadErrors, EmptyFilesOfAnyFormat) {
    TempDir dir;
    const std::optional<Format> formats[] = {
        std::nullopt, Format::Bilibili, Format::Table, Format::BilibiliProtobuf, Format::YouTube, Format::DanDanPlay};
    // An empty file, a file of only whitespace, and a BOM followed by a newline are each reported
    // as "empty file". This holds whether the format is detected or forced, and whether the text
    // is read from a file or from memory.
    for (const std::string_view content :
         {std::string_view(""), std::string_view(" \r\n\t\n"), std::string_view("\xEF\xBB\xBF\n")}) {
        const fs::path file = dir.write("empty.txt", content);
        for (const std::optional<Format> format : formats) {
            SCOPED_TRACE(std::string(format ? format_name(*format) : "detected") + ", " +
                         std::to_string(content.size()) + " bytes");
            const Result<ImportResult> read = read_comments(file, format);
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().display(), file.string() + ": empty file");
            EXPECT_EQ(testing::parse_error(content, format), "fixture: empty file");
        }
    }
}

TEST(ReadComments, ReadsFilesOfEachFormat) {
    TempDir dir;
    // Both files list time 2 before time 1, and the comments come back sorted by time.
    const fs::path bilibili = dir.write("a.xml", "<i><d p=\"2,1,25,16777215\">b</d><d p=\"1,1,25,16777215\">a</d></i>");
    const fs::path table = dir.write("a.txt", "time,text\n2,b\n1,a\n");
    for (const fs::path& file : {bilibili, table}) {
        Result<ImportResult> result = read_comments(file);
        ASSERT_TRUE(result.ok()) << result.error().display();
        ASSERT_EQ(result.value().comments.size(), 2u);
        EXPECT_EQ(result.value().comments[0].text, "a");
        EXPECT_EQ(result.value().comments[1].text, "b");
        testing::expect_counts_add_up(result.value());
    }
}

}  // namespace
}  // namespace ribbonfall::import

namespace ribbonfall::import {
namespace {

TEST(ReadCaps, OverlongAndOutOfTimeCommentsAreSkippedByReason) {
    const std::string longest(1000, 'x');
    // The 1000-character text is kept and the 1001-character text is skipped as too long. Time
    // 10000000 is kept and 10000000.5 is skipped as a bad time. That leaves 3 kept: ok, the long
    // text and last.
    const std::string table =
        "time,text\n1,ok\n2," + longest + "\n3," + longest + "y\n10000000,last\n10000000.5,late\n";
    const ImportResult result = testing::parse_ok(table);
    EXPECT_EQ(result.counts.kept, 3u);
    const std::map<std::string, std::uint64_t> skipped = {{"too long", 1}, {"bad time", 1}};
    EXPECT_EQ(result.counts.skipped, skipped);
    testing::expect_counts_add_up(result);
}

TEST(ReadCaps, FilesPastTheCapOrNotTextAreRefusedBeforeTheirContent) {
    TempDir dir;
    // Sparse: as large as the cap says, without the disk space.
    const fs::path huge = dir.path() / "huge.xml";
    { std::ofstream(huge) << "<i>"; }
    // resize_file to one byte past max_comment_file_bytes makes the size check fail before any
    // content is read.
    fs::resize_file(huge, max_comment_file_bytes + 1);
    const fs::path nul = dir.write("nul.csv", std::string("time,text\n1,a\n2,b\0c\n", 20));
    const std::pair<fs::path, std::string> cases[] = {
        {huge, "cannot read " + huge.string() + ": larger than 2 GiB"},
        {nul, nul.string() + ":3: a NUL byte, not text"},
        {"/dev/zero", "/dev/zero:1: a NUL byte, not text"},
    };
    for (const auto& [file, error] : cases) {
        const Result<ImportResult> result = read_comments(file);
        ASSERT_FALSE(result.ok()) << file;
        EXPECT_EQ(result.error().display(), error);
    }
    // Protobuf has no end of its own: a device or a FIFO (even one no
    // program writes to) is refused before it is read.
    const fs::path fifo = dir.path() / "segments.pb";
    // Opening a FIFO that no process writes to could block, so the check must happen on the path
    // before reading.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& file : {fs::path("/dev/zero"), fifo}) {
        const Result<ImportResult> result = read_comments(file, Format::BilibiliProtobuf);
        ASSERT_FALSE(result.ok()) << file;
        EXPECT_EQ(result.error().display(),
                  file.string() + ": not a regular file; Bilibili protobuf segments are read from files");
    }
    // UTF-16 is still named as such.
    const fs::path utf16 = dir.write("u16.xml", std::string("\xFF\xFE<\0i\0>\0", 8));
    const Result<ImportResult> result = read_comments(utf16);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), utf16.string() + ": UTF-16 text; save the file as UTF-8");
}

TEST(ReadCaps, TheCommentCapStopsTheReaderOnceReached) {
    // The collector holds at most 5 kept comments.
    detail::Collector out(Format::Table, 5);
    const Result<ImportResult> result = detail::guarded<ImportResult>("many.csv", [&] {
        // Skipped comments do not count: they take no memory.
        for (int i = 0; i < 10; ++i) out.offer("", 1, 1, "#ffffff", Placement::Scroll);
        for (int i = 0; i < 5; ++i) out.offer("a", 1, 1, "#ffffff", Placement::Scroll);
        // The sixth kept comment goes past the cap. offer must not return normally here, and
        // guarded turns the stop into the failed Result checked below.
        out.offer("one too many", 1, 1, "#ffffff", Placement::Scroll);
        ADD_FAILURE() << "read on past the cap";
        return Result<ImportResult>::success(std::move(out).finish());
    });
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().display(), "many.csv: more than 5 comments; at most that many are read from one file");
}

}  // namespace
}  // namespace ribbonfall::import

namespace ribbonfall::import {
namespace {

// Every comment's fields, for comparing two reads of one file.
std::string described(const Result<ImportResult>& read) {
    // An error becomes its message, so two reads compare equal only if they fail the same way.
    if (!read) return "error: " + read.error().display();
    std::string out = "read " + std::to_string(read.value().counts.read) + "\n";
    for (const auto& [reason, count] : read.value().counts.skipped) out += reason + " " + std::to_string(count) + "\n";
    for (const ImportedComment& c : read.value().comments) {
        // std::to_string prints doubles with six decimals, and the placement is printed as its
        // integer value.
        out += c.text + "|" + std::to_string(c.time) + "|" + std::to_string(c.size_ratio) + "|" + c.colour + "|" +
               std::to_string(static_cast<int>(c.placement)) + "|" + c.sender + "\n";
    }
    return out;
}

TEST(XmlPieces, CutAnywhereTheyReadWhatOnePieceReads) {
    // The text mixes cases a naive splitter could get wrong: '>' inside attribute values, comments
    // that contain <d> elements, CDATA that holds markup, nested child elements, single-quoted
    // attributes, stray text, and a non-comment <gift> element.
    const std::string bilibili =
        "<?xml version=\"1.0\"?>\r\n<!-- saved -->\n<!DOCTYPE i>\n<i a=\"x>y\">\r\n"
        "<chatid>1</chatid>\n"
        "<d p=\"1.5,1,25,16777215,0,0,ab,1,10\">a &amp; b\r\nc</d>\n"
        "<!-- <d p=\"9,1,25,0\">not read</d> -->\n"
        "<d p=\"2,5,36,255,0,0,cd,2,3\"><![CDATA[<d>inside</d>]]> tail</d> stray text\n"
        "<gift ts=\"3\" giftname=\"x>\"/>\n"
        "<d p='0.5,4,18,65280,0,0,ef,3,1'>bottom<b>nested</b> after</d>\n"
        "<d p=\"4,7,25,0\">scripted</d><d p=\"5,1,25,0\">  </d>\n"
        "</i>\r\n<!-- end -->\n";
    const std::string niconico =
        "<packet><chat vpos=\"150\" mail=\"ue red\">赤</chat><chat vpos=\"50\" deleted=\"1\">x</chat>"
        "<view_counter video=\"1\"/><chat vpos=\"300\" mail=\"shita big\">/nicoad</chat>"
        "<chat vpos=\"20\">早</chat></packet>";
    // Each read empties its copy of the text.
    const auto read = [](std::string xml, std::optional<Format> format, std::size_t per_piece) {
        auto result = detail::read_xml_in_pieces(xml, 0, "f", format, per_piece);
        // read_xml_in_pieces empties the text exactly when it returns a result. When it returns
        // nothing, the text is left for the whole parse.
        EXPECT_EQ(xml.empty(), result.has_value());
        return result;
    };
    for (const std::string& xml : {bilibili, niconico}) {
        // A per_piece of 1000 serves as the single-piece baseline that per_piece values 1, 2 and 3
        // must match, counts included.
        const auto whole = read(xml, std::nullopt, 1000);
        ASSERT_TRUE(whole.has_value()) << xml;
        ASSERT_TRUE(whole->ok()) << whole->error().display();
        EXPECT_GT(whole->value().comments.size(), 1u);
        for (const std::size_t per_piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}}) {
            const auto pieces = read(xml, std::nullopt, per_piece);
            ASSERT_TRUE(pieces.has_value()) << per_piece;
            EXPECT_EQ(described(*pieces), described(*whole)) << per_piece;
        }
        // And the reader's own path gives the same.
        EXPECT_EQ(described(parse_comments(xml, "f")), described(*whole));
    }
}

TEST(XmlPieces, LeaveToTheWholeParseWhatTheyDoNotRead) {
    // In each case the piecewise reader declines and the whole parse handles the text, including
    // reporting any error.
    const std::pair<const char*, std::string> cases[] = {
        {"an internal DTD subset", "<!DOCTYPE i [<!ENTITY e \"x\">]><i><d p=\"1,1,25,0\">a</d></i>"},
        {"a processing instruction inside", "<i><?pi x?><d p=\"1,1,25,0\">a</d></i>"},
        {"a declaration inside", "<i><!ELEMENT d ANY><d p=\"1,1,25,0\">a</d></i>"},
        {"a root without content", "<i/>"},
        {"an unclosed element", "<i><d p=\"1,1,25,0\">a</i>"},
        {"an unclosed root", "<i><d p=\"1,1,25,0\">a</d>"},
        {"a mismatched end tag", "<i><d p=\"1,1,25,0\">a</e></i>"},
        {"a malformed attribute", "<i><d p=1>a</d></i>"},
        {"a root of no comment format", "<x><d p=\"1,1,25,0\">a</d></x>"},
        {"a malformed epilogue", "<i><d p=\"1,1,25,0\">a</d></i><j>"},
        {"text before the root", "x<i><d p=\"1,1,25,0\">a</d></i>"},
    };
    // xml is copied on purpose, because read_xml_in_pieces may modify its argument and the check
    // compares it with before.
    for (auto [what, xml] : cases) {
        const std::string before = xml;
        EXPECT_FALSE(detail::read_xml_in_pieces(xml, 0, "f", std::nullopt, 1).has_value()) << what;
        EXPECT_EQ(xml, before) << what << ": the text is left for the whole parse";
    }
    // A root of the other format than the one asked for, too.
    std::string bilibili = "<i><d p=\"1,1,25,0\">a</d></i>";
    // A Bilibili root with NicoNico asked for is also declined.
    EXPECT_FALSE(detail::read_xml_in_pieces(bilibili, 0, "f", Format::NicoNico, 1));
}

}  // namespace
}  // namespace ribbonfall::import

namespace ribbonfall::import {
namespace {

using ribbonfall::testing::protobuf::bytes_field;
using ribbonfall::testing::protobuf::number_field;

// What a streaming reader makes of content read from a file `piece` bytes at a time.
std::string streamed(const std::string& content, Format format, std::size_t piece) {
    TempDir dir;
    const fs::path file = dir.write("streamed", content);
    // The file is opened directly so that Input reads it through the descriptor, at most piece
    // bytes per read.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // The size limit is max_comment_file_bytes, and the flag after it is set only for tables.
    detail::Input input(fd, {}, "f", max_comment_file_bytes, format == Format::Table, piece);
    Result<ImportResult> read = detail::guarded<ImportResult>("f", [&] {
        if (format == Format::Table) return detail::read_table(input, "f", {});
        detail::Collector out(format);
        const Status status = detail::read_bilibili_protobuf(input, "f", out);
        if (!status) return Result<ImportResult>::failure(status.error());
        return Result<ImportResult>::success(std::move(out).finish());
    });
    ::close(fd);
    return described(read);
}

TEST(StreamedReading, PiecesOfAnySizeReadAsTheWholeInMemory) {
    const std::string elem = number_field(2, 1500) + bytes_field(7, "弹幕 one") + number_field(5, 255);
    const std::string later = number_field(2, 500) + bytes_field(7, "earlier") + bytes_field(6, "ab");
    struct Case {
        const char* what;
        Format format;
        std::string content;
    };
    const Case cases[] = {
        {"a table: BOM, blank lines, quoted breaks and quotes, CR, CRLF and LF", Format::Table,
         "\xEF\xBB\xBF\r\n  \n  time ,text,mode\r\n1,\"a \"\"b\"\"\r\nc\",top\r2, plain ,\n \"3\" ,\"q\"\n\n4,last"},
        {"a tab-separated table after blank lines", Format::Table, "\n\n \ntime\ttext\n1\t\"x\ty\"\r\n"},
        {"a quote never closed", Format::Table, "time,text\n1,a\n2,\"open\n\nstill"},
        {"text after a quote", Format::Table, "time,text\r\n1,\"a\"b\r\n"},
        {"a row of separators", Format::Table, "time,text\n1,a\r\n,\r\n"},
        {"segments with other fields between", Format::BilibiliProtobuf,
         bytes_field(1, elem) + number_field(2, 7) + bytes_field(3, std::string(40, 'z')) + bytes_field(1, later) +
             "\x09" + std::string(8, '\x01') + bytes_field(1, elem)},
        {"a segment cut short", Format::BilibiliProtobuf, bytes_field(1, elem) + bytes_field(1, later).substr(0, 9)},
        {"another field cut short", Format::BilibiliProtobuf, bytes_field(1, elem) + "\x1A\x40zz"},
        {"a number cut short", Format::BilibiliProtobuf, bytes_field(1, elem) + "\x10\xFF\xFF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string whole = c.content;
        // The in-memory Input reads the same content in one piece and gives the expected
        // description.
        detail::Input in_memory(whole);
        const std::string expected = described(detail::guarded<ImportResult>("f", [&] {
            if (c.format == Format::Table) return detail::read_table(in_memory, "f", {});
            detail::Collector out(c.format);
            const Status status = detail::read_bilibili_protobuf(in_memory, "f", out);
            if (!status) return Result<ImportResult>::failure(status.error());
            return Result<ImportResult>::success(std::move(out).finish());
        }));
        // Sizes of 1 and odd small sizes split every token and every multi-byte character at some
        // point, and 4096 holds the whole content.
        for (const std::size_t piece : std::initializer_list<std::size_t>{1, 2, 3, 5, 8, 13, 4096}) {
            EXPECT_EQ(streamed(c.content, c.format, piece), expected) << "pieces of " << piece;
        }
    }
}

TEST(StreamedReading, ANulByteEndsATableOnItsLine) {
    using namespace std::string_literals;
    for (const std::size_t piece : std::initializer_list<std::size_t>{1, 4, 4096}) {
        EXPECT_EQ(streamed("time,text\n1,\"a\r\nb\"\r2,c\0d\n"s, Format::Table, piece),
                  "error: f:4: a NUL byte, not text")
            << piece;
    }
}

}  // namespace
}  // namespace ribbonfall::import

namespace ribbonfall::import {
namespace {

// The merged comments and each file's counts.
std::string merged_described(const Result<ImportResult>& read) {
    std::string out = described(read);
    if (!read) return out;
    for (const FileCounts& file : read.value().files) {
        // Only the file name is kept, so results from different temp directories can be compared.
        out += fs::path(file.name).filename().string() + " " + std::string(format_name(file.format)) + " read " +
               std::to_string(file.counts.read) + " kept " + std::to_string(file.counts.kept);
        for (const auto& [reason, count] : file.counts.skipped) out += ", " + reason + " " + std::to_string(count);
        out += "\n";
    }
    return out;
}

TEST(SeveralFiles, RepeatsAreLeftOutAsEachFileIsReadAsWhenMergedAfter) {
    TempDir dir;
    const fs::path xml = dir.write("a.xml",
                                   "<i><d p=\"2,1,25,255\">b</d><d p=\"1,1,25,255\">a</d><d p=\"1,1,25,255\">a</d>"
                                   "<d p=\"3,1,25,255,0,0,u1\">c</d><d p=\"4,1,25,255\">x\r\ny</d></i>");
    // Repeats of the first file (line breaks as written in either), another
    // time, another sender, and a repeat of its own.
    const fs::path table = dir.write("b.csv", "time,text\n1,a\n3,c\n4,\"x\ny\"\n0.5,first\n2.5,b\n2.5,b\n");
    const fs::path dandan =
        dir.write("c.json", R"({"count":3,"comments":[{"p":"3,1,255,u1","m":"c"},{"p":"2.5,1,255,","m":"b"},)"
                            R"({"p":"1,1,255,","m":"a"},{"p":"1,1,255,u2","m":"a"}]})");
    const struct {
        const char* what;
        std::vector<fs::path> files;
    } cases[] = {
        {"three formats", {xml, table, dandan}},
        {"the same file again and again", {table, table, table}},
        {"one file", {dandan}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ImportResult> each;
        std::vector<std::string> names;
        for (const fs::path& file : c.files) {
            Result<ImportResult> read = read_comments(file);
            ASSERT_TRUE(read.ok()) << read.error().display();
            each.push_back(std::move(read).value());
            names.push_back(file.string());
        }
        // Reading each file alone and then merging must give the same comments and per-file counts
        // as read_comment_files.
        const Result<ImportResult> after = Result<ImportResult>::success(merge_results(std::move(each), names));
        const Result<ImportResult> together = read_comment_files(c.files);
        ASSERT_TRUE(together.ok()) << together.error().display();
        EXPECT_EQ(merged_described(together), merged_described(after));
        testing::expect_counts_add_up(together.value());
    }
    const Result<ImportResult> three = read_comment_files({xml, table, dandan});
    // A comment in a later file is dropped when an earlier file has the same text, time and
    // sender. The table's c has no sender, unlike u1, so it is kept, and x\ny matches the XML's
    // x\r\ny. Read totals 5 + 6 + 4 = 15, with 2 + 3 = 5 duplicates and 10 kept.
    EXPECT_EQ(merged_described(three),
              "read 15\nduplicate across files 5\n"
              "first|0.500000|1.000000|#ffffff|0|\n"
              "a|1.000000|1.000000|#0000ff|0|\n"
              "a|1.000000|1.000000|#0000ff|0|\n"
              "a|1.000000|1.000000|#0000ff|0|u2\n"
              "b|2.000000|1.000000|#0000ff|0|\n"
              "b|2.500000|1.000000|#ffffff|0|\n"
              "b|2.500000|1.000000|#ffffff|0|\n"
              "c|3.000000|1.000000|#0000ff|0|u1\n"
              "c|3.000000|1.000000|#ffffff|0|\n"
              "x\ny|4.000000|1.000000|#0000ff|0|\n"
              "a.xml bilibili read 5 kept 5\n"
              "b.csv table read 6 kept 4, duplicate across files 2\n"
              "c.json dandanplay read 4 kept 1, duplicate across files 3\n");
}

TEST(SeveralFiles, TheCommentCapCountsTheFilesTogether) {
    TempDir dir;
    const fs::path a = dir.write("a.csv", "time,text\n1,a\n2,b\n3,c\n");
    const fs::path b = dir.write("b.csv", "time,text\n3,c\n4,d\n5,e\n");
    // The cap counts kept comments across all files. a.csv keeps 3, and b.csv adds d and e, since
    // its 3,c repeats a.csv, for 5 in total. A cap of 5 passes. A cap of 4 fails in b.csv, and a
    // cap of 2 already fails in a.csv with 3.
    const std::pair<std::uint64_t, std::string> cases[] = {
        {5, ""},
        {4, b.string() + ": more than 4 comments in this and the files before it; at most that many are read "
                         "from the files together"},
        {2, a.string() + ": more than 2 comments in this and the files before it; at most that many are read "
                         "from the files together"},
    };
    for (const auto& [cap, error] : cases) {
        const Result<ImportResult> read = detail::read_comment_files({a, b}, std::nullopt, cap);
        if (error.empty()) {
            ASSERT_TRUE(read.ok()) << read.error().display();
            EXPECT_EQ(read.value().counts.kept, 5u);
        } else {
            ASSERT_FALSE(read.ok()) << cap;
            EXPECT_EQ(read.error().display(), error);
        }
    }
}

}  // namespace
}  // namespace ribbonfall::import
