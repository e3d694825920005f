/*
 * Checks that wiping a session clears its keys, lines and cards while its path and modified flag
 * stay, and that assigning a fresh session resets the cards, the flag and the keys.
 */
#include <gtest/gtest.h>

#include "store/session.h"

namespace {

TEST(Session, WipeSecretsEmptiesKeysLinesAndCardsButKeepsPaths) {
    Session session;
    session.karts.resize(2);
    session.karts[0].entries = {{"Пароль", "s3cret", 1}};
    session.dbLines = {"a long line that does not fit into a small string buffer", "b"};
    session.dbPath = "/home/u/my.kvd";
    // Filled with a nonzero value first, since a default Keys would pass the comparison below
    // without being wiped.
    session.dbKey.keys.fill(0x12345678);
    session.modified = true;
    kelvane::WipeSecrets(session);
    EXPECT_TRUE(session.karts.empty());
    EXPECT_TRUE(session.dbLines.empty());
    EXPECT_EQ(session.dbKey.keys, Keys{});
    EXPECT_EQ(session.dbPath, "/home/u/my.kvd");
    EXPECT_TRUE(session.modified);
}

TEST(Session, AFreshOneReplacesTheOld) {
    Session session;
    session.karts.resize(3);
    session.modified = true;
    session = Session{};
    EXPECT_TRUE(session.karts.empty());
    EXPECT_FALSE(session.modified);
    EXPECT_EQ(session.dbKey.keys, Keys{});
}

}  // namespace
