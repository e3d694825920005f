#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "store/lock_file.h"
#include "store/lock_folder.h"

// Keeps a database to one window: a kernel lock (store/lock_file.h) on a file named for the
// database's canonical path in the user's own lock folder (store/lock_folder.h). It goes with
// its process, so the lock of a killed run is simply free. A second lock of the same kind,
// held only for the length of a save, keeps two windows on one database (the user opened it
// anyway) from saving at the same moment.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::string& dbPath);
    ~DatabaseLock();

    enum class Outcome {
        kTaken,
        kHeld,         // another run holds it
        kUnavailable,  // no lock can be had (Failure() says why)
    };
    Outcome Take();
    void Release();
    qint64 HolderPid() const;  // of a held lock; 0 when unknown
    const QString& Path() const { return path_; }
    QString Failure() const;

    // Holds the save lock while alive, waiting for another window's save at most timeoutMs,
    // and no longer than kSaveLockWaitAtEndMs once an end of the run is requested (a signal
    // that comes during the wait ends it); after that the save goes on without it. Saves of
    // one window nest.
    class SaveHold {
    public:
        SaveHold(DatabaseLock& lock, int timeoutMs);
        ~SaveHold();
        SaveHold(const SaveHold&) = delete;
        SaveHold& operator=(const SaveHold&) = delete;

    private:
        DatabaseLock& lock_;
    };
    static constexpr int kSaveLockWaitAtEndMs = 2000;

    // The lock file for the database at dbPath (see the class comment).
    static QString PathFor(const std::string& dbPath);

private:
    QString path_;
    std::string folderFailure_;
    kelvane::LockFolder folder_;
    std::optional<kelvane::LockFile> run_;
    std::optional<kelvane::LockFile> save_;
    int saveDepth_ = 0;
};
