#pragma once

#include <stdexcept>
#include <string>

// Every failure of the card store is one of these; the message is shown to the user as it stands.
namespace kelvane {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Malformed database lines.
class ParseError : public StoreError {
public:
    using StoreError::StoreError;
};

// A line that must hold a decimal integer holds something else.
class ConvertError : public StoreError {
public:
    using StoreError::StoreError;
};

// A line was taken from a list that does not have it.
class IndexError : public StoreError {
public:
    using StoreError::StoreError;
};

// A file could not be created, opened, read, written or replaced.
class IoError : public StoreError {
public:
    explicit IoError(const std::string& what, int code = 0) : StoreError(what), code_(code) {}

    // The errno of the system call that failed; 0 when the failure was no system call's.
    int Code() const { return code_; }

private:
    int code_ = 0;
};

// A save found another version of the file where it was about to put its own: another program
// replaced or changed the file after the save looked at it. That version stays in place and
// nothing of the save is; the caller keeps its data elsewhere.
class FileChangedError : public IoError {
public:
    using IoError::IoError;
};

// A database file that was changed, cut or extended, or whose header asks for what no file
// of this program holds: never parsed, never written over by the read.
class DamagedFileError : public StoreError {
public:
    using StoreError::StoreError;
};

// The digest library failed.
class DigestError : public StoreError {
public:
    using StoreError::StoreError;
};

}  // namespace kelvane
