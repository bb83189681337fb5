#pragma once
// The exact text form of a document: two-space indent, keys in byte order,
// "{}" and "[]" for empty containers, raw UTF-8, integers plain, floats in
// the shortest form that reads back as the same double.

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ribbonfall::danmaku::text_form {

// A byte sink with its own fixed buffer; subclasses decide where full
// buffers go. The fast path is an inline copy.
class Sink {
public:
    virtual ~Sink() = default;

    void write(std::string_view s) {
        if (s.size() <= capacity_ - length_) {
            std::memcpy(buffer_ + length_, s.data(), s.size());
            length_ += s.size();
        } else {
            write_slow(s);
        }
    }
    void put(char c) {
        if (length_ == capacity_) drain();
        buffer_[length_++] = c;
    }
    // Hands any buffered bytes on.
    void flush() {
        if (length_ > 0) drain();
    }
    // Room for `n` bytes written in place (n at most capacity()); commit() says how many were used.
    char* reserve(std::size_t n) {
        if (n > capacity_ - length_) drain();
        return buffer_ + length_;
    }
    void commit(std::size_t used) { length_ += used; }
    std::size_t capacity() const { return capacity_; }

protected:
    Sink(char* buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    // Must take the buffered bytes buffer_[0, length_) and set length_ to 0.
    virtual void drain() = 0;

    char* buffer_;
    std::size_t capacity_;
    std::size_t length_ = 0;

private:
    void write_slow(std::string_view s);
};

// Collects the text in memory; for small documents and tests.
class StringSink final : public Sink {
public:
    StringSink() : Sink(chunk_, sizeof chunk_) {}
    // The whole text so far.
    const std::string& str() {
        flush();
        return text_;
    }

private:
    void drain() override {
        text_.append(buffer_, length_);
        length_ = 0;
    }
    char chunk_[64 * 1024];
    std::string text_;
};

void write_string(std::string_view s, Sink& out);
// The string's escaped characters without the enclosing quotes.
void write_escaped(std::string_view s, Sink& out);
// The same into memory with room for six bytes per byte of s; returns the end.
char* escape_into(std::string_view s, char* p);
void write_indent(int depth, Sink& out);

// The number forms, for callers that place numbers themselves. float_chars
// writes into a buffer of at least 32 bytes and returns the length.
std::size_t float_chars(double d, char* buf);
std::string format_float(double d);
std::string format_int(std::int64_t i);

// A number with at most `decimals` digits after the point (0 to 9), trailing
// zeros and a bare point left out ("12.5", "-3", "0"); buf holds at least 48
// bytes. For file formats that read plain decimals. Non-finite values are 0.
std::size_t decimal_chars(double d, int decimals, char* buf);
void write_decimal(double d, int decimals, Sink& out);
void write_int(std::int64_t i, Sink& out);

// XML character data and attribute values: &, <, >, " and ' as entities, tab,
// line feed and carriage return as character references (so attributes keep
// them), and the other control characters and the surrogates XML 1.0 cannot
// carry left out, as are the noncharacters (U+FFFE, U+FFFF, U+FDD0, ...).
void write_xml_escaped(std::string_view s, Sink& out);
// How many characters of s write_xml_escaped leaves out.
std::size_t xml_left_out(std::string_view s);

// s without its noncharacters and surrogates: s itself when it has none, else
// the rest copied into `storage`.
std::string_view without_noncharacters(std::string_view s, std::string& storage);

}  // namespace ribbonfall::danmaku::text_form
