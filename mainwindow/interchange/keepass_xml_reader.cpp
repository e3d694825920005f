// Reads KeePass 2 XML with QXmlStreamReader, which expands no entity of its own accord and
// never fetches one: a DOCTYPE that declares any is refused outright.
#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "mainwindow/interchange/keepass_xml.h"
#include "store/import_text.h"

namespace kelvane {
namespace {

// ReadGroup never takes a group with this UUID for the recycle bin, even when the file's
// RecycleBinUUID holds the same value.
constexpr QStringView kNoUuid = u"AAAAAAAAAAAAAAAAAAAAAA==";

// Reads the file once, front to back. Each reading method is entered on the start tag of its
// element and returns on that element's end tag, or throws; NextChild depends on this to tell a
// child from the end of its parent.
class KeePassXmlImport {
public:
    // Read through a buffer device, in blocks: given the whole array, the reader copies what
    // is left of it again and again, and a large file takes many times as long.
    KeePassXmlImport(std::string_view bytes, const ImportProgress& progress)
        : data_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
          device_(&data_),
          size_(bytes.size()),
          progress_(progress) {
        device_.open(QIODevice::ReadOnly);
        xml_.setDevice(&device_);
    }

    InterchangeGroup Read() {
        StartRootElement();
        std::optional<InterchangeGroup> root;
        while (NextChild()) {
            if (xml_.name() == u"Meta") {
                ReadMeta();
            } else if (xml_.name() == u"Root") {
                root = ReadRoot();
            } else {
                Skip();
            }
        }
        // The root element is closed here. Reading on to the end of the document makes anything
        // malformed after it an error too, instead of being left unread.
        while (!xml_.atEnd()) {
            Advance();
        }
        if (!root) {
            throw ImportError("Строка " + std::to_string(xml_.lineNumber()) +
                              ": в KeePassFile нет элемента Root с группой записей");
        }
        return std::move(*root);
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailIn(xml_.name().toString(), what); }

    // For a caller that has already moved the reader off the element it complains of, so that the
    // current name is no longer the right one.
    [[noreturn]] void FailIn(const QString& element, const std::string& what) const {
        throw ImportError("Строка " + std::to_string(xml_.lineNumber()) + ", элемент <" +
                          element.toStdString() + ">: " + what);
    }

    [[noreturn]] void FailXml() const {
        throw ImportError("Строка " + std::to_string(xml_.lineNumber()) + ", столбец " +
                          std::to_string(xml_.columnNumber()) +
                          ": XML повреждён: " + xml_.errorString().toStdString());
    }

    // Every token of the import is read here, so the error, DOCTYPE and entity checks hold inside
    // skipped elements as well. Input that stops short also ends as a reader error.
    QXmlStreamReader::TokenType Advance() {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (xml_.hasError()) {
            FailXml();
        }
        if (token == QXmlStreamReader::DTD) {
            CheckDoctype();
        } else if (token == QXmlStreamReader::EntityReference) {
            // The predefined references, such as &amp;, arrive already resolved as Characters;
            // this token comes only for a name the reader could not resolve.
            Fail("ссылка на сущность &" + xml_.name().toString().toStdString() +
                 "; не раскрывается");
        }
        return token;
    }

    void CheckDoctype() {
        // The parser's own list of entities is backed by a search of the raw text. A percent sign
        // anywhere in the DOCTYPE is refused too, since it introduces parameter entities; a bare
        // <!DOCTYPE KeePassFile> passes.
        if (!xml_.entityDeclarations().isEmpty() || xml_.text().contains(u"<!ENTITY") ||
            xml_.text().contains(u"%")) {
            throw ImportError("Строка " + std::to_string(xml_.lineNumber()) +
                              ": DOCTYPE объявляет сущности (ENTITY); такой XML не читается");
        }
    }

    void StartRootElement() {
        while (Advance() != QXmlStreamReader::StartElement) {
            if (xml_.atEnd()) {
                FailXml();
            }
        }
        if (xml_.name() != u"KeePassFile") {
            Fail("это не XML KeePass: корневой элемент должен быть <KeePassFile>");
        }
    }

    // Moves to the next child element of the current one; false at the current one's end.
    bool NextChild() {
        // The caller must consume each child to its end tag, with Text, Skip or a Read method,
        // before asking for the next one; otherwise the child's end tag would be taken for the
        // parent's. Indentation, comments and processing instructions are passed over.
        while (true) {
            const QXmlStreamReader::TokenType token = Advance();
            if (token == QXmlStreamReader::StartElement) {
                return true;
            }
            if (token == QXmlStreamReader::EndElement || xml_.atEnd()) {
                return false;
            }
            if (token == QXmlStreamReader::Characters && !xml_.isWhitespace()) {
                Fail("текст там, где ожидаются элементы");
            }
        }
    }

