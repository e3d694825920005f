#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "store/archive_writer.h"
#include "store/file_identity.h"

namespace kelvane {

// The backup archive of the database file, made while the user works: the file a save
// replaces is, in a normal run, the very file read at start, so its archive can be ready
// before the save needs it. The work runs on a thread of its own at the lowest priority
// (nice 19), with the real file operations (store/file_ops.h: a substitute installed by a
// test on another thread does not reach it), and shares nothing with the thread that
// started it until Take() has waited for it.
class BackgroundArchive {
public:
    // Starts archiving the file at dbPath into a temporary file in dbDir (see PreparedArchive);
    // expected is the file as it was read, which the archived bytes must be.
    BackgroundArchive(std::string dbPath, std::string dbDir, std::string dbName,
                      const FileIdentity& expected);
    // Stops the work if it still runs, waits for it, and removes what it made.
    ~BackgroundArchive();
    BackgroundArchive(const BackgroundArchive&) = delete;
    BackgroundArchive& operator=(const BackgroundArchive&) = delete;

    // Waits for the work to end and hands over the verified archive of the expected file;
    // nullptr when it could not be made or the file was another one by then.
    // Only the first call hands anything over.
    std::unique_ptr<PreparedArchive> Take();

    // Waits for the work to end, handing nothing over.
    void Wait();

    // The work has ended: Take() will not wait.
    bool Ready() const { return phase_.load(std::memory_order_acquire) == kDone; }
    // Waits until the work has opened the file it archives (or has ended): from then on the
    // archive is of that file, and a save may replace the file before taking it.
    void WaitUntilOpened() const;

    // Stops the work, waits for it and removes what it made: the archive will not be used.
    void Discard();

    // The file the archive is to be of.
    const FileIdentity& expected() const { return expected_; }

private:
    void Run(std::stop_token stop);

    const std::string dbPath_;
    const std::string dbDir_;
    const std::string dbName_;
    const FileIdentity expected_;
    // Written by the work alone until it has ended.
    std::unique_ptr<PreparedArchive> archive_;
    static constexpr int kStarted = 0, kOpened = 1, kDone = 2;
    std::atomic<int> phase_{kStarted};
    std::jthread worker_;  // last: it starts once everything it uses is there
};

}  // namespace kelvane
