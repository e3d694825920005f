#pragma once

#include <QString>
#include <functional>

#include "toolkit/modal_result.h"

class QWidget;

namespace kt {
class Dialog;
}

namespace dialogs_test {

// Shows the dialog modally and runs user's actions inside its message loop once the dialog
// is active; the actions must close it. Returns the modal result.
kt::ModalResult RunModal(kt::Dialog& dialog, const std::function<void()>& user);

// Types text one character at a time, as a keyboard does (Cyrillic included).
void TypeText(QWidget* widget, const QString& text);

}  // namespace dialogs_test
