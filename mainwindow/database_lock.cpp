#include "mainwindow/database_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "toolkit/guard.h"

namespace {

// The path that two windows reach whatever links or ".." they name it by: the file's, when
// it exists, else its folder's followed by its name.
QString CanonicalPath(const QString& dbPath) {
    const QFileInfo file(dbPath);
    if (const QString canonical = file.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    const QString dir = QFileInfo(file.absolutePath()).canonicalFilePath();
    return dir.isEmpty() ? file.absoluteFilePath() : dir + QLatin1Char('/') + file.fileName();
}

}  // namespace

QString DatabaseLock::PathFor(const std::string& dbPath) {
    const QString canonical = CanonicalPath(QString::fromStdString(dbPath));
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtimeDir.isEmpty() && QFileInfo(runtimeDir).isDir()) {
        // A digest names the path: no character of it reaches the file name.
        const QByteArray digest =
            QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha256).toHex();
        return runtimeDir + QStringLiteral("/kelvane-") + QString::fromLatin1(digest.left(32)) +
               QStringLiteral(".lock");
    }
    const QFileInfo file(canonical);
    return file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".lock");
}

// Both locks go only with their process: a lock held for a whole run is never stale by age.
DatabaseLock::DatabaseLock(const std::string& dbPath)
    : path_(PathFor(dbPath)), run_(path_), save_(path_ + QStringLiteral(".save")) {
    run_.setStaleLockTime(0);
    save_.setStaleLockTime(0);
}

DatabaseLock::~DatabaseLock() {
    Release();
}

DatabaseLock::Outcome DatabaseLock::Take() {
    if (taken_)
        return Outcome::kTaken;
    taken_ = run_.tryLock(0);
    if (taken_)
        return Outcome::kTaken;
    return run_.error() == QLockFile::LockFailedError ? Outcome::kHeld : Outcome::kUnavailable;
}

void DatabaseLock::Release() {
    if (taken_)
        run_.unlock();
    taken_ = false;
}

qint64 DatabaseLock::HolderPid() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return run_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

DatabaseLock::SaveHold::SaveHold(DatabaseLock& lock, int timeoutMs) : lock_(lock) {
    if (lock_.saveDepth_++ > 0)
        return;
    lock_.saveTaken_ = lock_.save_.tryLock(timeoutMs);
    if (!lock_.saveTaken_ && lock_.save_.error() == QLockFile::LockFailedError) {
        kt::ReportOnStderr(QStringLiteral("другое окно всё ещё сохраняет базу; сохраняю, не "
                                          "дождавшись его (блокировка \"%1\")")
                               .arg(lock_.save_.fileName()));
    }
}

DatabaseLock::SaveHold::~SaveHold() {
    if (--lock_.saveDepth_ > 0)
        return;
    if (lock_.saveTaken_)
        lock_.save_.unlock();
    lock_.saveTaken_ = false;
}
