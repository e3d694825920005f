// The save at exit without a window: what each answer to its questions leaves in the files,
// and what an end nobody can answer writes.
#include "mainwindow/save_at_exit.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "mainwindow/database_lock.h"
#include "store/card_text.h"
#include "store/database_file.h"
#include "store/file_ops.h"
#include "store/notice_file.h"
#include "store/text_digest.h"
#include "tests/mainwindow/failing_save.h"
#include "tests/mainwindow/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using State = SaveAtExit::State;

// The questions answered from a script, one word each, and recorded as they are asked:
// "change", "failure", "other file", "confirm". The answer "end" to a change question ends the
// run as a signal does while the question is open, and then goes back.
class ScriptedQuestions : public SaveAtExit::Questions {
public:
    // Taken from the front, one word per change, failure or confirm question. AskOtherFile takes
    // none, so {"other file"} alone serves the row that asks both "failure" and "other file".
    std::deque<std::string> answers;
    std::vector<std::string> asked;
    std::string otherFile;            // what the save dialog returns
    // May stay empty, as it is tested before the call; onEnd is called untested, so a script with
    // "end" must set it.
    std::function<void()> onFailure;  // runs as the failure question is shown
    std::function<void()> onEnd;      // what "end" does

    // Records the question before taking the answer. Words without a branch of their own, and a
    // script that has run out, mean going back.
    save_questions::ChangeAnswer AskAboutChange(kelvane::FileChange, const std::string&,
                                                const std::string&) override {
        asked.push_back("change");
        const std::string answer = Next();
        if (answer == "keep both")
            return save_questions::ChangeAnswer::kKeepBoth;
        if (answer == "replace")
            return save_questions::ChangeAnswer::kReplace;
        // Reenters the save: onEnd calls Unattended() on the object whose AtClose() is still
        // waiting for this answer. kBack then follows, yet the row expects the close to go through
        // with one copy, where a plain "back" expects it refused.
        if (answer == "end")
            onEnd();
        return save_questions::ChangeAnswer::kBack;
    }
    save_questions::FailureAnswer AskAfterFailedSave(const std::string&,
                                                     const std::string&) override {
        asked.push_back("failure");
        // Runs before the answer is returned, so a fault stopped here is already gone when the
        // retry begins.
        if (onFailure)
            onFailure();
        const std::string answer = Next();
        if (answer == "other file")
            return save_questions::FailureAnswer::kSaveElsewhere;
        if (answer == "close")
            return save_questions::FailureAnswer::kCloseWithoutSaving;
        // The fallback here is a retry, not a way out. The rows whose lasting fault reaches this
        // question therefore script "other file" or "close".
        return save_questions::FailureAnswer::kRetry;
    }
    std::string AskOtherFile(const std::string&) override {
        asked.push_back("other file");
        return otherFile;
    }
    bool ConfirmCloseWithoutSaving(const std::string&) override {
        asked.push_back("confirm");
        // Anything but "yes" refuses, an empty script included. After "close", "no" the failure
        // question comes again, hence the four questions for "close", "no", "close", "yes".
        return Next() == "yes";
    }
    // Kept apart from asked, since it takes no answer: a message does not disturb the compared
    // list of questions.
    void TellBackupNotMade(const std::string& message) override { told.push_back(message); }

