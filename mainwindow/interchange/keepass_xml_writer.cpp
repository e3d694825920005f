/*
 * Turns a tree of groups into KeePass XML held in memory. KeePassXml owns the buffer and wipes it,
 * while KeePassXmlExport streams into it: a short Meta, then the root group, which recurses
 * through its entries and child groups. The element and field names match those the reader looks
 * for, so an export can be imported again.
 */
#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QXmlStreamWriter>

#include "base/wipe_memory.h"
#include "mainwindow/interchange/keepass_xml.h"

namespace kelvane {
namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

class KeePassXmlExport {
public:
    // The writer keeps a pointer to out, so out must outlive this object.
    explicit KeePassXmlExport(QByteArray& out) : xml_(&out) { xml_.setAutoFormatting(true); }

    void Write(const InterchangeGroup& root) {
        xml_.writeStartDocument(QStringLiteral("1.0"), true);
        xml_.writeStartElement(QStringLiteral("KeePassFile"));
        xml_.writeStartElement(QStringLiteral("Meta"));
        xml_.writeTextElement(QStringLiteral("Generator"), QStringLiteral("Kelvane"));
        xml_.writeTextElement(QStringLiteral("DatabaseName"), Text(root.name));
        xml_.writeEndElement();
        xml_.writeStartElement(QStringLiteral("Root"));
        WriteGroup(root);
        xml_.writeEndElement();
        xml_.writeEndElement();
        xml_.writeEndDocument();
        // The writer's error state stays set once a write fails, so one check at the end covers
        // the whole tree.
        if (xml_.hasError()) {
            throw StoreError("Не удалось составить XML выгрузки");
        }
    }

private:
    void WriteUuid() {
        // The 16 raw bytes of the UUID in Base64, 24 characters long, not the usual hexadecimal
        // form with dashes.
        xml_.writeTextElement(QStringLiteral("UUID"),
                              QString::fromLatin1(QUuid::createUuid().toRfc4122().toBase64()));
    }

    void WriteGroup(const InterchangeGroup& group) {
        xml_.writeStartElement(QStringLiteral("Group"));
        WriteUuid();
        xml_.writeTextElement(QStringLiteral("Name"), Text(group.name));
        xml_.writeTextElement(QStringLiteral("Notes"), Text(group.notes));
        for (const InterchangeEntry& entry : group.entries) {
            WriteEntry(entry);
        }
        for (const InterchangeGroup& child : group.groups) {
            WriteGroup(child);
        }
        xml_.writeEndElement();
    }

    void WriteEntry(const InterchangeEntry& entry) {
        xml_.writeStartElement(QStringLiteral("Entry"));
        WriteUuid();
        WriteString("Title", entry.title, false);
        WriteString("UserName", entry.userName, false);
        WriteString("Password", entry.password, true);
        WriteString("URL", entry.url, false);
        WriteString("Notes", entry.notes, false);
        // Own fields keep their order and hidden flag. The otp string is left out when empty,
        // whereas the five standard strings are written even without a value.
        for (const InterchangeField& field : entry.fields) {
            WriteString(field.name, field.value, field.hidden);
        }
        if (!entry.totp.empty()) {
            WriteString("otp", entry.totp, true);
        }
        xml_.writeEndElement();
    }

    void WriteString(const std::string& key, const std::string& value, bool hidden) {
        xml_.writeStartElement(QStringLiteral("String"));
        xml_.writeTextElement(QStringLiteral("Key"), Text(key));
        xml_.writeStartElement(QStringLiteral("Value"));
        // The flag only marks the value, which is written as readable text either way. Without the
        // attribute the reader takes the field as not hidden.
        if (hidden) {
            xml_.writeAttribute(QStringLiteral("ProtectInMemory"), QStringLiteral("True"));
        }
        xml_.writeCharacters(Text(value));
        xml_.writeEndElement();
        xml_.writeEndElement();
    }

    QXmlStreamWriter xml_;
};

}  // namespace

std::string KeePassXml(const InterchangeGroup& root) {
    QByteArray out;
    // The buffer holds every secret in the clear: overwritten before it is released.
    const struct WipeOut {
        QByteArray& out;
        ~WipeOut() { WipeMemory(out.data(), static_cast<std::size_t>(out.size())); }
    } wipeOut{out};
    KeePassXmlExport(out).Write(root);
    // The copy is made before wipeOut is destroyed, and wipeOut goes before out because it is
    // declared later. The wipe also runs when Write throws.
    return out.toStdString();
}

}  // namespace kelvane
