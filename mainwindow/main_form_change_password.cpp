// "Сменить пароль…" in "База": the current password, the new one twice; the new key is used
// from then on by every file written of the database, and older backups keep the old one.
#include <QAction>

#include "dialogs/change_password_dialog.h"
#include "mainwindow/main_form.h"
#include "mainwindow/recovery_keeper.h"
#include "store/session.h"
#include "toolkit/guard.h"

QAction* TForm1::CreateChangePasswordAction() {
    ChangePasswordAction = new QAction(QStringLiteral("Сменить &пароль…"), this);
    connect(ChangePasswordAction, &QAction::triggered, this,
            [this] { kt::Guarded([this] { ChangePassword(); }); });
    return ChangePasswordAction;
}

void TForm1::ChangePassword() {
    ChangePasswordDialog dialog(this, session.dbKey);
    if (dialog.ShowModal() == kt::mrOK && dialog.NewKey())
        UseDatabaseKey(*dialog.NewKey());
}

// Written at the end of the run even when no card changed: the save's rule that the text read
// writes nothing holds only while the key is the one read with.
void TForm1::UseDatabaseKey(const kelvane::DatabaseKey& key) {
    const bool wasModified = session.modified;
    Recovery().KeyChanging();
    kelvane::ChangeDatabaseKey(session, key);
    if (!wasModified)
        SetModified();
}
