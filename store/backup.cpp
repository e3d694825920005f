#include "store/backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/archive_writer.h"
#include "store/errors.h"
#include "store/file_io.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/paths.h"
#include "store/temp_file.h"

namespace kelvane {
namespace {

constexpr int kSlotCount = 3;
// Another window may take the slot this one saw free; the ring is looked at again.
constexpr int kPlaceAttempts = 5;
constexpr std::size_t kWriterSuffixLength = 6;

std::string SlotName(int n) {
    return "wceb" + std::to_string(n) + ".zip";
}

int Following(int n) {
    return n % kSlotCount + 1;
}

// A slot taken by something that is not a regular file: the ring cannot turn.
class RingBlocked : public IoError {
public:
    using IoError::IoError;
};

struct Slot {
    bool present = false;
    struct stat info {};

    bool regular() const { return present && S_ISREG(info.st_mode); }
    // Only the user's own backups count: another user's file in a slot of a shared folder
    // (dated in the future, say) is no backup of this database.
    bool ours() const { return regular() && info.st_uid == ::geteuid(); }
};

struct Ring {
    Slot slots[kSlotCount + 1];  // 1..3

    int FirstMissing() const {
        for (int n = 1; n <= kSlotCount; ++n) {
            if (!slots[n].present)
                return n;
        }
        return 0;
    }

    // The newest of the user's own slots by modification time; of equal times the later one in
    // 1, 2, 3.
    int Newest() const {
        int newest = 0;
        for (int n = 1; n <= kSlotCount; ++n) {
            if (!slots[n].ours())
                continue;
            if (newest == 0) {
                newest = n;
                continue;
            }
            const timespec& a = slots[n].info.st_mtim;
            const timespec& b = slots[newest].info.st_mtim;
            if (a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec >= b.tv_nsec))
                newest = n;
        }
        return newest;
    }

    // The slot the next backup goes into: the first missing one, or the one after the newest.
    int Next() const {
        const int missing = FirstMissing();
        return missing != 0 ? missing : Following(Newest());
    }
};

// Looks at the names only, without following a link.
Ring LookAtRing(int dirFd, const std::string& dbDir) {
    FileOps& ops = CurrentFileOps();
    Ring ring;
    for (int n = 1; n <= kSlotCount; ++n) {
        Slot& slot = ring.slots[n];
        if (ops.Fstatat(dirFd, SlotName(n).c_str(), &slot.info, AT_SYMLINK_NOFOLLOW) == 0) {
            slot.present = true;
        } else if (errno != ENOENT) {
            ThrowIoErrno("Не удалось проверить файл", BackupSlotPath(dbDir, n), errno);
        }
    }
    return ring;
}

std::optional<std::string> ProblemOf(const Ring& ring, const std::string& dbDir) {
    for (int n = 1; n <= kSlotCount; ++n) {
        const Slot& slot = ring.slots[n];
        if (slot.present && !slot.regular()) {
            return "Резервные копии не делаются, пока \"" + BackupSlotPath(dbDir, n) + "\" — " +
                   FileKindName(slot.info.st_mode) +
                   ", а не обычный файл: кольцо копий не может сменяться";
        }
        if (slot.present && !slot.ours()) {
            return "Резервные копии не делаются, пока \"" + BackupSlotPath(dbDir, n) +
                   "\" принадлежит другому пользователю: кольцо копий не может сменяться";
        }
    }
    return std::nullopt;
}

void RequireRingCanTurn(const Ring& ring, const std::string& dbDir) {
    if (const std::optional<std::string> problem = ProblemOf(ring, dbDir))
        throw RingBlocked(*problem);
}

// Deletes slot n when it is a regular file; a slot that stays is no error.
void DeleteSlotIfFile(int dirFd, int n) {
    FileOps& ops = CurrentFileOps();
    struct stat info {};
    const std::string name = SlotName(n);
    if (ops.Fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
        ops.Unlinkat(dirFd, name.c_str(), 0);
}

// Three slots present: the one after the newest goes, so that the ring has its gap again.
int Heal(const Ring& ring, int dirFd, const std::string& dbDir, const BackupNote& note) {
    const int newest = ring.Newest();
    const int freed = Following(newest);
    if (CurrentFileOps().Unlinkat(dirFd, SlotName(freed).c_str(), 0) != 0 && errno != ENOENT)
        ThrowIoErrno("Не удалось удалить старую резервную копию", BackupSlotPath(dbDir, freed),
                     errno);
    if (note) {
        note(
            "Все три резервные копии были на месте (сохранение прервали между записью копии и "
            "удалением следующей, или копию положили вручную): удалена \"" +
            BackupSlotPath(dbDir, freed) + "\", следующая за самой новой \"" +
            BackupSlotPath(dbDir, newest) + "\", и кольцо копий сменяется дальше");
    }
    return freed;
}

bool IsWriterSuffixChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "wceb<n>.zip.XXXXXX": the ZIP writer's temporary file for slot n.
bool IsWriterFileName(std::string_view name) {
    for (int n = 1; n <= kSlotCount; ++n) {
        const std::string prefix = SlotName(n) + ".";
        if (name.size() == prefix.size() + kWriterSuffixLength && name.starts_with(prefix)) {
            const std::string_view suffix = name.substr(prefix.size());
            return std::all_of(suffix.begin(), suffix.end(), IsWriterSuffixChar);
        }
    }
    return false;
}

void RemoveStaleWriterFiles(int dirFd) {
    const std::time_t staleBefore = std::time(nullptr) - kStaleWriterFileMinutes * 60;
    RemoveLeftovers(dirFd, IsWriterFileName,
                    [&](const struct stat& info) { return info.st_mtim.tv_sec < staleBefore; });
}

}  // namespace

std::string BackupSlotPath(const std::string& dbDir, int n) {
    return dbDir + SlotName(n);
}

std::optional<std::string> BackupRingProblem(const std::string& dbDir) {
    try {
        const FileInDirectory dir =
            OpenParentDirectory(BackupSlotPath(dbDir, 1), FileAccess::kRead);
        return ProblemOf(LookAtRing(dir.dir.get(), dbDir), dbDir);
    } catch (const IoError&) {
        return std::nullopt;  // no folder to look into: the save will say what is wrong
    }
}

std::string PlaceArchive(PreparedArchive& archive, const std::string& dbDir, const BackupNote& note,
                         bool freeFollowing) {
    const int dirFd = archive.directory().dir.get();
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        const Ring ring = LookAtRing(dirFd, dbDir);
        RequireRingCanTurn(ring, dbDir);
        int slot = ring.FirstMissing();
        if (slot == 0)
            slot = Heal(ring, dirFd, dbDir, note);
        if (!archive.MoveToFreeName(SlotName(slot)))
            continue;
        // At once: until the next slot is gone the ring has no gap, and a kill here leaves
        // three slots for the next backup to heal. One flush then covers both.
        if (freeFollowing)
            DeleteSlotIfFile(dirFd, Following(slot));
        FlushDirectory(dirFd);
        return BackupSlotPath(dbDir, slot);
    }
    throw IoError("свободное место в кольце резервных копий всё время занимает кто-то другой");
}