    void Skip() {
        // Counts the element already open, so for <Times><A/></Times> the depth goes 1, 2, 1, 0. A
        // counter instead of recursion keeps deep nesting in ignored elements off the call stack.
        int depth = 1;
        while (depth > 0) {
            const QXmlStreamReader::TokenType token = Advance();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
            } else if (token == QXmlStreamReader::EndElement) {
                --depth;
            } else if (xml_.atEnd()) {
                FailXml();
            }
        }
    }

    // The text of an element that holds nothing but text, at most limit bytes of UTF-8.
    std::string Text(std::size_t limit, const char* what) {
        // Kept now because the reader will stand on a text token, which has no name, if the limit
        // is passed.
        const QString element = xml_.name().toString();
        QString text;
        while (true) {
            const QXmlStreamReader::TokenType token = Advance();
            if (token == QXmlStreamReader::Characters) {
                text += xml_.text();
                // A string never has fewer UTF-8 bytes than UTF-16 units, so more units than the
                // limit already means too many bytes, and the rest need not be gathered. The exact
                // check follows the loop: with a limit of 4, three Cyrillic letters pass here as 3
                // units and fail there as 6 bytes.
                if (static_cast<std::size_t>(text.size()) > limit) {
                    break;
                }
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            } else if (token == QXmlStreamReader::StartElement) {
                Fail("элемент внутри текста");
            } else if (xml_.atEnd()) {
                FailXml();
            }
        }
        std::string utf8 = text.toStdString();
        if (utf8.size() > limit) {
            FailIn(element, std::string(what) + " длиннее " + std::to_string(limit) + " байт");
        }
        return utf8;
    }

    void ReadMeta() {
        while (NextChild()) {
            if (xml_.name() == u"RecycleBinUUID") {
                recycleBin_ = QString::fromStdString(Text(kMaxImportNameBytes, "UUID"));
            } else if (xml_.name() == u"RecycleBinEnabled") {
                // Only the exact text False turns the bin off; an empty or different value leaves
                // it on, as does a missing element.
                recycleBinEnabled_ = Text(kMaxImportNameBytes, "флаг") != "False";
            } else if (xml_.name() == u"Binaries") {
                // An empty Binaries element is accepted: NextChild has then already consumed its
                // end tag, so no Skip is needed.
                if (NextChild()) {
                    Fail(
                        "вложенные файлы (Binary) не переносятся; удалите вложения и выгрузите "
                        "базу снова");
                }
            } else {
                Skip();
            }
        }
    }

    InterchangeGroup ReadRoot() {
        std::optional<InterchangeGroup> root;
        while (NextChild()) {
            if (xml_.name() == u"Group") {
                if (root) {
                    Fail("в Root больше одной группы");
                }
                // If the top group is itself the recycle bin, an empty group stands in for it, so
                // the file still counts as having a group.
                root = ReadGroup(0).value_or(InterchangeGroup{});
            } else {
                Skip();
            }
        }
        if (!root) {
            Fail("в Root нет группы");
        }
        return std::move(*root);
    }

    // nullopt for the recycle bin, whose entries were deleted.
    std::optional<InterchangeGroup> ReadGroup(std::size_t depth) {
        // The top group has depth 0, so groups at depth kMaxImportDepth are still read and the
        // next level is refused. This also bounds the recursion.
        if (depth > kMaxImportDepth) {
            Fail("группы вложены глубже " + std::to_string(kMaxImportDepth));
        }
        InterchangeGroup group;
        QString uuid;
        while (NextChild()) {
            // A view into the reader's own data, good only until the next token; each branch
            // compares it before reading further.
            const QStringView name = xml_.name();
            if (name == u"UUID") {
                uuid = QString::fromStdString(Text(kMaxImportNameBytes, "UUID"));
            } else if (name == u"Name") {
                group.name = Text(kMaxImportNameBytes, "название группы");
            } else if (name == u"Notes") {
                group.notes = WithLfBreaks(Text(kMaxImportValueBytes, "заметки"));
            } else if (name == u"Entry") {
                group.entries.push_back(ReadEntry());
            } else if (name == u"Group") {
                if (std::optional<InterchangeGroup> child = ReadGroup(depth + 1)) {
                    group.groups.push_back(std::move(*child));
                }
            } else {
                Skip();
            }
        }
        // Decided after the loop, since the UUID may stand after other children. The bin's
        // contents are therefore read and checked like any others, and a fault inside them still
        // stops the import.
        if (recycleBinEnabled_ && !uuid.isEmpty() && uuid == recycleBin_ && uuid != kNoUuid) {
            return std::nullopt;
        }
        return group;
    }