    std::vector<std::string> told;

private:
    // An empty script yields "back" rather than touching the front of an empty deque. Each
    // question reads that word its own way: go back, retry, or not confirmed.
    std::string Next() {
        if (answers.empty())
            return "back";
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Every file the store creates is refused: no place takes a copy.
class RefusingCreation : public kelvane::FileOps {
public:
    // Only opens with O_CREAT are refused; the others reach the real call, so existing files can
    // still be read. Openat is overridden as well because a file can be created through either.
    int Open(const char* path, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0)
            return Refuse();
        return FileOps::Open(path, flags, mode);
    }
    int Openat(int dirFd, const char* name, int flags, mode_t mode) override {
        if ((flags & O_CREAT) != 0)
            return Refuse();
        return FileOps::Openat(dirFd, name, flags, mode);
    }

private:
    // Sets errno as a failing system call does, since -1 alone gives the caller no reason.
    static int Refuse() {
        errno = EACCES;
        return -1;
    }
};

// Which set of cards a file holds afterwards; CardsOf() turns it into the cards to compare with.
enum class Held { kOriginal, kTheirs, kOurs };
// kOnce and kAlways install the same failing rename; kOnce differs only in that the first failure
// question stops it, so it needs a row that asks. kEverywhere installs RefusingCreation instead.
enum class Fault { kNone, kOnce, kAlways, kEverywhere };

// The rows of kOutcomes fill this by position: a field added or moved here must be added or moved
// in each row too.
struct Outcome {
    const char* name;
    bool cardsChanged;  // the run's cards differ from what was read
    bool fileChanged;   // another program wrote the database meanwhile
    Fault fault;        // of the writes over the database (kEverywhere: of every new file)
    bool unattended;    // nobody can answer: Unattended instead of AtClose
    std::vector<std::string> answers;
    // Expected:
    bool closes;
    State state;
    std::vector<std::string> asked;
    Held database;
    // Also the number of notices expected for the next start.
    int copiesBeside;  // holding the run's cards
    bool otherFileHoldsOurs;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name for the parameter
// instead of its bytes.
void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

// In the two "nothing to save" rows the file holds the other version and a write over it would
// fail. No question, no copy and kWritten together show that no write is tried there, and that
// kWritten also covers cards that needed none.
const Outcome kOutcomes[] = {
    {"nothing to save",
     false,
     true,
     Fault::kAlways,
     false,
     {},
     true,
     State::kWritten,
     {},
     Held::kTheirs,
     0,
     false},
    {"written over the unchanged file",
     true,
     false,
     Fault::kNone,
     false,
     {},
     true,
     State::kWritten,
     {},
     Held::kOurs,
     0,
     false},
    {"file changed, keep both",
     true,
     true,
     Fault::kNone,
     false,
     {"keep both"},
     true,
     State::kWritten,
     {"change"},
     Held::kTheirs,
     1,
     false},
    {"file changed, replace",
     true,
     true,
     Fault::kNone,
     false,
     {"replace"},
     true,
     State::kWritten,
     {"change"},
     Held::kOurs,
     0,
     false},
    {"file changed, back",
     true,
     true,
     Fault::kNone,
     false,
     {"back"},
     false,
     State::kNotStarted,
     {"change"},
     Held::kTheirs,
     0,
     false},
    {"file changed, an end during the question",
     true,
     true,
     Fault::kNone,
     false,
     {"end"},
     true,
     State::kWritten,
     {"change"},
     Held::kTheirs,
     1,
     false},
    {"failure, retry",
     true,
     false,
     Fault::kOnce,
     false,
     {"retry"},
     true,
     State::kWritten,
     {"failure"},
     Held::kOurs,
     0,
     false},
    {"failure, other file",
     true,
     false,
     Fault::kAlways,
     false,
     {"other file"},
     true,
     State::kWritten,
     {"failure", "other file"},
     Held::kOriginal,
     0,
     true},
    {"failure, close without saving",
     true,
     false,
     Fault::kAlways,
     false,
     {"close", "yes"},
     true,
     State::kGivenUp,
     {"failure", "confirm"},
     Held::kOriginal,
     0,
     false},
    {"failure, close, not confirmed, then confirmed",
     true,
     false,
     Fault::kAlways,
     false,
     {"close", "no", "close", "yes"},
     true,
     State::kGivenUp,
     {"failure", "confirm", "failure", "confirm"},
     Held::kOriginal,
     0,
     false},
    {"unattended, nothing to save",
     false,
     true,
     Fault::kAlways,
     true,
     {},
     true,
     State::kWritten,
     {},
     Held::kTheirs,
     0,
     false},
    {"unattended, over the unchanged file",
     true,
     false,
     Fault::kNone,
     true,
     {},
     true,
     State::kWritten,
     {},
     Held::kOurs,
     0,
     false},
    {"unattended, file changed: a copy",
     true,
     true,
     Fault::kNone,
     true,
     {},
     true,
     State::kWritten,
     {},
     Held::kTheirs,
     1,
     false},
    {"unattended, failure: a copy",
     true,
     false,
     Fault::kAlways,
     true,
     {},
     true,
     State::kWritten,
     {},
     Held::kOriginal,
     1,
     false},
    {"unattended, no place takes the cards",
     true,
     false,
     Fault::kEverywhere,
     true,
     {},
     true,
     State::kLost,
     {},
     Held::kOriginal,
     0,
     false},
};

// Serves a plain TEST_F as well as the TEST_P; the former must not call GetParam(), as no
// parameter is set for it.
class SaveAtExitTest : public MainWindowFixture, public ::testing::WithParamInterface<Outcome> {
protected:
    // A run that read the sample database at DefaultDbPath().
    void ReadSample() {
        WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
        kelvane::SetDatabasePath(session, DefaultDbPath());
        session.dbKey = kelvane::DeriveKeys("secret");
        Lines lines;
        ASSERT_TRUE(
            kelvane::ReadDatabase(DefaultDbPath(), session.dbKey.keys, lines, &session.dbIdentity));
        // The digest must come before the move below, which gives the lines away. It stands for
        // the cards as read, against which a later save can tell whether anything changed.
        session.cardText = kelvane::JoinedTextDigest(lines);
        kelvane::ParseCards(std::move(lines), session.karts);
    }

