#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "store/errors.h"

// The IoError of a failed file operation, in one form: what failed, the path, the reason.
namespace kelvane {

namespace io_failure_detail {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one fills buffer.
inline const char* ErrnoTextOf(const char* gnuText, const char*) {
    return gnuText;
}
inline const char* ErrnoTextOf(int posixResult, const char* buffer) {
    return posixResult == 0 ? buffer : "Unknown error";
}

}  // namespace io_failure_detail

// What strerror says of error, in the locale's language, without strerror's shared buffer:
// saves fail on the background archive's thread too.
inline std::string ErrnoText(int error) {
    char buffer[256] = {};
    return io_failure_detail::ErrnoTextOf(::strerror_r(error, buffer, sizeof buffer), buffer);
}

inline std::string IoMessage(std::string_view what, const std::string& path,
                             std::string_view reason) {
    return std::string(what) + " \"" + path + "\": " + std::string(reason);
}

[[noreturn]] inline void ThrowIo(std::string_view what, const std::string& path,
                                 std::string_view reason) {
    throw IoError(IoMessage(what, path, reason));
}

[[noreturn]] inline void ThrowIoErrno(std::string_view what, const std::string& path, int error) {
    throw IoError(IoMessage(what, path, ErrnoText(error)), error);
}

}  // namespace kelvane