    // Characters are counted against the size in bytes: an estimate that never passes it.
    void TellProgress() {
        // Entries are counted only when there is a callback. The call comes as an entry starts, so
        // entries in the recycle bin count, while old versions inside a skipped History do not.
        if (progress_ && ++entries_ % kProgressStep == 0) {
            const auto read = static_cast<std::uint64_t>(xml_.characterOffset());
            progress_(std::min<std::uint64_t>(read, size_), size_);
        }
    }

    InterchangeEntry ReadEntry() {
        TellProgress();
        InterchangeEntry entry;
        while (NextChild()) {
            if (xml_.name() == u"String") {
                ReadString(entry);
            } else if (xml_.name() == u"Binary") {
                // Only a Binary directly under the entry stops the import; one inside History is
                // skipped along with it.
                Fail(
                    "вложенный файл записи не переносится; удалите вложения и выгрузите базу "
                    "снова");
            } else {
                Skip();  // History, Times, AutoType, ...
            }
        }
        return entry;
    }

    // Key and Value may come in either order, so the field is stored only after both had their
    // chance. A missing Value gives an empty string, while a missing Key is an error.
    void ReadString(InterchangeEntry& entry) {
        std::optional<std::string> key;
        std::optional<std::string> value;
        bool hidden = false;
        while (NextChild()) {
            if (xml_.name() == u"Key") {
                key = Text(kMaxImportNameBytes, "имя поля");
            } else if (xml_.name() == u"Value") {
                // Taken before Text, which moves the reader off the start tag and its attributes.
                const QXmlStreamAttributes attributes = xml_.attributes();
                hidden = attributes.value(QLatin1StringView("Protected")) == u"True" ||
                         attributes.value(QLatin1StringView("ProtectInMemory")) == u"True";
                value = Text(kMaxImportValueBytes, "значение");
            } else {
                Skip();
            }
        }
        if (!key) {
            Fail("у поля нет Key");
        }
        Store(entry, std::move(*key), value.value_or(std::string()), hidden);
    }

    // Names are matched exactly, so "title" becomes a field of the entry's own. A repeated
    // standard name overwrites the earlier value, while repeated own names are all kept. The
    // hidden flag matters only for own fields.
    void Store(InterchangeEntry& entry, std::string key, std::string value, bool hidden) {
        if (key == "Title") {
            entry.title = std::move(value);
        } else if (key == "UserName") {
            entry.userName = std::move(value);
        } else if (key == "Password") {
            entry.password = std::move(value);
        } else if (key == "URL") {
            entry.url = std::move(value);
        } else if (key == "Notes") {
            entry.notes = WithLfBreaks(value);
        } else if (key == "otp") {
            entry.totp = std::move(value);
        } else {
            // Checked before adding, so an entry can hold exactly kMaxImportFields own fields; the
            // standard ones do not count.
            if (entry.fields.size() == kMaxImportFields) {
                Fail("больше " + std::to_string(kMaxImportFields) + " полей записи");
            }
            entry.fields.push_back({std::move(key), std::move(value), hidden});
        }
    }

    // Borrows the caller's bytes without copying them. It is declared before device_, which points
    // to it, and device_ before xml_, which reads from it, so each outlives its user.
    QByteArray data_;
    QBuffer device_;
    QXmlStreamReader xml_;
    std::uint64_t size_;
    const ImportProgress& progress_;
    std::size_t entries_ = 0;
    // Filled by ReadMeta and compared in ReadGroup, so the bin is recognised only when Meta comes
    // before Root.
    QString recycleBin_;
    bool recycleBinEnabled_ = true;
};

}  // namespace

InterchangeGroup ReadKeePassXml(std::string_view bytes, const ImportProgress& progress) {
    RequireText(bytes);
    // The importer lives for this one expression, within the life of the borrowed bytes and of
    // progress, to which it keeps a reference.
    return KeePassXmlImport(bytes, progress).Read();
}

}  // namespace kelvane
