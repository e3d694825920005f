#pragma once

#include <cerrno>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "store/file_ops.h"

// File operations that make one step of every save of one file fail: creating its temporary
// file, setting its mode, writing, flushing, closing or renaming it over the file. Every other
// file (a copy, the settings) is written for real. Install with kelvane::ScopedFileOps.
class FailingSave : public kelvane::FileOps {
public:
    enum class Step { kOpen, kFchmod, kWrite, kFsync, kClose, kRename };
    static constexpr Step kSteps[] = {Step::kOpen,  Step::kFchmod, Step::kWrite,
                                      Step::kFsync, Step::kClose,  Step::kRename};
    static const char* NameOf(Step step);
    static std::optional<Step> Named(std::string_view name);

    FailingSave(std::string fileName, Step step, int error = ENOSPC);

    void Stop() { stopped_ = true; }  // every call is the real one from now on
    // Instead of failing, the step runs hook and then goes on for real: a slow medium.
    void HoldInstead(std::function<void()> hook) { hold_ = std::move(hook); }
    int Failures() const { return failures_; }

    int Openat(int dirFd, const char* name, int flags, mode_t mode) override;
    ssize_t Write(int fd, const void* data, std::size_t size) override;
    int Fsync(int fd) override;
    int Fchmod(int fd, mode_t mode) override;
    int Close(int fd) override;
    int Renameat(int fromDirFd, const char* from, int toDirFd, const char* to) override;
    int RenameatExchange(int fromDirFd, const char* from, int toDirFd, const char* to) override;

private:
    bool IsTemporary(std::string_view path) const;
    bool Fails(Step step, int fd);  // sets errno when it does

    std::string fileName_;
    Step step_;
    int error_;
    bool stopped_ = false;
    std::function<void()> hold_;
    int failures_ = 0;
    std::set<int> temporaries_;
};
