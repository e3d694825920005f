/*
 * Stores messages for a later start in one of two candidate files, tried in a fixed order. Keep
 * stops at the first file that accepts the text, so Read and Remove go through both: earlier runs
 * may have written to either.
 */
#include "mainwindow/kept_notices.h"

#include <QString>
#include <utility>

#include "store/database_copy.h"
#include "store/errors.h"
#include "store/notice_file.h"
#include "store/paths.h"
#include "toolkit/run_state.h"

KeptNotices::KeptNotices(std::string exeDir) : exeDir_(std::move(exeDir)) {}

std::vector<std::string> KeptNotices::Paths() const {
    std::vector<std::string> paths = {kelvane::NoticePath(exeDir_)};
    // Skipped when both directories are the same, or Read would return each notice twice.
    if (const std::string dataDir = kelvane::DataDir(); !dataDir.empty() && dataDir != exeDir_)
        paths.push_back(kelvane::NoticePath(dataDir));
    return paths;
}

void KeptNotices::Keep(const std::string& text) const {
    kt::ReportOnStderr(QString::fromStdString(text));
    std::string failures;
    for (const std::string& path : Paths()) {
        try {
            kelvane::MakeOwnerOnlyDir(kelvane::SplitPath(path).dir);
            kelvane::AppendNotice(path, text);
            return;
        } catch (const kelvane::IoError& error) {
            // An IoError moves on to the next path; the reasons are joined with "; " and reported
            // only if every path fails.
            failures += std::string(failures.empty() ? "" : "; ") + error.what();
        }
    }
    kt::ReportOnStderr(QStringLiteral("сообщение не сохранено для следующего запуска: %1")
                           .arg(QString::fromStdString(failures)));
}

std::vector<std::string> KeptNotices::Read() const {
    std::vector<std::string> notices;
    for (const std::string& path : Paths()) {
        for (std::string& notice : kelvane::ReadNotices(path))
            notices.push_back(std::move(notice));
    }
    return notices;
}

void KeptNotices::Remove() const {
    for (const std::string& path : Paths())
        kelvane::RemoveNotices(path);
}