    std::vector<std::string> CopiesBeside() const {
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(ExeDir())) {
            // The prefix leaves out my.kvd and other.kvd, and the iterator does not enter
            // subfolders, so only copies directly beside the program count.
            if (entry.path().filename().string().starts_with("my (копия "))
                copies.push_back(entry.path().string());
        }
        return copies;
    }

    static Cards CardsOf(Held held) {
        switch (held) {
            case Held::kOriginal:
                return SampleCards();
            case Held::kTheirs:
                return OtherVersion();
            case Held::kOurs:
                break;
        }
        // Reached for kOurs. The switch has no default, so a compiler can warn when a new
        // enumerator is left out.
        return SampleWithNewSection();
    }

    ScriptedQuestions questions;
};

TEST_P(SaveAtExitTest, LeavesTheFilesAsAnswered) {
    const Outcome& outcome = GetParam();
    ReadSample();
    // Set in every row, even where the cards are as read: "nothing to save" is then decided by the
    // cards and not by this flag.
    session.modified = true;
    if (outcome.cardsChanged)
        session.karts = SampleWithNewSection();
    // Must follow ReadSample(), so that the session still has the identity of the version now
    // replaced.
    if (outcome.fileChanged)
        WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");

    DatabaseLock lock(session.dbPath);
    // The return type is spelled out because a lambda would otherwise deduce a value, not a
    // reference. The lock is declared first and so outlives the save that uses it.
    SaveAtExit save(session, ExeDir(), questions, [&]() -> DatabaseLock& { return lock; });
    // Done before the faults are installed, so they touch only the save itself.
    save.PrepareBackup();
    questions.answers.assign(outcome.answers.begin(), outcome.answers.end());
    questions.otherFile = ExeDir() + "other.kvd";
    questions.onEnd = [&] { save.Unattended(); };

    // Hits the rename onto my.kvd alone. Copies and other.kvd have other names and still succeed,
    // which is why a kAlways row can end in kWritten.
    FailingSave failing("my.kvd", FailingSave::Step::kRename);
    RefusingCreation refusing;
    // Optional so that a row can go without faults, and so that they can be lifted before the
    // checks.
    std::optional<kelvane::ScopedFileOps> faults;
    if (outcome.fault == Fault::kOnce || outcome.fault == Fault::kAlways)
        faults.emplace(failing);
    if (outcome.fault == Fault::kEverywhere)
        faults.emplace(refusing);
    if (outcome.fault == Fault::kOnce)
        questions.onFailure = [&] { failing.Stop(); };

    // Stays true for unattended rows, where there is no answer that could keep the window.
    bool closes = true;
    if (outcome.unattended)
        save.Unattended();
    else
        closes = save.AtClose();
    // The checks below read through the ordinary file operations again.
    faults.reset();

    EXPECT_EQ(closes, outcome.closes);
    EXPECT_EQ(save.CurrentState(), outcome.state);
    // kLost tells the two apart: it is settled, as nothing more will be tried, but not a clean
    // end.
    EXPECT_EQ(save.Settled(), outcome.state != State::kNotStarted);
    EXPECT_EQ(save.CleanEnd(),
              outcome.state == State::kWritten || outcome.state == State::kGivenUp);
    EXPECT_EQ(questions.asked, outcome.asked);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), CardsOf(outcome.database));
    const std::vector<std::string> copies = CopiesBeside();
    ASSERT_EQ(copies.size(), static_cast<std::size_t>(outcome.copiesBeside));
    for (const std::string& copy : copies)
        EXPECT_EQ(ReadDatabaseFile(copy, "secret"), SampleWithNewSection());
    EXPECT_EQ(Exists(ExeDir() + "other.kvd"), outcome.otherFileHoldsOurs);
    // After a save elsewhere the database at the default path is still the original; the session
    // moves to the new file.
    if (outcome.otherFileHoldsOurs) {
        EXPECT_EQ(ReadDatabaseFile(ExeDir() + "other.kvd", "secret"), SampleWithNewSection());
        EXPECT_EQ(session.dbPath, ExeDir() + "other.kvd") << "the settings name the other file";
    }
    EXPECT_EQ(kelvane::ReadNotices(kelvane::NoticePath(ExeDir())).size(),
              static_cast<std::size_t>(outcome.copiesBeside))
        << "each copy is told at the next start";
}

