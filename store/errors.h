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
    using StoreError::StoreError;
};

// The digest library failed.
class DigestError : public StoreError {
public:
    using StoreError::StoreError;
};

}  // namespace kelvane
