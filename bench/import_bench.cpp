// Import of 100 000 entries, as KeePassXC writes them (keepassxc-cli export -f xml and -f csv:
// times, auto-type and an empty history in every XML entry), from the file to the new
// sections: reading the file, telling its kind, parsing it, making the cards.
//   floor_read  the file's bytes read and every byte looked at once (the text check alone)
//   import_xml  ImportFile of the XML file
//   import_csv  ImportFile of the CSV file
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "mainwindow/interchange/interchange_files.h"
#include "store/csv.h"
#include "store/file_io.h"
#include "store/import_text.h"

namespace {

// Two synthetic exports of the same entries are built in memory, each written to disk on first
// use, and the import of each is timed beside a floor that only reads and checks its bytes.
// SampleEntry feeds both generators, so the XML and CSV figures rest on the same titles, users,
// passwords, addresses and notes. FileOf hands the floor and the import of one format the same
// file, and is called before their timing loops, so generation stays out of the results.
constexpr int kGroups = 100;
constexpr int kEntriesPerGroup = 1000;  // 100 000 in all

// Works in one pass over the source, so the ampersand an escape brings in is not escaped again:
// a&b gives a&amp;b. The bytes of Cyrillic letters in UTF-8 are all above the ASCII range, match
// no case and pass through unchanged.
std::string XmlText(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

// Only the value is escaped; the key goes in as it is, so callers must pass names free of markup
// characters. protect merely adds the attribute, the value is written in plain text either way.
std::string XmlString(const std::string& key, const std::string& value, bool protect) {
    return "\t\t\t\t\t<String>\n\t\t\t\t\t\t<Key>" + key + "</Key>\n\t\t\t\t\t\t<Value" +
           (protect ? " ProtectInMemory=\"True\"" : "") + ">" + XmlText(value) +
           "</Value>\n\t\t\t\t\t</String>\n";
}

constexpr const char* kTimes =
    "\t\t\t\t\t<Times>\n\t\t\t\t\t\t<LastModificationTime>2026-12-25T19:50:28Z</"
    "LastModificationTime>\n\t\t\t\t\t\t<CreationTime>2026-12-25T19:50:28Z</CreationTime>\n"
    "\t\t\t\t\t\t<LastAccessTime>2026-12-25T19:50:28Z</LastAccessTime>\n\t\t\t\t\t\t"
    "<ExpiryTime>2026-12-25T19:50:28Z</ExpiryTime>\n\t\t\t\t\t\t<Expires>False</Expires>\n"
    "\t\t\t\t\t\t<UsageCount>0</UsageCount>\n\t\t\t\t\t\t<LocationChanged>2026-12-25T19:50:28Z"
    "</LocationChanged>\n\t\t\t\t\t</Times>\n";

struct Sample {
    std::string title, user, password, url, notes;
};

// The hyphen keeps the numbers unique: group 1, entry 11 gives 1-11 and group 11, entry 1 gives
// 11-1, where bare digits would give 111 for both. The quotes, comma, ampersand, angle brackets
// and line break make both formats do their escaping work.
Sample SampleEntry(int group, int entry) {
    const std::string n = std::to_string(group) + "-" + std::to_string(entry);
    return {"Запись " + n, "пользователь" + n, "пароль, \"" + n + "\" & <x>",
            "https://site" + n + ".example.ru/вход", "Заметка " + n + "\nвторая строка"};
}

// The numbered groups sit inside one outer group, Passwords. UUIDs repeat across groups and across
// entries, so they identify nothing here.
std::string KeePassXcXml() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<KeePassFile>\n\t<Meta>\n"
        "\t\t<Generator>KeePassXC</Generator>\n\t</Meta>\n\t<Root>\n\t\t<Group>\n\t\t\t<UUID>"
        "5j/bAgV8RY2BDi+8AXAkmw==</UUID>\n\t\t\t<Name>Passwords</Name>\n";
    for (int g = 0; g < kGroups; ++g) {
        xml +=
            "\t\t\t<Group>\n\t\t\t\t<UUID>fcTdDonwRWmE7WnI8lN7nA==</UUID>\n\t\t\t\t<Name>Группа " +
            std::to_string(g) + "</Name>\n\t\t\t\t<Notes/>\n";
        for (int e = 0; e < kEntriesPerGroup; ++e) {
            const Sample s = SampleEntry(g, e);
            xml +=
                "\t\t\t\t<Entry>\n\t\t\t\t\t<UUID>+/WI23K/Spa6BspXANkW4Q==</UUID>\n"
                "\t\t\t\t\t<IconID>0</IconID>\n\t\t\t\t\t<Tags/>\n";
            xml += kTimes;
            // The last string is a custom field beside the five standard ones; the CSV has no
            // column for it.
            xml += XmlString("Notes", s.notes, false) + XmlString("Password", s.password, true) +
                   XmlString("Title", s.title, false) + XmlString("URL", s.url, false) +
                   XmlString("UserName", s.user, false) + XmlString("ПИН", "1234", true);
            xml +=
                "\t\t\t\t\t<AutoType>\n\t\t\t\t\t\t<Enabled>True</Enabled>\n\t\t\t\t\t\t"
                "<DataTransferObfuscation>0</DataTransferObfuscation>\n\t\t\t\t\t\t"
                "<DefaultSequence/>\n\t\t\t\t\t</AutoType>\n\t\t\t\t\t<History/>\n"
                "\t\t\t\t</Entry>\n";
        }
        xml += "\t\t\t</Group>\n";
    }
    xml += "\t\t</Group>\n\t\t<DeletedObjects/>\n\t</Root>\n</KeePassFile>\n";
    return xml;
}

// The group column spells the XML's nesting as a path, such as Passwords/Группа 7. Values must
// follow the header's order, ten to a line.
std::string KeePassXcCsvFile() {
    std::string csv = kelvane::CsvLine({"Group", "Title", "Username", "Password", "URL", "Notes",
                                        "TOTP", "Icon", "Last Modified", "Created"});
    for (int g = 0; g < kGroups; ++g) {
        for (int e = 0; e < kEntriesPerGroup; ++e) {
            const Sample s = SampleEntry(g, e);
            csv += kelvane::CsvLine({"Passwords/Группа " + std::to_string(g), s.title, s.user,
                                     s.password, s.url, s.notes, "", "0", "2026-12-25T19:50:28Z",
                                     "2026-12-25T19:50:28Z"});
        }
    }
    return csv;
}

// The file once per process, in the temporary directory.
const std::string& FileOf(const std::string& name, std::string (*make)()) {
    // An empty path means not written yet. The library may call a benchmark function several times
    // while it settles the iteration count, and these statics spare it a new file each time. They
    // also keep the returned reference valid until the process ends.
    static std::string xmlPath, csvPath;
    std::string& path = name == "xml" ? xmlPath : csvPath;
    if (path.empty()) {
        path = "/tmp/kelvane-import-bench." + name;
        const std::string bytes = make();
        // Truncates whatever an earlier run left under this name.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

void Import(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        // A fresh set each time, so no import adds to the cards of the one before; freeing it
        // counts in the time.
        Cards karts;
        benchmark::DoNotOptimize(kelvane::ImportFile(karts, path));
    }
    // Read after the loop, hence untimed. The counter is in decimal megabytes.
    state.counters["MB"] = static_cast<double>(kelvane::ReadWholeFile(path, 1u << 30).size()) / 1e6;
}

void BM_floor_read_xml(benchmark::State& state) {
    const std::string& path = FileOf("xml", KeePassXcXml);
    for (auto _ : state) {
        const std::string bytes = kelvane::ReadWholeFile(path, 1u << 30);
        kelvane::RequireText(bytes);
    }
}

void BM_import_xml(benchmark::State& state) {
    Import(state, FileOf("xml", KeePassXcXml));
}

void BM_floor_read_csv(benchmark::State& state) {
    const std::string& path = FileOf("csv", KeePassXcCsvFile);
    for (auto _ : state) {
        const std::string bytes = kelvane::ReadWholeFile(path, 1u << 30);
        kelvane::RequireText(bytes);
    }
}

void BM_import_csv(benchmark::State& state) {
    Import(state, FileOf("csv", KeePassXcCsvFile));
}

BENCHMARK(BM_floor_read_xml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_xml)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_floor_read_csv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_import_csv)->Unit(benchmark::kMillisecond);

}  // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
