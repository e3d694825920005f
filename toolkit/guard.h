#pragma once

#include <exception>
#include <utility>

namespace kt {

// The standard error box: the application title as caption, the error's text, an error
// icon and one OK button. While unattended (toolkit/run_state.h) the text goes to stderr
// instead.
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
