#pragma once

#include <functional>

class QLineEdit;
class QWidget;

namespace kt_test {

// Shows the window and makes it the active window, as a user's click would.
void ShowActive(QWidget& window);

// Processes events until done() holds; false if it never did within a generous wait.
bool WaitFor(const std::function<bool()>& done);

// The line edit that has the keyboard focus (an open cell or caption editor), or nullptr.
QLineEdit* FocusedLineEdit();

}  // namespace kt_test