std::string MakeBackup(const std::string& dbPath, const std::string& dbDir,
                       const std::string& dbName, const BackupNote& note, bool freeFollowing) {
    std::string slot = BackupSlotPath(dbDir, 1);
    try {
        {
            const FileInDirectory dir = OpenParentDirectory(slot, FileAccess::kWrite);
            const Ring ring = LookAtRing(dir.dir.get(), dbDir);
            RequireRingCanTurn(ring, dbDir);
            slot = BackupSlotPath(dbDir, ring.Next());
        }
        const std::unique_ptr<PreparedArchive> archive =
            PreparedArchive::Make(dbPath, dbDir, dbName);
        return PlaceArchive(*archive, dbDir, note, freeFollowing);
    } catch (const RingBlocked&) {
        throw;
    } catch (const IoError& error) {
        throw IoError("Не удалось создать резервную копию \"" + slot + "\": " + error.what());
    }
}

void FreeSlotAfter(const std::string& dbDir, const std::string& slotPath) {
    for (int n = 1; n <= kSlotCount; ++n) {
        if (BackupSlotPath(dbDir, n) != slotPath)
            continue;
        try {
            const FileInDirectory dir = OpenParentDirectory(slotPath, FileAccess::kWrite);
            DeleteSlotIfFile(dir.dir.get(), Following(n));
            FlushDirectory(dir.dir.get());
        } catch (const IoError&) {
            // The next backup heals a ring without a gap.
        }
        return;
    }
}

void RemoveLeftoverArchives(const std::string& dbDir, const std::string& dbName) {
    try {
        const FileInDirectory stem =
            OpenParentDirectory(dbDir + ArchiveStemName(dbName), FileAccess::kWrite);
        RemoveOrphanedTemps(stem);
        RemoveStaleWriterFiles(stem.dir.get());
    } catch (const IoError&) {
    }
}

std::string BackupSlotNameProblem(const std::string& dbPath) {
    const std::string name = SplitFileSystemPath(dbPath).name;
    for (int n = 1; n <= kSlotCount; ++n) {
        if (name == SlotName(n))
            return "файл базы \"" + dbPath + "\" назван как резервная копия (" + SlotName(1) + "…" +
                   SlotName(kSlotCount) +
                   "), и кольцо резервных копий заменило бы его; выберите другое имя";
    }
    return {};
}

std::string BackupNotMadeMessage(const std::string& dbPath, const std::string& reason) {
    return "Предыдущая версия базы \"" + dbPath + "\" не сохранена в резервной копии: " + reason +
           ". База всё равно сохранена.";
}

}  // namespace kelvane
