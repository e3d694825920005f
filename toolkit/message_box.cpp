/*
 * Shows modal message boxes, or answers them from a script without showing anything. MessageBox
 * picks the path by the script's enabled flag: ScriptedAnswer records the content and takes a
 * queued answer, while ShownAnswer shortens the texts to the screen, builds a QMessageBox and maps
 * the clicked button back to its result. Both fall back to UnansweredResult, so a box left without
 * a choice answers alike in either mode. The script is one process-wide object, and what
 * MessageBoxScript queues stays there until it is used or Reset.
 */
#include "toolkit/message_box.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTextDocument>
#include <QWidget>
#include <deque>
#include <map>
#include <utility>

#include "toolkit/long_text.h"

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
        case MsgIcon::kError:
            return QMessageBox::Critical;
        case MsgIcon::kInformation:
            return QMessageBox::Information;
        case MsgIcon::kConfirmation:
            return QMessageBox::Question;
        case MsgIcon::kWarning:
            return QMessageBox::Warning;
    }
    return QMessageBox::NoIcon;
}

// NoButton marks a result that has no standard button here, such as mrRetry; AddButton then makes
// a button from the caption.
QMessageBox::StandardButton StandardButtonOf(ModalResult result) {
    switch (result) {
        case mrOK:
            return QMessageBox::Ok;
        case mrCancel:
            return QMessageBox::Cancel;
        case mrYes:
            return QMessageBox::Yes;
        case mrNo:
            return QMessageBox::No;
        default:
            return QMessageBox::NoButton;
    }
}

// What a box answers when nobody picks a button: its escape answer, else its only or its
// last button's.
ModalResult UnansweredResult(const MessageBoxContent& content) {
    if (content.escapeResult != mrNone)
        return content.escapeResult;
    return content.buttons.empty() ? mrOK : content.buttons.back().result;
}

MessageBoxContent ContentOf(const QString& caption, const QString& text, MsgIcon icon,
                            MsgButtons buttons) {
    MessageBoxContent content{caption, text, QString(), icon, {}, mrNone, mrNone};
    if (buttons == MsgButtons::kYesNo) {
        content.buttons = {{mrYes, QString()}, {mrNo, QString()}};
        content.defaultResult = mrYes;
        content.escapeResult = mrNo;
    } else {
        content.buttons = {{mrOK, QString()}};
    }
    return content;
}

// Looks at the buttons alone: a ConfirmationQuestion, with No as its default, still counts as
// kYesNo. A caption of its own on a button, or the order No, Yes, makes the box kCustom.
MsgButtons KindOf(const MessageBoxContent& content) {
    const auto& b = content.buttons;
    if (b.size() == 1 && b[0].result == mrOK && b[0].text.isEmpty())
        return MsgButtons::kOk;
    if (b.size() == 2 && b[0].result == mrYes && b[1].result == mrNo && b[0].text.isEmpty() &&
        b[1].text.isEmpty())
        return MsgButtons::kYesNo;
    return MsgButtons::kCustom;
}

ModalResult ScriptedAnswer(const MessageBoxContent& content) {
    Script& script = TheScript();
    // Recorded before the action runs, so that the action finds this box as the last of
    // ShownBoxes().
    script.shown.push_back({content.caption, content.text, content.icon, KindOf(content),
                            content.informativeText, content.buttons, content.defaultResult,
                            content.escapeResult});
    if (!script.nextBoxActions.empty()) {
        // Taken off the queue before the call: the action may open a box itself, which must not
        // run the same action again.
        std::function<void()> action = std::move(script.nextBoxActions.front());
        script.nextBoxActions.pop_front();
        action();
    }
    // Looked at after the action, which may still queue the answer to this very box.
    if (script.answers.empty())
        return UnansweredResult(content);
    ModalResult answer = script.answers.front();
    script.answers.pop_front();
    return answer;
}

// A box sizes itself to its text, wrapping it: a path of a megabyte made a box of three
// hundred thousand pixels. A paragraph wider than kScreensPerParagraph screens loses its
// middle (a path keeps its start and its end), and of more than kMostParagraphs the middle
// ones go. Shorter texts are shown as they are.
constexpr int kScreensPerParagraph = 2;
constexpr qsizetype kMostParagraphs = 20;

QString ElideMiddle(const QString& paragraph, const QFontMetrics& metrics, int width) {
    const QString start = StartCoveringWidth(paragraph, width);
    // The start is as long as the paragraph, so nothing lies beyond it and the paragraph can be
    // measured whole.
    if (start.size() == paragraph.size()) {
        if (metrics.horizontalAdvance(paragraph) <= width)
            return paragraph;
        return metrics.elidedText(paragraph, Qt::ElideMiddle, width);
    }
    // Only the two ends can show: the middle goes before anything is measured.
    const QString ends = start + EndCoveringWidth(paragraph, width).sliced(1);
    return metrics.elidedText(ends, Qt::ElideMiddle, width);
}

