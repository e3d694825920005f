#pragma once

#include <string>
#include <vector>

// Messages kept for the next start: what a run ended by a signal or a logout could not show
// (where it wrote a copy of its cards). One line of text each, in an owner-only file; the next
// start shows them after the password and removes the file.
namespace kelvane {

inline constexpr const char* kNoticeFileName = "kelvane-notice.txt";

// The notice file in dir (ending in "/").
std::string NoticePath(const std::string& dir);

// Adds text as one line (line breaks and other control characters become spaces). Two runs
// ending at once may both add theirs. Throws IoError.
void AppendNotice(const std::string& path, const std::string& text);

// The messages in the file, oldest first; none when there is no file or it cannot be read.
// A file of another user than the user or root is never shown: its one message says so.
std::vector<std::string> ReadNotices(const std::string& path);

void RemoveNotices(const std::string& path);

}  // namespace kelvane
