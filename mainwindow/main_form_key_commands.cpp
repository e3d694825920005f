// Commands of keys a keyboard user looks for (main_form_keyboard.cpp binds them): Ctrl+E for
// the pencil, Space or F4 for the attributes of the current entry, Ctrl+Tab from the tree,
// Ctrl+G outside a value editor, and a word in the status bar when typing in view mode.
#include <QLineEdit>
#include <QString>
#include <QTabWidget>
#include <QToolBar>

#include "mainwindow/main_form.h"
#include "toolkit/status_bar.h"
#include "toolkit/tool_button.h"

namespace {

const QString kViewModeHint = QStringLiteral("Просмотр: чтобы править, нажмите карандаш (Ctrl+E)");

}  // namespace

void TForm1::SwitchPencil() {
    if (!ToolBar2->isEnabled())
        return;  // no section shown yet
    ToolButton5->setChecked(!ToolButton5->isChecked());
    ToolButton5Click();
}

// In view mode, as a tap on the attribute cell of the current entry.
void TForm1::EditAttributesOfCurrentEntry() {
    if (ToolButton5->isChecked() || StringGrid1->Row() < 1)
        return;
    StringGrid1->SetCurrentCell(2, StringGrid1->Row());
    StringGrid1Click();
}

void TForm1::SwitchPage(bool forward) {
    const int count = PageControl1->count();
    PageControl1->setCurrentIndex((PageControl1->currentIndex() + (forward ? 1 : count - 1)) %
                                  count);
}

// Without an open value editor: in edit mode one is opened on the current value and takes
// the password; otherwise the status bar says how.
void TForm1::GeneratePasswordByKey() {
    const int row = StringGrid1->Row();
    if (!ToolButton5->isChecked() || row < 1 || !ShownEntry(row)) {
        StatusBar1->ShowMessage(
            QStringLiteral("Сгенерировать пароль: включите правку (Ctrl+E) и выберите значение"));
        return;
    }
    StringGrid1->SetCurrentCell(1, row);
    StringGrid1->setFocus(Qt::OtherFocusReason);
    StringGrid1->edit(StringGrid1->currentIndex());
    GeneratePassword();
}

void TForm1::TellViewMode() {
    StatusBar1->ShowMessage(kViewModeHint);
}
