/*
 * Builds the Russian texts about a recovery file. The question opens a message box and reduces its
 * result to a bool; the notices only join fixed text with a path or reason and leave showing it to
 * the caller.
 */
#include "mainwindow/recovery_questions.h"

#include <QString>

#include "toolkit/message_box.h"

namespace recovery_questions {

namespace {

std::string LocalTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    // The format gives 16 characters with a four-digit year, plus the terminating null, so 32 is
    // enough.
    char text[32];
    std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
    return text;
}

}  // namespace

bool AskToRestore(QWidget* owner, std::time_t when) {
    kt::MessageBoxContent box;
    box.caption = QStringLiteral("Восстановление");
    box.text = QStringLiteral("Восстановить изменения, не сохранённые при прошлом запуске (%1)?")
                   .arg(QString::fromStdString(LocalTime(when)));
    box.informativeText = QStringLiteral(
        "«Да»: они будут в окне и сохранятся в базу при выходе. «Нет»: они будут сохранены в "
        "отдельный файл рядом с базой, который открывается тем же паролем.");
    box.icon = kt::MsgIcon::kConfirmation;
    box.buttons = {{kt::mrYes, QString()}, {kt::mrNo, QString()}};
    box.defaultResult = kt::mrYes;
    // By the box's own text, No still keeps the changes in a separate file, so Esc does not
    // discard them.
    box.escapeResult = kt::mrNo;
    return kt::MessageBox(owner, box) == kt::mrYes;
}

std::string KeptAsCopyNotice(const std::string& copyPath) {
    return "Изменения прошлого запуска сохранены в файле \"" + copyPath + "\"";
}

std::string NotOpenedNotice(const std::string& recoveryPath) {
    return "Файл восстановления \"" + recoveryPath +
           "\" не открывается этим паролем или повреждён; он оставлен как есть, а изменения "
           "этого запуска в него не записываются";
}

std::string UnreadableNotice(const std::string& reason) {
    return "Файл восстановления оставлен как есть: " + reason;
}

// Names the recovery file, not the copy, because that is where the changes still are.
std::string CopyFailedNotice(const std::string& recoveryPath, const std::string& reason) {
    return "Изменения прошлого запуска остались в файле восстановления \"" + recoveryPath +
           "\": " + reason;
}

// The reason ends the sentence after the colon, unchanged.
std::string NotKeptOnDiskNotice(const std::string& reason) {
    return "Изменения сейчас не сохраняются на диске до выхода: " + reason;
}

}  // namespace recovery_questions
