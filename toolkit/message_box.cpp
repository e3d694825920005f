#include "toolkit/message_box.h"

#include <QMessageBox>
#include <deque>
#include <utility>

namespace kt {
namespace {

struct Script {
    bool enabled = false;
    std::deque<ModalResult> answers;
    std::deque<std::function<void()>> nextBoxActions;
    std::vector<MessageBoxScript::Shown> shown;
};

Script& TheScript() {
    static Script script;
    return script;
}

QMessageBox::Icon QtIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Confirmation:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

ModalResult DefaultAnswer(MsgButtons buttons) {
    return buttons == MsgButtons::Ok ? mrOK : mrNo;
}

ModalResult ScriptedAnswer(const QString& caption, const QString& text, MsgIcon icon,
                           MsgButtons buttons) {
    Script& script = TheScript();
    script.shown.push_back({caption, text, icon, buttons});
    if (!script.nextBoxActions.empty()) {
        std::function<void()> action = std::move(script.nextBoxActions.front());
        script.nextBoxActions.pop_front();
        action();
    }
    if (script.answers.empty())
        return DefaultAnswer(buttons);
    ModalResult answer = script.answers.front();
    script.answers.pop_front();
    return answer;
}

ModalResult ShownAnswer(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                        MsgButtons buttons) {
    const QMessageBox::StandardButtons qtButtons =
        buttons == MsgButtons::Ok ? QMessageBox::StandardButtons(QMessageBox::Ok)
                                  : QMessageBox::Yes | QMessageBox::No;
    QMessageBox box(QtIcon(icon), caption, text, qtButtons, parent);
    if (buttons == MsgButtons::YesNo) {
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    }
    switch (box.exec()) {
        case QMessageBox::Ok:
            return mrOK;
        case QMessageBox::Yes:
            return mrYes;
        case QMessageBox::No:
            return mrNo;
        default:
            return DefaultAnswer(buttons);
    }
}

}  // namespace

ModalResult MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                       MsgButtons buttons) {
    if (TheScript().enabled)
        return ScriptedAnswer(caption, text, icon, buttons);
    return ShownAnswer(parent, caption, text, icon, buttons);
}

namespace MessageBoxScript {
void enable() {
    TheScript().enabled = true;
}
void disable() {
    TheScript().enabled = false;
}
bool enabled() {
    return TheScript().enabled;
}
void queueAnswer(ModalResult answer) {
    TheScript().answers.push_back(answer);
}
void onNextBox(std::function<void()> action) {
    TheScript().nextBoxActions.push_back(std::move(action));
}
std::vector<Shown>& shown() {
    return TheScript().shown;
}
void reset() {
    TheScript().answers.clear();
    TheScript().nextBoxActions.clear();
    TheScript().shown.clear();
}
}  // namespace MessageBoxScript

}  // namespace kt
