/*
 * Overwrites a session's secrets before their storage is reused or freed: move assignment and the
 * destructor both go through WipeSecrets. The setters keep dependent fields in step. A new key
 * drops the card digest, and a new path renews its directory and name.
 */
#include "store/session.h"

#include <utility>

#include "store/paths.h"
#include "store/wipe.h"

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        kelvane::WipeSecrets(*this);
        karts = std::move(other.karts);
        dbLines = std::move(other.dbLines);
        dbPath = std::move(other.dbPath);
        dbDir = std::move(other.dbDir);
        dbName = std::move(other.dbName);
        // The key is copied, so other still holds it until its own destructor wipes it.
        dbKey = other.dbKey;
        modified = other.modified;
        dbIdentity = other.dbIdentity;
        cardText = other.cardText;
        deletedItems = std::move(other.deletedItems);
    }
    return *this;
}

Session::~Session() {
    kelvane::WipeSecrets(*this);
}

namespace kelvane {

void WipeSecrets(Session& session) {
    Wipe(session.karts);
    Wipe(session.dbLines);
    Wipe(session.dbKey);
    session.deletedItems.Clear();
}

void ChangeDatabaseKey(Session& session, const DatabaseKey& key) {
    DatabaseKey fresh = key;  // key may be the session's own
    Wipe(session.dbKey);
    session.dbKey = fresh;
    Wipe(fresh);
    // With the old digest kept, a save of unchanged cards would write nothing and leave the file
    // under the old key.
    session.cardText.reset();
    session.modified = true;
}

void SetDatabasePath(Session& session, std::string path) {
    // Split first: the move below leaves path unspecified.
    const PathParts parts = SplitPath(path);
    session.dbPath = std::move(path);
    session.dbDir = parts.dir;
    session.dbName = parts.name;
}

}  // namespace kelvane
