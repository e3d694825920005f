#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// New passwords from the system's secure random generator.
namespace kelvane {

inline constexpr std::size_t kGeneratedPasswordLength = 20;

// The four classes a generated password always draws from, each at least once.
inline constexpr std::string_view kUpperLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
inline constexpr std::string_view kLowerLetters = "abcdefghijklmnopqrstuvwxyz";
inline constexpr std::string_view kDigits = "0123456789";
inline constexpr std::string_view kPunctuation = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";

// kGeneratedPasswordLength characters, each equally likely to be any of the 94 of the four
// classes, among the passwords that hold every class. Throws StoreError when the random
// generator fails. The caller wipes the result when done with it.
std::string GeneratePassword();

}  // namespace kelvane
