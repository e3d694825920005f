#pragma once

#include <QLockFile>
#include <QString>
#include <memory>
#include <string>

// Keeps a database to one window: a lock file named for the database's canonical path, in
// $XDG_RUNTIME_DIR, or beside the database as a hidden file when there is none. A lock whose
// process is gone is stale and taken over. A second lock of the same kind, held only for the
// length of a save, keeps two windows on one database (the user opened it anyway) from
// saving at the same moment.
class DatabaseLock {
public:
    explicit DatabaseLock(const std::string& dbPath);
    ~DatabaseLock();

    enum class Outcome {
        kTaken,
        kHeld,         // a live process holds it
        kUnavailable,  // the lock file cannot be made (no room, no such folder)
    };
    Outcome Take();
    void Release();
    qint64 HolderPid() const;  // of a held lock; 0 when unknown
    const QString& Path() const { return path_; }

    // Holds the save lock while alive, waiting for another window's save at most timeoutMs;
    // after that the save goes on without it. Saves of one window nest.
    class SaveHold {
    public:
        SaveHold(DatabaseLock& lock, int timeoutMs);
        ~SaveHold();
        SaveHold(const SaveHold&) = delete;
        SaveHold& operator=(const SaveHold&) = delete;

    private:
        DatabaseLock& lock_;
    };

    // The lock file for the database at dbPath (see the class comment).
    static QString PathFor(const std::string& dbPath);

private:
    QString path_;
    QLockFile run_;
    QLockFile save_;
    bool taken_ = false;
    int saveDepth_ = 0;
    bool saveTaken_ = false;
};
