#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "modal_result.h"

class QWidget;

namespace kt {

enum class MsgIcon { Error, Information, Confirmation };
enum class MsgButtons { Ok, YesNo };

// A modal message box; returns mrOK, mrYes or mrNo (Esc on a Yes/No box gives mrNo).
ModalResult MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                       MsgButtons buttons);

// Test seam. While answering is scripted, no box is shown: each call is recorded and
// answered with the next queued answer, or with OK / No when the queue is empty.
namespace MessageBoxScript {
struct Shown {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
};
void enable();   // start scripting (tests' main does this)
void disable();  // real boxes again
bool enabled();
void queueAnswer(ModalResult answer);
// Runs once, when the next box is about to be answered, while the box's caller waits.
void onNextBox(std::function<void()> action);
std::vector<Shown>& shown();
void reset();  // forget queued answers and shown boxes
}  // namespace MessageBoxScript

}  // namespace kt
