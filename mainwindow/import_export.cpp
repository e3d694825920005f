/*
 * Adds the import and export items to the database menu and carries out their clicks. Both
 * handlers commit pending edits first and then ask for a file. An import changes
 * form.session.karts, marks the session modified and rebuilds the tree, while an export only reads
 * the cards and needs a confirmation before writing. The file formats themselves are dealt with by
 * the kelvane functions called here.
 */
#include "mainwindow/import_export.h"

#include <QAction>
#include <QMenu>
#include <QProgressDialog>
#include <QString>
#include <string>

#include "mainwindow/interchange/interchange_files.h"
#include "mainwindow/main_form.h"
#include "store/paths.h"
#include "toolkit/guard.h"
#include "toolkit/message_box.h"
#include "toolkit/open_dialog.h"
#include "toolkit/status_bar.h"

namespace {

using kelvane::ExportFormat;

QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

// Calls SetModified only on the change from unmodified to modified.
void MarkModified(TForm1& form) {
    if (!form.session.modified) {
        form.SetModified();
    }
}

// The progress of an import, shown once it has taken half a second; window-modal, so the
// window takes no input while the file is read.
class ImportProgressBox {
public:
    explicit ImportProgressBox(QWidget* parent)
        : dialog_(QStringLiteral("Импорт…"), QString(), 0, kSteps, parent) {
        dialog_.setWindowTitle(QStringLiteral("Kelvane"));
        // Without a cancel button the user has no button to break off an import halfway.
        dialog_.setCancelButton(nullptr);
        dialog_.setMinimumDuration(kShowAfterMs);
        dialog_.setWindowModality(Qt::WindowModal);
    }

    // The returned function captures this, so it must not be called after the box is destroyed.
    kelvane::ImportProgress Progress() {
        return [this](std::uint64_t done, std::uint64_t total) {
            // Scales bytes to 0..1000 in 64-bit arithmetic before narrowing: 512 of 2048 gives
            // 250. A total of 0 would divide by zero, so it shows 0. The dialog is modal, so
            // setValue also processes pending events.
            dialog_.setValue(total == 0 ? 0 : static_cast<int>(done * kSteps / total));
        };
    }

private:
    static constexpr int kSteps = 1000;
    static constexpr int kShowAfterMs = 500;
    QProgressDialog dialog_;
};

void ImportClick(TForm1& form) {
    form.CommitPendingEdits();
    kt::OpenDialog dialog;
    dialog.title = QStringLiteral("Импорт паролей из KeePass, KeePassXC, Bitwarden или браузера");
    dialog.filters = {QStringLiteral("XML и CSV (*.xml *.csv)"), QStringLiteral("Все файлы (*)")};
    dialog.initialDir = Utf8(form.session.dbDir);
    if (!dialog.Execute(&form)) {
        return;
    }
    const std::string& path = dialog.FileName();
    std::size_t sections = 0;
    {
        // The block destroys the progress dialog before the tree is rebuilt. If ImportFile throws,
        // the steps below are skipped, so the session is not marked modified.
        ImportProgressBox progress(&form);
        sections = kelvane::ImportFile(form.session.karts, path, progress.Progress());
    }
    MarkModified(form);
    form.BuildTree();
    form.StatusBar1->ShowMessage(QStringLiteral("Импортировано разделов: %1, они в разделе \"%2\"")
                                     .arg(sections)
                                     .arg(Utf8(kelvane::ImportSectionName(path))),
                                 0);
}

// The format's filter in the export dialog, in this order.
const ExportFormat kExportFilterFormats[] = {ExportFormat::kKeePassXml,
                                             ExportFormat::kKeePassXcCsv};

// The name as chosen, with the format's extension when it has none of its own.
std::string WithExtension(const std::string& path, ExportFormat format) {
    // Any dot in the file name counts as an extension, one in a folder name does not: "list" with
    // the CSV filter becomes "list.csv", while "my.list" stays and is written in the format of the
    // filter.
    if (kelvane::SplitPath(path).name.find('.') != std::string::npos) {
        return path;
    }
    return path + (format == ExportFormat::kKeePassXml ? ".xml" : ".csv");
}

bool ConfirmExportInTheClear(TForm1& form, const std::string& path) {
    kt::MessageBoxContent question;
    question.caption = QStringLiteral("Экспорт открытым текстом");
    question.text = QStringLiteral(
                        "В файл \"%1\" будут записаны все пароли и скрытые поля открытым текстом, "
                        "без шифрования. Прочесть их сможет любой, кому попадёт этот файл. "
                        "Записать?")
                        .arg(Utf8(path));
    question.informativeText =
        QStringLiteral("Удалите файл, как только перенесёте его содержимое.");
    question.icon = kt::MsgIcon::kWarning;
    question.buttons = {{kt::mrYes, QStringLiteral("&Да")}, {kt::mrNo, QStringLiteral("&Нет")}};
    // No is both the default and the answer to Esc, so Enter pressed without reading does not
    // write the file.
    question.defaultResult = kt::mrNo;
    question.escapeResult = kt::mrNo;
    return kt::MessageBox(&form, question) == kt::mrYes;
}

void ExportClick(TForm1& form) {
    form.CommitPendingEdits();
    kt::SaveDialog dialog;
    dialog.title = QStringLiteral("Экспорт паролей для KeePassXC или KeePass");
    dialog.filters = {QStringLiteral("KeePass 2 XML (*.xml)"),
                      QStringLiteral("KeePassXC CSV (*.csv)")};
    dialog.initialDir = Utf8(form.session.dbDir);
    if (!dialog.Execute(&form)) {
        return;
    }
    const int filter = dialog.FilterIndex();
    // The index is checked before it reaches the array: 1 gives CSV, while -1 or 2 falls back to
    // 0, KeePass XML. The array must keep the order of dialog.filters and the bound its length.
    const ExportFormat chosen = kExportFilterFormats[filter >= 0 && filter < 2 ? filter : 0];
    const std::string path = WithExtension(dialog.FileName(), chosen);
    if (!ConfirmExportInTheClear(form, path)) {
        return;
    }
    // An extension the user typed outweighs the filter: "list.csv" chosen under the XML filter is
    // written as CSV.
    kelvane::ExportFile(form.session.karts, path, kelvane::ExportFormatOf(path, chosen));
    form.StatusBar1->ShowMessage(
        QStringLiteral("Выгружено открытым текстом в \"%1\"; удалите файл после переноса")
            .arg(Utf8(path)),
        0);
}

}  // namespace

void AddImportExportItems(TForm1& form) {
    form.databaseMenu->addSeparator();
    QAction* importItem = form.databaseMenu->addAction(QStringLiteral("&Импорт…"));
    QAction* exportItem = form.databaseMenu->addAction(QStringLiteral("&Экспорт…"));
    // With the form as context object, Qt drops the connection when the form is destroyed, so the
    // captured reference is not used after that.
    QObject::connect(importItem, &QAction::triggered, &form,
                     [&form] { kt::Guarded([&form] { ImportClick(form); }); });
    QObject::connect(exportItem, &QAction::triggered, &form,
                     [&form] { kt::Guarded([&form] { ExportClick(form); }); });
}
