// JSON out of the dump command. Numbers are written in the shortest form that reads back to the same float or
// double. JSON has no NaN or infinities: those are written as the strings "NaN", "Infinity" and "-Infinity".
// Strings are UTF-8; a byte that is not part of valid UTF-8 (a file name may hold any bytes) is written as the
// escape \udc80..\udcff of its value, the convention that lets a reader recover the bytes exactly.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorlan::tool {

class JsonWriter {
public:
    explicit JsonWriter(std::FILE* file) : file_(file) {}

    // Hands what has been written so far to the file once it is large: a dump of a million triangles is
    // never held whole. False once a write has failed.
    bool flush(size_t atLeast = 0) {
        if (out_.size() < atLeast) return ok_;
        if (std::fwrite(out_.data(), 1, out_.size(), file_) != out_.size()) ok_ = false;
        out_.clear();
        return ok_;
    }

    void raw(const char* s) { out_ += s; }
    void key(const char* name) {
        out_ += '"';
        out_ += name;
        out_ += "\": ";
    }
    void number(int64_t value) {
        char buffer[32];
        out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
    }
    template <typename Float>
    void real(Float value) {
        if (std::isnan(value)) {
            out_ += "\"NaN\"";
        } else if (std::isinf(value)) {
            out_ += value > 0 ? "\"Infinity\"" : "\"-Infinity\"";
        } else {
            char buffer[64];
            out_.append(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
        }
    }
    template <typename T>
    void array(const T* values, size_t count) {
        out_ += '[';
        for (size_t i = 0; i < count; ++i) {
            if (i) out_ += ", ";
            if constexpr (std::is_floating_point_v<T>)
                real(values[i]);
            else
                number(values[i]);
        }
        out_ += ']';
    }
    void string(std::string_view text) {
        out_ += '"';
        for (size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            if (c >= 0x80) {
                const size_t length = Utf8SequenceLength(text.substr(i));
                if (length == 0) {
                    escape(0xDC00 + c);
                    ++i;
                } else {
                    out_.append(text.substr(i, length));
                    i += length;
                }
                continue;
            }
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\n': out_ += "\\n"; break;
                case '\r': out_ += "\\r"; break;
                case '\t': out_ += "\\t"; break;
                default:
                    if (c < 0x20)
                        escape(c);
                    else
                        out_ += static_cast<char>(c);
            }
            ++i;
        }
        out_ += '"';
    }

private:
    void escape(unsigned code) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "\\u%04x", code);
        out_ += buffer;
    }

    // Length of the well-formed UTF-8 sequence at the start of s (lead byte >= 0x80), 0 when there is none:
    // no overlong forms, no surrogates, nothing beyond U+10FFFF.
    static size_t Utf8SequenceLength(std::string_view s) {
        const auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
        const unsigned char lead = byte(0);
        size_t length;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (s.size() < length || byte(1) < low || byte(1) > high) return 0;
        for (size_t i = 2; i < length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        return length;
    }

    std::FILE* file_;
    std::string out_;
    bool ok_ = true;
};

}  // namespace vorlan::tool
