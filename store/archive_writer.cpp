/*
 * Packs a database file into a one-member ZIP and proves the result before handing it over. Make
 * drives the steps: libzip pulls the database through FileFeed, which counts and hashes the bytes
 * on their way into an archive held in memory; CopyInto then puts that archive into the temporary
 * file, and ReadBack unpacks it again through ArchiveFile. The hash taken while packing is what
 * the unpacked bytes are compared with, so both passes must cover the same byte range. Failures at
 * every step surface as IoError, and unwinding releases the libzip objects and the temporary file.
 */
#include "store/archive_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "store/database_file.h"
#include "store/errors.h"
#include "store/file_ops.h"
#include "store/io_failure.h"
#include "store/sha256.h"

namespace kelvane {
namespace {

// Deflate levels end at 9, which spends the most time for the smallest archive.
constexpr int kDeflateLevel = 9;
// A restored member comes back readable by its owner only.
constexpr zip_uint32_t kMemberMode = 0100600;
// CopyInto and ReadBack look at the stop token between chunks, so 1,048,576 bytes is also the most
// they handle before noticing a stop.
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// Shared by ThrowCancelled and ArchiveInMemory, so a stop reads the same whether it lands during
// packing, copying or reading back.
constexpr const char* kCancelled = "архивация прервана";

[[noreturn]] void ThrowCancelled() {
    throw IoError(kCancelled);
}

// The text is copied into the exception here, before unwinding finalises the caller's ZipError and
// frees its message.
[[noreturn]] void ThrowZip(const std::string& what, zip_error_t* error) {
    throw IoError(what + ": " + zip_error_strerror(error));
}

// A zip_error_t of our own, released when it goes (its message may be allocated).
struct ZipError {
    ZipError() { zip_error_init(&error); }
    ~ZipError() { zip_error_fini(&error); }
    // A copy would release the same allocated message twice.
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;

    zip_error_t error;
};

constexpr const char* kDigestFailed = "Не удалось вычислить SHA-256 архива";

// An empty digest means the hash itself failed. Throwing here keeps that case from being compared
// or stored as if it were a result.
Sha256Digest Checked(const std::optional<Sha256Digest>& digest) {
    if (!digest)
        throw IoError(kDigestFailed);
    return *digest;
}

// libzip sources are reference counted: this drops one reference, and the source lives on while an
// archive still holds another.
struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;

// An archive not closed on purpose (zip_close) is discarded: nothing of it is written.
struct ArchiveDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

struct MemberClose {
    void operator()(zip_file_t* member) const { zip_fclose(member); }
};
using MemberPtr = std::unique_ptr<zip_file_t, MemberClose>;

// A source opened for reading, closed again when it goes.
class OpenedSource {
public:
    // When opening fails the constructor throws, so the destructor does not run and a source that
    // was not opened is not closed.
    explicit OpenedSource(zip_source_t* source) : source_(source) {
        if (zip_source_open(source_) != 0)
            ThrowZip("ошибка ZIP", zip_source_error(source_));
    }
    ~OpenedSource() { zip_source_close(source_); }
    OpenedSource(const OpenedSource&) = delete;
    OpenedSource& operator=(const OpenedSource&) = delete;

    zip_source_t* get() const { return source_; }

private:
    zip_source_t* source_;
};

// The ZIP writer's view of the database file: its bytes read from an open descriptor, up to
// the size the file had when it was opened, digested as they go by. A stop request makes the
// next read fail, which ends the writer's work.
class FileFeed {
public:
    // The descriptor is borrowed and stays open afterwards; info is a copy, so the size that
    // bounds the reading stays fixed even if the file grows.
    FileFeed(int fd, const struct stat& info, std::stop_token stop)
        : fd_(fd), info_(info), stop_(std::move(stop)) {
        zip_error_init(&error_);
    }
    ~FileFeed() { zip_error_fini(&error_); }
    FileFeed(const FileFeed&) = delete;
    FileFeed& operator=(const FileFeed&) = delete;

    // libzip calls a plain function with the pointer registered beside it. The feed must therefore
    // stay at the same address until the archive is closed or discarded.
    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<FileFeed*>(state)->Command(data, length, command);
    }

