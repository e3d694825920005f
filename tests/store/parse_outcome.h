#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

#include "store/cards.h"
#include "store/lines.h"

// What a parse of card lines gave, for comparing one parse with another.
struct ParseOutcome {
    Cards karts;
    std::string error;  // the type and text of its error

    bool operator==(const ParseOutcome&) const = default;
};

inline std::string ErrorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return std::string(typeid(e).name()) + ": " + e.what();
    }
}

inline ParseOutcome Parsed(const std::function<void(Cards&)>& parse) {
    ParseOutcome outcome;
    try {
        parse(outcome.karts);
    } catch (...) {
        outcome.error = ErrorText(std::current_exception());
    }
    return outcome;
}

// The lines with line at replaced.
inline Lines Replaced(const Lines& lines, std::size_t at, std::string_view line) {
    Lines result;
    for (std::size_t i = 0; i < lines.size(); ++i)
        result.push_back(i == at ? line : lines[i]);
    return result;
}
