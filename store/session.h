#pragma once

#include <optional>
#include <string>

#include "store/cards.h"
#include "store/database_key.h"
#include "store/deleted_items.h"
#include "store/file_identity.h"
#include "store/lines.h"
#include "store/text_digest.h"

// What one run of the program knows: the open database and whether it changed. The main
// window and its dialogs share one instance; tests make a fresh one for each case.
struct Session {
    Cards karts;
    Lines dbLines;
    std::string dbPath;
    std::string dbDir;
    std::string dbName;
    // The database's format and key: every file written of this database (the database, its
    // copies, the recovery file) is written with it.
    kelvane::DatabaseKey dbKey;
    bool modified = false;
    // What the database file held when it was read (or that there was none): the save at exit
    // looks again before it replaces the file.
    kelvane::FileIdentity dbIdentity;
    // The card lines as they were read, joined as the file holds them (none for a new
    // database, nor once the key changed): a save whose lines are the same text writes nothing.
    std::optional<kelvane::TextDigest> cardText;
    // What was deleted this run, for "Отменить удаление".
    kelvane::DeletedItems deletedItems;

    Session() = default;
    Session(const Session&) = default;
    Session(Session&&) = default;
    Session& operator=(const Session&) = default;
    Session& operator=(Session&& other) noexcept;
    // Overwrites the keys, the lines and the card texts before their memory is released.
    ~Session();
};

namespace kelvane {

// Overwrites the session's secrets (keys, dbLines, card texts, deleted items) and empties
// them; the paths and the modified flag stay.
void WipeSecrets(Session& session);

// Names the database at path: dbPath, and its dbDir and dbName (SplitPath).
void SetDatabasePath(Session& session, std::string path);

// The database is written with key from now on, even when its cards are the ones read: the
// run is modified.
void ChangeDatabaseKey(Session& session, const DatabaseKey& key);

}  // namespace kelvane
