#pragma once

#include <QPlainTextEdit>
#include <memory>
#include <string>

#include "event.h"

namespace kt {

class FocusLeaveWatch;

// A multi-line text editor without word wrap. Text() joins lines with CR LF and gives back
// the bytes of the last SetText unchanged as long as the user did not edit the text.
class Memo : public QPlainTextEdit {
public:
    explicit Memo(QWidget* parent = nullptr);
    ~Memo() override;

    std::string Text() const;
    void SetText(const std::string& text);

    // Raised whenever the memo loses the focus to another control of the active window.
    Event<> OnEditingDone;

private:
    std::string setBytes_;  // the bytes of the last SetText
    QString setShown_;      // what the memo showed for them
    // Last member: gone before the widget's own destruction moves the focus.
    std::unique_ptr<FocusLeaveWatch> focusWatch_;
};

}  // namespace kt
