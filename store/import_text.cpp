/*
 * Checks and normalises text that came from outside. RequireText walks the bytes one UTF-8
 * sequence at a time, with Utf8SequenceLength as its decoder, and throws ImportError at the first
 * byte it refuses. A leading byte order mark is valid UTF-8, so that check passes with or without
 * WithoutByteOrderMark before it.
 */
#include "store/import_text.h"

#include <cstdint>
#include <cstdio>

#include "store/interchange.h"

namespace kelvane {
namespace {

// The length of the UTF-8 sequence at text[at], or 0 when none starts there.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t min = 0;
    if (lead < 0x80) {
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop reads past it.
    if (text.size() - at < length) {
        return 0;
    }
    // The shift leaves the payload bits of the lead byte: mask 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms fail against min: C0 80 decodes to 0, below 0x80. Surrogates and codes above
    // 0x10FFFF have no UTF-8 form either.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return 0;
    }
    return length;
}

bool IsAllowedControl(char c) {
    return c == '\t' || c == '\r' || c == '\n';
}

std::string ByteText(unsigned char byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", byte);
    return buffer;
}

}  // namespace

void RequireText(std::string_view bytes) {
    std::size_t line = 1;
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        // Only LF advances the count, so CR LF is one line.
        if (byte == '\n') {
            ++line;
        }
        if ((byte < 0x20 && !IsAllowedControl(bytes[at])) || byte == 0x7F) {
            throw ImportError("Строка " + std::to_string(line) + ": двоичные данные (байт " +
                              ByteText(byte) + "), это не текстовый файл");
        }
        const std::size_t length = Utf8SequenceLength(bytes, at);
        if (length == 0) {
            throw ImportError("Строка " + std::to_string(line) + ": байт " + ByteText(byte) +
                              " не UTF-8, это не текстовый файл в UTF-8");
        }
        at += length;
    }
}

// The result is a view into the caller's bytes, which must outlive it.
std::string_view WithoutByteOrderMark(std::string_view bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (bytes.starts_with(kBom)) {
        bytes.remove_prefix(kBom.size());
    }
    return bytes;
}

void RequireAtMost(std::string_view text, std::size_t limit, const std::string& where,
                   const char* what) {
    if (text.size() > limit) {
        throw ImportError(where + ": " + what + " длиннее " + std::to_string(limit) + " байт");
    }
}

std::string WithLfBreaks(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            result += '\n';
            // Skipping the LF of a CR LF pair keeps it one break: "a\r\nb\rc" becomes "a\nb\nc".
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            result += text[i];
        }
    }
    return result;
}

}  // namespace kelvane