INSTANTIATE_TEST_SUITE_P(Answers, SaveAtExitTest, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& param) {
                             // Test names may hold only letters, digits and underscores, and must
                             // be unique: "failure, retry" becomes "failure__retry". Two row names
                             // that differ only in punctuation would collide. The cast is needed
                             // because isalnum is undefined for negative values.
                             std::string name;
                             for (const char c : std::string(param.param.name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A run that never changed anything asks nothing and saves nothing, at a close or an end.
TEST_F(MainWindowFixture, SaveAtExitOfAnUnmodifiedRunDoesNothing) {
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    kelvane::SetDatabasePath(session, DefaultDbPath());
    // The cards differ from the file on purpose of the check: only the modified flag, not set
    // here, holds the save back.
    session.karts = SampleWithNewSection();
    ScriptedQuestions questions;
    DatabaseLock lock(session.dbPath);
    SaveAtExit save(session, ExeDir(), questions, [&]() -> DatabaseLock& { return lock; });
    EXPECT_TRUE(save.AtClose());
    save.Unattended();
    EXPECT_EQ(save.CurrentState(), State::kNotStarted);
    // Clean although not started, unlike a modified run whose user went back, which is neither
    // settled nor clean.
    EXPECT_TRUE(save.CleanEnd());
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleCards());
}

// After going back to the window, the next close asks again and can still write.
TEST_F(MainWindowFixture, SaveAtExitAsksAgainAfterTheUserWentBack) {
    WriteDatabaseFile(DefaultDbPath(), SampleCards(), "secret");
    kelvane::SetDatabasePath(session, DefaultDbPath());
    session.dbKey = kelvane::DeriveKeys("secret");
    Lines lines;
    ASSERT_TRUE(kelvane::ReadDatabase(DefaultDbPath(), session.dbKey.keys, lines, &session.dbIdentity));
    session.karts = SampleWithNewSection();
    session.modified = true;
    // Written after the read, so the file no longer matches the identity in the session and the
    // close has to ask.
    WriteDatabaseFile(DefaultDbPath(), OtherVersion(), "secret");
    ScriptedQuestions questions;
    // One word for each close: the first returns false and writes nothing, the second replaces the
    // file.
    questions.answers = {"back", "replace"};
    DatabaseLock lock(session.dbPath);
    SaveAtExit save(session, ExeDir(), questions, [&]() -> DatabaseLock& { return lock; });
    EXPECT_FALSE(save.AtClose());
    EXPECT_TRUE(save.AtClose());
    EXPECT_EQ(questions.asked, (std::vector<std::string>{"change", "change"}));
    EXPECT_EQ(save.CurrentState(), State::kWritten);
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), SampleWithNewSection());
}

// A run that goes on after its save, on the file read afresh, saves its next changes too.
TEST_F(SaveAtExitTest, StartingOverSavesAgain) {
    ReadSample();
    session.modified = true;
    session.karts = SampleWithNewSection();
    DatabaseLock lock(session.dbPath);
    SaveAtExit save(session, ExeDir(), questions, [&]() -> DatabaseLock& { return lock; });
    ASSERT_TRUE(save.AtClose());
    ASSERT_EQ(save.CurrentState(), State::kWritten);

    save.StartOver();
    EXPECT_EQ(save.CurrentState(), State::kNotStarted);
    Lines lines;
    // Brings the identity and the digest up to the file the first save wrote. The second close
    // then finds no foreign change and asks nothing.
    ASSERT_TRUE(kelvane::ReadDatabase(DefaultDbPath(), session.dbKey.keys, lines, &session.dbIdentity));
    session.cardText = kelvane::JoinedTextDigest(lines);
    session.karts = OtherVersion();
    EXPECT_TRUE(save.AtClose());
    EXPECT_EQ(save.CurrentState(), State::kWritten);
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_EQ(ReadDatabaseFile(DefaultDbPath(), "secret"), OtherVersion());
}

}  // namespace
