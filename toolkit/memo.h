#pragma once

#include <QPlainTextEdit>
#include <string>

#include "event.h"

namespace kt {

// A multi-line text editor without word wrap. Text() joins lines with CR LF and gives back
// the bytes of the last SetText unchanged as long as the user did not edit the text.
class Memo : public QPlainTextEdit {
public:
    explicit Memo(QWidget* parent = nullptr);

    std::string Text() const;
    void SetText(const std::string& text);

    // Raised whenever the memo loses the focus to another control of the active window.
    Event<> OnEditingDone;
};

}  // namespace kt
