/*
 * Splits CSV text into records in one forward pass, and writes single records back as quoted
 * lines. The parser's methods share a read position and a line counter. Reading a field leaves the
 * position on a comma, a line break or the end of the text, and NextRecord relies on that to
 * decide whether the record goes on. The line counter must move at every break, inside quotes too,
 * or errors would name the wrong line.
 */
#include "store/csv.h"

#include "store/interchange.h"

namespace kelvane {
namespace {

// Checked before a field is added: a record of 1000 fields passes, and one more throws.
constexpr std::size_t kMaxCsvColumns = 1000;

std::string LineLabel(std::size_t line) {
    return "Строка " + std::to_string(line);
}

class CsvParser {
public:
    explicit CsvParser(std::string_view text) : text_(text) {}

    std::vector<CsvRecord> Records(
        const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
        std::vector<CsvRecord> records;
        while (at_ < text_.size()) {
            // Blank lines do not raise the record count, so progress may be called several times
            // at the same count. The end of the text is not reported separately.
            if (progress && records.size() % kProgressStep == 0) {
                progress(at_, text_.size());
            }
            CsvRecord record = NextRecord();
            // A line holding only "" is kept as a record with one empty field; the quotes tell it
            // from a blank line.
            const bool blank = record.fields.size() == 1 && record.fields[0].empty() && !quoted_;
            if (!blank) {
                records.push_back(std::move(record));
            }
        }
        return records;
    }

private:
    CsvRecord NextRecord() {
        CsvRecord record;
        // Taken before any field is read, because a quoted field can move line_ on.
        record.line = line_;
        quoted_ = false;
        while (true) {
            if (record.fields.size() == kMaxCsvColumns) {
                throw ImportError(LineLabel(record.line) + ": больше " +
                                  std::to_string(kMaxCsvColumns) + " полей в записи");
            }
            record.fields.push_back(NextField());
            // Tested after a field is added, so "a," at the end of the text still gives two
            // fields, the second one empty.
            if (at_ >= text_.size()) {
                return record;
            }
            const char separator = text_[at_++];
            if (separator == ',') {
                continue;
            }
            SkipLineEnd(separator);
            return record;
        }
    }

    // CR LF is consumed as one break; a lone CR also ends the record.
    void SkipLineEnd(char first) {
        if (first == '\r' && at_ < text_.size() && text_[at_] == '\n') {
            ++at_;
        }
        ++line_;
    }

    std::string NextField() {
        // A quote opens a quoted field only as its first character; in ab"c it is ordinary text.
        if (at_ < text_.size() && text_[at_] == '"') {
            return QuotedField();
        }
        const std::size_t end = text_.find_first_of(",\r\n", at_);
        const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
        std::string field(text_.substr(at_, stop - at_));
        RequireFieldSize(field.size());
        at_ = stop;
        return field;
    }

    std::string QuotedField() {
        quoted_ = true;
        // Kept for the error below, since line_ moves with each break inside the field.
        const std::size_t opened = line_;
        ++at_;
        std::string field;
        while (true) {
            const std::size_t quote = text_.find('"', at_);
            if (quote == std::string_view::npos) {
                throw ImportError(LineLabel(opened) +
                                  ": кавычка, открытая в этой строке, не закрыта до конца файла");
            }
            AppendCounting(field, text_.substr(at_, quote - at_));
            at_ = quote + 1;
            // Two quotes in a row stand for one. For "a""b" the loop appends a, then one quote,
            // then b, and stops at the last quote.
            if (at_ < text_.size() && text_[at_] == '"') {
                field += '"';
                ++at_;
                continue;
            }
            break;
        }
        if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '\r' && text_[at_] != '\n') {
            throw ImportError(LineLabel(line_) + ": после закрывающей кавычки стоит \"" +
                              std::string(1, text_[at_]) + "\", а не запятая или конец строки");
        }
        return field;
    }

    void AppendCounting(std::string& field, std::string_view part) {
        for (std::size_t i = 0; i < part.size(); ++i) {
            // CR LF counts once, at its LF. A CR that ends the part counts too, because the
            // character after the part is a quote and not LF.
            if (part[i] == '\n' ||
                (part[i] == '\r' && (i + 1 == part.size() || part[i + 1] != '\n'))) {
                ++line_;
            }
        }
        field += part;
        // Checks the whole field so far, including a quote added since the last part.
        RequireFieldSize(field.size());
    }

    void RequireFieldSize(std::size_t size) const {
        if (size > kMaxImportValueBytes) {
            throw ImportError(LineLabel(line_) + ": поле длиннее " +
                              std::to_string(kMaxImportValueBytes) + " байт");
        }
    }

    // A view only: the text must outlive the parser, while the records own copies of their fields.
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_ = 1;
    bool quoted_ = false;  // the record read last had a quoted field
};

}  // namespace

std::vector<CsvRecord> ReadCsv(
    std::string_view text,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& progress) {
    return CsvParser(text).Records(progress);
}

// Bytes other than quotes pass through unchanged, and a"b becomes "a""b". An empty list of fields
// gives a bare LF, which ReadCsv would drop as a blank line.
std::string CsvLine(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            line += ',';
        }
        line += '"';
        for (const char c : fields[i]) {
            if (c == '"') {
                line += '"';
            }
            line += c;
        }
        line += '"';
    }
    line += '\n';
    return line;
}

}  // namespace kelvane