    // Covers the latest reading, not the sum of them, because Open sets the count back to 0.
    std::uint64_t bytesRead() const { return done_; }
    // Finishes the running hash, so it belongs after zip_close, when the writer has done its last
    // reading.
    Sha256Digest digest() { return Checked(digest_.Final()); }
    // Tells a stop from a real read error: both reach ArchiveInMemory as a failed zip_close.
    bool cancelled() const { return cancelled_; }

private:
    // A negative result tells libzip that the command failed; it then asks for the details with
    // ZIP_SOURCE_ERROR, so error_ has to be set before returning -1.
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                return Open();
            case ZIP_SOURCE_READ:
                return Read(data, length);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                // The macro checks that the buffer can hold a zip_stat_t; if not, it sets error_
                // and gives null.
                zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (stat == nullptr)
                    return -1;
                zip_stat_init(stat);
                stat->size = static_cast<zip_uint64_t>(info_.st_size);
                stat->mtime = info_.st_mtim.tv_sec;
                // libzip trusts just the fields flagged here. The time becomes the member's date
                // in the archive.
                stat->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SUPPORTS:
                return ZIP_SOURCE_SUPPORTS_READABLE;
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    // The writer may read the file more than once; each reading starts at its beginning.
    zip_int64_t Open() {
        if (CurrentFileOps().Lseek(fd_, 0, SEEK_SET) != 0) {
            zip_error_set(&error_, ZIP_ER_SEEK, errno);
            return -1;
        }
        // Count and hash restart together. With a stale count, a second reading would find nothing
        // left and give an empty member; with a stale hash, the digest would cover the content
        // twice.
        done_ = 0;
        if (!digest_.Start()) {
            zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        return 0;
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        if (stop_.stop_requested()) {
            cancelled_ = true;
            zip_error_set(&error_, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        // Bytes added after opening are left out. For a 10,000-byte file with 8,192 done, a
        // request for 8,192 gives left and want 1,808; the next call wants 0 and returns 0, which
        // is the end of the file.
        const std::uint64_t left = static_cast<std::uint64_t>(info_.st_size) - done_;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(length, left));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n =
                CurrentFileOps().Read(fd_, static_cast<char*>(data) + got, want - got);
            // A signal that interrupts the read before any data arrives is no failure, so the same
            // range is asked for again.
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                // A file that shrank meanwhile ends early.
                zip_error_set(&error_, ZIP_ER_READ, n < 0 ? errno : ENODATA);
                return -1;
            }
            got += static_cast<std::size_t>(n);
        }
        // Hashes the very buffer handed to the writer, so the digest describes what goes into the
        // archive and not a later look at the file.
        if (!digest_.Add(data, got)) {
            zip_error_set(&error_, ZIP_ER_INTERNAL, 0);
            return -1;
        }
        done_ += got;
        return static_cast<zip_int64_t>(got);
    }

    int fd_;
    struct stat info_;
    std::stop_token stop_;
    zip_error_t error_;
    Sha256 digest_;
    std::uint64_t done_ = 0;
    bool cancelled_ = false;
};

// A written archive as the ZIP reader sees it: the bytes of an open descriptor, read through
// CurrentFileOps() at the offsets the reader asks for.
class ArchiveFile {
public:
    ArchiveFile(int fd, std::uint64_t size) : fd_(fd), size_(size) { zip_error_init(&error_); }
    ~ArchiveFile() { zip_error_fini(&error_); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    static zip_int64_t Callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        return static_cast<ArchiveFile*>(state)->Command(data, length, command);
    }

private:
    zip_int64_t Command(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_OPEN:
                offset_ = 0;
                return 0;
            case ZIP_SOURCE_READ:
                return Read(data, length);
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            case ZIP_SOURCE_STAT: {
                zip_stat_t* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (stat == nullptr)
                    return -1;
                zip_stat_init(stat);
                stat->size = size_;
                stat->valid = ZIP_STAT_SIZE;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_SEEK: {
                // Turns the offset and its origin into an absolute position and refuses one
                // outside 0 to size_. In a 1,000-byte archive, 22 bytes back from the end gives
                // 978. Read relies on this: with offset_ at most size_, its subtraction cannot
                // wrap around.
                const zip_int64_t offset =
                    zip_source_seek_compute_offset(offset_, size_, data, length, &error_);
                if (offset < 0)
                    return -1;
                offset_ = static_cast<std::uint64_t>(offset);
                return 0;
            }
            case ZIP_SOURCE_TELL:
                return static_cast<zip_int64_t>(offset_);
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_SUPPORTS:
                // A ZIP's directory sits at its end, so the reader has to seek; FileFeed, read
                // straight through by the writer, offers reading alone.
                return ZIP_SOURCE_SUPPORTS_SEEKABLE;
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t Read(void* data, zip_uint64_t length) {
        FileOps& ops = CurrentFileOps();
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset_));
        if (want == 0)
            return 0;
        // offset_ is the reader's position, and seeking changes nothing else, so the descriptor is
        // moved there before reading.
        if (ops.Lseek(fd_, static_cast<off_t>(offset_), SEEK_SET) < 0) {
            zip_error_set(&error_, ZIP_ER_SEEK, errno);
            return -1;
        }
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n = ops.Read(fd_, static_cast<char*>(data) + got, want - got);
            if (n < 0 && errno == EINTR)
                continue;
            // A result of 0 here means the file is shorter than size_. errno is not set then, so
            // ENODATA stands for it.
            if (n <= 0) {
                zip_error_set(&error_, ZIP_ER_READ, n < 0 ? errno : ENODATA);
                return -1;
            }
            got += static_cast<std::size_t>(n);
        }
        offset_ += got;
        return static_cast<zip_int64_t>(got);
    }

