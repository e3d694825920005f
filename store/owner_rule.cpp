/*
 * Judges a file by its owner's uid alone, from a stat the caller has already filled in, and words
 * the refusal; permission bits play no part.
 */
#include "store/owner_rule.h"

#include <unistd.h>

namespace kelvane {

bool OwnedByUserOrRoot(const struct stat& info) {
    return info.st_uid == ::geteuid() || info.st_uid == 0;
}

std::string ForeignFileMessage(const std::string& what, const std::string& path,
                               const struct stat& info) {
    return what + " \"" + path + "\" принадлежит другому пользователю (uid " +
           std::to_string(info.st_uid) +
           "), и ничего из него не используется; удалите его или замените своим";
}

}  // namespace kelvane
