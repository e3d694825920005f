#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "store/errors.h"

// The IoError of a failed file operation, in one form: what failed, the path, the reason.
namespace kelvane {

inline std::string IoMessage(std::string_view what, const std::string& path,
                             std::string_view reason) {
    return std::string(what) + " \"" + path + "\": " + std::string(reason);
}

[[noreturn]] inline void ThrowIo(std::string_view what, const std::string& path,
                                 std::string_view reason) {
    throw IoError(IoMessage(what, path, reason));
}

[[noreturn]] inline void ThrowIoErrno(std::string_view what, const std::string& path, int error) {
    throw IoError(IoMessage(what, path, std::strerror(error)), error);
}

}  // namespace kelvane