    int fd_;
    std::uint64_t size_;
    std::uint64_t offset_ = 0;
    zip_error_t error_;
};

// The archive of the file feed reads, built in memory: the ZIP writer then needs no file of
// its own (it would write "<archive>.XXXXXX" beside the target and rename it, unflushed).
SourcePtr ArchiveInMemory(FileFeed& feed, const std::string& memberName) {
    // Declaration order matters when something throws: the member source goes first, then the
    // archive is discarded, then the buffer it would have written to is released.
    ZipError error;
    SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &error.error));
    if (!buffer)
        ThrowZip("ошибка ZIP", &error.error);
    ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error.error));
    if (!archive)
        ThrowZip("ошибка ZIP", &error.error);
    // Opening took over the one reference buffer had. This makes it two, and zip_close drops one,
    // which leaves the finished bytes readable by the caller.
    zip_source_keep(buffer.get());  // the archive's reference goes with the archive
    // Reads the archive's error at the moment of the call, so it must not be used once archive has
    // been released.
    auto zipReason = [&] { return std::string("ошибка ZIP: ") + zip_strerror(archive.get()); };
    SourcePtr source(zip_source_function(archive.get(), FileFeed::Callback, &feed));
    if (!source)
        throw IoError(zipReason());
    // libzip takes the source over only when this succeeds; on failure it is still ours and
    // SourcePtr frees it.
    const zip_int64_t index = zip_file_add(archive.get(), memberName.c_str(), source.get(),
                                           ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0)
        throw IoError(zipReason());
    source.release();  // the archive's now
    // ZIP keeps a Unix mode in the upper 16 bits of the external attributes, so 0100600, which is
    // 0x8180, is stored as 0x81800000.
    const auto member = static_cast<zip_uint64_t>(index);
    // Without an explicit method the writer stores a member whose start does not shrink.
    if (zip_set_file_compression(archive.get(), member, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_external_attributes(archive.get(), member, 0, ZIP_OPSYS_UNIX,
                                         kMemberMode << 16) != 0)
        throw IoError(zipReason());
    // The reading and compressing happen in this call. If it fails, the archive is still open, so
    // its error can be read and ArchivePtr discards it.
    if (zip_close(archive.get()) != 0)
        throw IoError(feed.cancelled() ? kCancelled : zipReason());
    archive.release();  // closed, which freed it
    return buffer;
}

