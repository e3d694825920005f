// "Шифрование…" in "База": the database's format, converted to the other one at the user's
// choice; the file is written in the new format at the end of the run.
#include <QAction>

#include "dialogs/encryption_dialog.h"
#include "mainwindow/main_form.h"
#include "toolkit/guard.h"

QAction* TForm1::CreateEncryptionAction() {
    EncryptionAction = new QAction(QStringLiteral("&Шифрование…"), this);
    connect(EncryptionAction, &QAction::triggered, this,
            [this] { kt::Guarded([this] { ChooseEncryption(); }); });
    return EncryptionAction;
}

void TForm1::ChooseEncryption() {
    EncryptionDialog dialog(this, session.dbKey);
    if (dialog.ShowModal() == kt::mrOK && dialog.NewKey())
        UseDatabaseKey(*dialog.NewKey());
}
