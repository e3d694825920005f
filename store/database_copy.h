#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "store/database_key.h"
#include "store/lines.h"
#include "store/paths.h"

// Copies of a run's cards written beside the database instead of over it: when another
// program changed the file meanwhile, or when the file could not be written.
namespace kelvane {

// "<name> (копия YYYY-MM-DD HH-MM-SS).kvd" for the database dbName at when (local time),
// <name> being dbName without a final ".kvd", cut at a character so that the name, with a
// count of up to " 100" before ".kvd", fits in NAME_MAX bytes.
std::string CopyName(const std::string& dbName, std::time_t when);

// Writes dbLines, in key's format (enciphered with its key), as a new owner-only file of CopyName
// in dir (a second copy in the same second gets " 2", " 3"... before ".kvd") and returns its path;
// where the file system's names are too short for it, "Kelvane (копия YYYY-MM-DD HH-MM-SS).kvd". An
// existing file is never replaced. Throws IoError.
std::string WriteCopy(const std::string& dir, const std::string& dbName, const DatabaseKey& key,
                      const Lines& dbLines, std::time_t when);

// A directory (ending in "/") that may take a copy, and whether it is made when missing.
struct CopyPlace {
    std::string dir;
    bool create = false;
};

// Where copies go, in order: beside the database, the executable's directory, then DataDir()
// (made owner-only when missing).
std::vector<CopyPlace> CopyPlaces(const std::string& dbDir, const std::string& exeDir);

// WriteCopy in the first of places that takes it; returns its path. Throws IoError naming the
// failure of every place.
std::string WriteCopyInFirstPlace(const std::vector<CopyPlace>& places, const std::string& dbName,
                                  const DatabaseKey& key, const Lines& dbLines, std::time_t when);

}  // namespace kelvane