void CopyInto(zip_source_t* archive, TemporaryFile& temp, const std::stop_token& stop) {
    const OpenedSource opened(archive);
    std::vector<char> chunk(kCopyChunk);
    for (;;) {
        if (stop.stop_requested())
            ThrowCancelled();
        const zip_int64_t got = zip_source_read(archive, chunk.data(), chunk.size());
        if (got < 0) {
            throw IoError(std::string("ошибка ZIP: ") +
                          zip_error_strerror(zip_source_error(archive)));
        }
        if (got == 0)
            break;
        temp.Write(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
    }
}

// Opens the archive written as name in dir again, as a reader of the slot would, and checks
// that it holds exactly one member, memberName, deflated, whose bytes are size bytes with
// the digest sha256. The reader checks the member's CRC as well.
void ReadBack(const FileInDirectory& dir, const std::string& name, const std::string& shownPath,
              const std::string& memberName, std::uint64_t size, const Sha256Digest& sha256,
              const std::stop_token& stop) {
    const std::string what = "записанный архив \"" + shownPath + "\" ";
    FileOps& ops = CurrentFileOps();
    // Opening by name relative to the directory descriptor stays in the directory the archive was
    // written to, even if its path now leads elsewhere; O_NOFOLLOW refuses a symbolic link under
    // that name.
    const FileDescriptor fd(
        ops.Openat(dir.dir.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (fd.get() < 0)
        ThrowIoErrno("Не удалось открыть файл", shownPath, errno);
    struct stat info {};
    if (ops.Fstat(fd.get(), &info) != 0)
        ThrowIoErrno("Не удалось открыть файл", shownPath, errno);
    // Declared before the archive so that it is destroyed after it: closing the archive still
    // calls back into this object.
    ArchiveFile file(fd.get(), static_cast<std::uint64_t>(info.st_size));
    ZipError error;
    SourcePtr source(zip_source_function_create(ArchiveFile::Callback, &file, &error.error));
    if (!source)
        ThrowZip(what + "не читается", &error.error);
    const ArchivePtr archive(
        zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error.error));
    if (!archive)
        ThrowZip(what + "не читается", &error.error);
    source.release();  // the archive's now
    zip_stat_t stat;
    zip_stat_init(&stat);
    // The order of the tests counts: the entry is looked up when there is exactly one, and its
    // fields are compared once the valid bits say they were filled in.
    if (zip_get_num_entries(archive.get(), 0) != 1 ||
        zip_stat_index(archive.get(), 0, 0, &stat) != 0 ||
        (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD)) !=
            (ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD) ||
        memberName != stat.name || stat.size != size || stat.comp_method != ZIP_CM_DEFLATE)
        throw IoError(what + "не содержит ровно одного сжатого файла \"" + memberName +
                      "\" нужного размера");
    const MemberPtr member(zip_fopen_index(archive.get(), 0, 0));
    if (!member)
        throw IoError(what + "не читается: " + zip_strerror(archive.get()));
    Sha256 digest;
    if (!digest.Start())
        throw IoError(kDigestFailed);
    std::vector<char> chunk(kCopyChunk);
    std::uint64_t total = 0;
    zip_int64_t got = 0;
    while ((got = zip_fread(member.get(), chunk.data(), chunk.size())) > 0) {
        if (stop.stop_requested())
            ThrowCancelled();
        if (!digest.Add(chunk.data(), static_cast<std::size_t>(got)))
            throw IoError(kDigestFailed);
        total += static_cast<std::uint64_t>(got);
    }
    // The loop ends on 0 as well as on an error; a CRC mismatch shows up here as a negative
    // result.
    if (got < 0)
        throw IoError(what + "не читается: " + zip_file_strerror(member.get()));
    if (total != size || Checked(digest.Final()) != sha256)
        throw IoError(what + "даёт при чтении не те байты, что в него записаны");
}

// The nanoseconds tell apart two writes of equal length within the same second.
bool SameStatus(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

std::string ArchiveStemName(const std::string& dbName) {
    return "wceb-" + dbName;
}

// The temporary file is added later by Make, because it is built from stem_, which must already be
// at its final address on the heap.
PreparedArchive::PreparedArchive(FileInDirectory stem) : stem_(std::move(stem)) {}

// Members go in reverse order of declaration, so temp_ is gone before the stem_ it depends on.
PreparedArchive::~PreparedArchive() = default;

std::string PreparedArchive::ShownPath() const {
    return temp_ ? temp_->ShownPath() : stem_.ShownPath();
}

// Relies on temp_ being set, which holds for every object Make returns.
bool PreparedArchive::MoveToFreeName(const std::string& name) {
    return temp_->MoveToFreeName(name);
}

std::unique_ptr<PreparedArchive> PreparedArchive::Make(const std::string& dbPath,
                                                       const std::string& dbDir,
                                                       const std::string& dbName,
                                                       std::stop_token stop,
                                                       const std::function<void()>& opened) {
    // The folder and the name are joined as they stand, so dbDir has to bring its own trailing
    // slash. The constructor is private, which rules out make_unique.
    std::unique_ptr<PreparedArchive> prepared(new PreparedArchive(
        OpenParentDirectory(dbDir + ArchiveStemName(dbName), FileAccess::kWrite)));
    // Made first, so that a folder that takes no file costs no compression.
    TemporaryFile& temp = prepared->temp_.emplace(prepared->stem_);

    const OpenedFile database = OpenForReading(dbPath, kMaxDatabaseBytes);
    if (opened)
        opened();
    FileFeed feed(database.fd.get(), database.info, stop);
    SourcePtr archive = ArchiveInMemory(feed, dbName);
    if (feed.bytesRead() != static_cast<std::uint64_t>(database.info.st_size))
        throw IoError("файл \"" + dbPath + "\" прочитан не полностью");
    // Has to follow ArchiveInMemory, where the reading takes place. A status that cannot be
    // obtained counts as a change.
    struct stat after {};
    const bool steady =
        CurrentFileOps().Fstat(database.fd.get(), &after) == 0 && SameStatus(database.info, after);
    if (!steady)
        throw IoError("файл \"" + dbPath + "\" изменился, пока его архивировали");

    FileIdentity& archived = prepared->archived_;
    archived.exists = true;
    archived.steady = true;
    archived.size = database.info.st_size;
    archived.mtimeSeconds = database.info.st_mtim.tv_sec;
    archived.mtimeNanoseconds = database.info.st_mtim.tv_nsec;
    archived.device = database.info.st_dev;
    archived.inode = database.info.st_ino;
    archived.sha256 = feed.digest();

    CopyInto(archive.get(), temp, stop);
    // Frees the compressed copy in memory before ReadBack, which works from the file on disk.
    archive.reset();
    temp.SyncAndClose();
    ReadBack(prepared->stem_, temp.Name(), temp.ShownPath(), dbName,
             static_cast<std::uint64_t>(archived.size), archived.sha256, stop);
    return prepared;
}

}  // namespace kelvane
