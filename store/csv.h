#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Comma-separated values as RFC 4180 has them: fields in double quotes may hold commas, line
// breaks and doubled quotes; records end with CR LF or LF.
namespace kelvane {

struct CsvRecord {
    std::size_t line = 0;  // where the record begins, from 1
    std::vector<std::string> fields;
};

// The records of text (without a byte order mark); blank lines are left out. Throws
// ImportError naming the line for a quote that is never closed, for text after a closing quote,
// and for a field longer than kMaxImportValueBytes.
// progress, when given, is told the bytes read every kProgressStep records.
std::vector<CsvRecord> ReadCsv(
    std::string_view text,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress = {});

// One record, every field quoted, ending in LF.
std::string CsvLine(const std::vector<std::string>& fields);

}  // namespace kelvane
