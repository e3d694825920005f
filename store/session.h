#pragma once

#include <string>

#include "cards.h"
#include "cipher.h"
#include "lines.h"

// What one run of the program knows: the open database and whether it changed. The main
// window and its dialogs share one instance; tests make a fresh one for each case.
struct Session {
    Cards karts;
    Lines dbLines;
    std::string dbPath;
    std::string dbDir;
    std::string dbName;
    Keys keys{};
    bool modified = false;
};
