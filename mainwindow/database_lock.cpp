/*
 * Holds two lock files per database, one for the whole run and one for a single save. The
 * constructor works out their names, Take tries the run lock, and a SaveHold object keeps the
 * other for its lifetime. If the lock folder cannot be opened, both optionals stay empty and the
 * methods test for that. SaveHold objects share saveDepth_ through a reference, so the
 * DatabaseLock must outlive them.
 */
#include "mainwindow/database_lock.h"

#include <chrono>

#include "store/errors.h"
#include "toolkit/application.h"
#include "toolkit/run_state.h"

QString DatabaseLock::PathFor(const std::string& dbPath) {
    return QString::fromStdString(kelvane::OpenLockFolder().path + kelvane::LockNameFor(dbPath));
}

DatabaseLock::DatabaseLock(const std::string& dbPath) {
    const std::string name = kelvane::LockNameFor(dbPath);
    try {
        folder_ = kelvane::OpenLockFolder();
    } catch (const kelvane::IoError& error) {
        // The failure is kept for Failure() instead of thrown, and path_ is left with the bare
        // file name.
        folderFailure_ = error.what();
        path_ = QString::fromStdString(name);
        return;
    }
    const std::string path = folder_.path + name;
    path_ = QString::fromStdString(path);
    run_.emplace(folder_.dir, name, path);
    save_.emplace(folder_.dir, name + ".save", path + ".save");
}

DatabaseLock::~DatabaseLock() {
    Release();
}

DatabaseLock::Outcome DatabaseLock::Take() {
    if (!run_)
        return Outcome::kUnavailable;
    switch (run_->TryTake()) {
        case kelvane::LockFile::Outcome::kTaken:
            return Outcome::kTaken;
        case kelvane::LockFile::Outcome::kHeld:
            return Outcome::kHeld;
        case kelvane::LockFile::Outcome::kUnavailable:
            break;
    }
    return Outcome::kUnavailable;
}

void DatabaseLock::Release() {
    if (run_)
        run_->Release();
}

qint64 DatabaseLock::HolderPid() const {
    return run_ ? run_->HolderPid() : 0;
}

QString DatabaseLock::Failure() const {
    return QString::fromStdString(run_ ? run_->Failure() : folderFailure_);
}

DatabaseLock::SaveHold::SaveHold(DatabaseLock& lock, int timeoutMs) : lock_(lock) {
    // Counted before any return, because the destructor counts down in every case. Nested holds go
    // 0 to 1 (takes the lock), 1 to 2 (returns), then 2 to 1 (keeps it), 1 to 0 (releases).
    if (lock_.saveDepth_++ > 0 || !lock_.save_)
        return;
    const bool atEnd = kt::Unattended() || kt::EndSignalled();
    const auto timeout =
        std::chrono::milliseconds(atEnd ? std::min(timeoutMs, kSaveLockWaitAtEndMs) : timeoutMs);
    // With atEnd set, 10000 ms becomes 2000 and 500 stays 500. The callback then answers false,
    // since a signal that came earlier would otherwise cut even this short wait.
    const kelvane::LockFile::Outcome outcome =
        lock_.save_->Take(timeout, [atEnd] { return !atEnd && kt::EndSignalled(); });
    if (outcome == kelvane::LockFile::Outcome::kHeld) {
        kt::ReportOnStderr(QStringLiteral("другое окно всё ещё сохраняет базу; сохраняю, не "
                                          "дождавшись его (блокировка \"%1\")")
                               .arg(QString::fromStdString(lock_.save_->ShownPath())));
    } else if (outcome == kelvane::LockFile::Outcome::kUnavailable) {
        kt::ReportOnStderr(QStringLiteral("сохраняю без блокировки \"%1\": %2")
                               .arg(QString::fromStdString(lock_.save_->ShownPath()),
                                    QString::fromStdString(lock_.save_->Failure())));
    }
}

DatabaseLock::SaveHold::~SaveHold() {
    if (--lock_.saveDepth_ > 0 || !lock_.save_)
        return;
    lock_.save_->Release();
}
