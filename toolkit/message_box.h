#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "toolkit/modal_result.h"

class QWidget;

namespace kt {

enum class MsgIcon { kError, kInformation, kConfirmation, kWarning };
enum class MsgButtons { kOk, kYesNo, kCustom };

// One button of a message box: the result it gives, and its caption; an empty caption is
// the standard one of that result (OK, Отмена, Да, Нет).
struct MessageButton {
    ModalResult result = mrOK;
    QString text;
};

// Everything a message box shows and how it answers: Enter presses defaultResult, Esc and
// the window's close box give escapeResult (mrNone: the box's own choice, as Qt makes it).
struct MessageBoxContent {
    QString caption;
    QString text;
    QString informativeText;  // a second, smaller paragraph; none when empty
    MsgIcon icon = MsgIcon::kInformation;
    std::vector<MessageButton> buttons;
    ModalResult defaultResult = mrNone;
    ModalResult escapeResult = mrNone;
};

// A modal message box; returns the result of the button that closed it.
ModalResult MessageBox(QWidget* parent, const MessageBoxContent& content);

// A question under the caption "Подтверждение", answered Да or Нет; Enter and Esc both
// answer Нет, so a key pressed in passing does nothing.
MessageBoxContent ConfirmationQuestion(const QString& text);

// A modal message box with OK or Yes and No; returns mrOK, mrYes or mrNo (Esc on a Yes/No
// box gives mrNo; Enter presses Yes).
ModalResult MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                       MsgButtons buttons);

// Test seam. While answering is scripted, no box is shown: each call is recorded and
// answered with the next queued answer, or with the box's escape answer when the queue is
// empty (OK for an OK box, No for a Yes/No box).
namespace MessageBoxScript {
struct Shown {
    QString caption;
    QString text;
    MsgIcon icon;
    MsgButtons buttons;
    QString informativeText;
    std::vector<MessageButton> choices;
    ModalResult defaultResult = mrNone;
    ModalResult escapeResult = mrNone;
};
void Enable();   // start scripting (tests' main does this)
void Disable();  // real boxes again
void QueueAnswer(ModalResult answer);
// Runs once, when the next box is about to be answered, while the box's caller waits.
void OnNextBox(std::function<void()> action);
std::vector<Shown>& ShownBoxes();
void Reset();  // forget queued answers and shown boxes
}  // namespace MessageBoxScript

}  // namespace kt
