/*
 * Opens an archive with libzip, checks that it holds exactly one member and reads it whole; every
 * failure ends in an empty ZipMember.
 */
#include "tests/robustness/zip_member.h"

#include <zip.h>

ZipMember ReadOnlyZipMember(const std::string& archivePath) {
    int error = 0;
    zip_t* archive = zip_open(archivePath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        return {};
    }
    ZipMember member;
    zip_stat_t stat;
    if (zip_get_num_entries(archive, 0) == 1 && zip_stat_index(archive, 0, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen_index(archive, 0, 0)) {
            std::string bytes(static_cast<std::size_t>(stat.size), '\0');
            if (zip_fread(file, bytes.data(), stat.size) == static_cast<zip_int64_t>(stat.size)) {
                // stat.name belongs to the archive, so it is copied before zip_discard frees it.
                member = {stat.name, bytes};
            }
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return member;
}