QString FitToScreen(const QString& text, const QFontMetrics& metrics, int screenWidth) {
    QStringList paragraphs = text.split(QLatin1Char('\n'));
    if (paragraphs.size() > kMostParagraphs) {
        // 25 paragraphs become 21: the first ten, an ellipsis and the last ten.
        const qsizetype kept = kMostParagraphs / 2;
        paragraphs.erase(paragraphs.begin() + kept, paragraphs.end() - kept);
        paragraphs.insert(kept, QStringLiteral("\u2026"));
    }
    for (QString& paragraph : paragraphs)
        paragraph = ElideMiddle(paragraph, metrics, kScreensPerParagraph * screenWidth);
    return paragraphs.join(QLatin1Char('\n'));
}

QAbstractButton* AddButton(QMessageBox& box, const MessageButton& button) {
    const QMessageBox::StandardButton standard = StandardButtonOf(button.result);
    if (button.text.isEmpty() && standard != QMessageBox::NoButton)
        return box.addButton(standard);
    const QMessageBox::ButtonRole role = button.result == mrCancel || button.result == mrNo
                                             ? QMessageBox::RejectRole
                                             : QMessageBox::AcceptRole;
    return box.addButton(button.text, role);
}

ModalResult ShownAnswer(QWidget* parent, const MessageBoxContent& content) {
    // Built with an empty text: the box's own font is needed to measure and cut the text, and the
    // format is set before the text goes in.
    QMessageBox box(QtIcon(content.icon), content.caption, QString(), QMessageBox::NoButton,
                    parent);
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->availableGeometry().width() : 1024;
    const QFontMetrics metrics(box.font());
    const QString text = FitToScreen(content.text, metrics, screenWidth);
    const QString informative = FitToScreen(content.informativeText, metrics, screenWidth);
    // The texts are plain: a "<" in a name the box shows is no markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (!informative.isEmpty()) {
        // Escaped text shows as typed: "<b>" becomes HTML that displays those three characters.
        // The variable informative stays unescaped, so the comparison below sees only what was
        // cut.
        box.setInformativeText(
            Qt::mightBeRichText(informative) ? Qt::convertFromPlainText(informative) : informative);
    }
    // What was cut can still be read, and copied, in full.
    if (text != content.text || informative != content.informativeText) {
        box.setDetailedText(content.informativeText.isEmpty()
                                ? content.text
                                : content.text + QStringLiteral("\n\n") + content.informativeText);
    }
    // Keyed by the button itself, since a button with its own caption has no standard id to tell
    // it by.
    std::map<QAbstractButton*, ModalResult> results;
    for (const MessageButton& button : content.buttons) {
        QAbstractButton* added = AddButton(box, button);
        results[added] = button.result;
        // The cast holds because both addButton overloads used in AddButton return a QPushButton.
        // When no button gives defaultResult, the choice of a default is left to Qt.
        if (button.result == content.defaultResult)
            box.setDefaultButton(static_cast<QPushButton*>(added));
        if (button.result == content.escapeResult)
            box.setEscapeButton(added);
    }
    box.exec();
    // A box without buttons gets an OK button from Qt, which is not in results; it then answers
    // escapeResult, or mrOK when that is mrNone.
    const auto clicked = results.find(box.clickedButton());
    return clicked != results.end() ? clicked->second : UnansweredResult(content);
}

}  // namespace

ModalResult MessageBox(QWidget* parent, const MessageBoxContent& content) {
    if (TheScript().enabled)
        return ScriptedAnswer(content);
    return ShownAnswer(parent, content);
}

MessageBoxContent ConfirmationQuestion(const QString& text) {
    MessageBoxContent question;
    question.caption = QStringLiteral("Подтверждение");
    question.text = text;
    question.icon = MsgIcon::kConfirmation;
    question.buttons = {{mrYes, QString()}, {mrNo, QString()}};
    question.defaultResult = mrNo;
    question.escapeResult = mrNo;
    return question;
}

ModalResult MessageBox(QWidget* parent, const QString& caption, const QString& text, MsgIcon icon,
                       MsgButtons buttons) {
    return MessageBox(parent, ContentOf(caption, text, icon, buttons));
}

namespace MessageBoxScript {
void Enable() {
    TheScript().enabled = true;
}
// Queued answers, actions and the record stay, and serve again after the next Enable.
void Disable() {
    TheScript().enabled = false;
}
void QueueAnswer(ModalResult answer) {
    TheScript().answers.push_back(answer);
}
void OnNextBox(std::function<void()> action) {
    TheScript().nextBoxActions.push_back(std::move(action));
}
// The live list, not a copy: a later box appends to it and may move its elements, so a reference
// to one element must not be kept across the next box.
std::vector<Shown>& ShownBoxes() {
    return TheScript().shown;
}
// Leaves enabled as it is, so scripting goes on with empty queues.
void Reset() {
    TheScript().answers.clear();
    TheScript().nextBoxActions.clear();
    TheScript().shown.clear();
}
}  // namespace MessageBoxScript

}  // namespace kt
