#pragma once

#include <exception>
#include <utility>

namespace kt {

// The standard error box: the application title as caption, the error's text, an error
// icon and one OK button.
void ShowException(const std::exception& error);
void ShowUnknownException();

// Runs f; whatever it throws is shown in the standard error box and the program goes on.
template <class F>
void Guarded(F&& f) {
    try {
        std::forward<F>(f)();
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowUnknownException();
    }
}

}  // namespace kt
