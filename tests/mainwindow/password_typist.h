#pragma once

#include <string>
#include <vector>

class QObject;

// One answer of the user to the password dialog.
struct PasswordAnswer {
    std::string text;     // typed, then Enter
    bool cancel = false;  // Esc instead
    // Typed into the second field, when the dialog has one (a new database); empty: text again.
    std::string repeat;

    static PasswordAnswer Type(std::string password) { return {std::move(password), false, {}}; }
    static PasswordAnswer Cancel() { return {{}, true, {}}; }
    static PasswordAnswer TypeTwice(std::string password, std::string repeat) {
        return {std::move(password), false, std::move(repeat)};
    }
};

// What the typist saw.
struct PasswordTypistLog {
    int dialogsShown = 0;  // times a password dialog was found in front
    int answersGiven = 0;
    bool ranOutOfAnswers = false;  // the dialog was still open after the last answer: Esc
};

// Answers the password dialog like a user at the keyboard: once the dialog is in front, types
// each answer's text into its edit (and into the second field, when there is one) and presses Enter
// (or presses Esc), one answer per turn of the event loop, so the message box of a wrong password
// comes between two answers. When the answers run out and the dialog is still open it presses Esc,
// so a test never hangs. The timers belong to context: destroying it cancels whatever is still
// pending.
void AnswerPasswordDialog(QObject* context, std::vector<PasswordAnswer> answers,
                          PasswordTypistLog* log);
