// KeePass 2 XML read and written without a window, and refused with the line and element
// named when it is not what it should be.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "mainwindow/interchange/keepass_xml.h"
#include "store/interchange.h"

namespace {

using kelvane::ImportError;
using kelvane::InterchangeEntry;
using kelvane::InterchangeGroup;

std::string File(const std::string& rootContent, const std::string& meta = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KeePassFile>\n<Meta>" + meta +
           "</Meta>\n<Root>\n<Group><Name>Root</Name>\n" + rootContent +
           "</Group>\n</Root>\n</KeePassFile>\n";
}

std::string Entry(const std::string& strings) {
    return "<Entry><UUID>AAAAAAAAAAAAAAAAAAAAAQ==</UUID>" + strings + "</Entry>\n";
}

// Key and value go in unescaped, so a test writes its own entities, and can also put in bytes that
// XML forbids. The attribute needs its own leading space.
std::string String(const std::string& key, const std::string& value,
                   const std::string& attribute = "") {
    return "<String><Key>" + key + "</Key><Value" + attribute + ">" + value + "</Value></String>";
}

TEST(KeePassXml, ReadsGroupsEntriesFieldsAndFlags) {
    // Two things here must not reach the result: the old version inside History, and the group
    // whose UUID matches RecycleBinUUID in Meta, together with its entry.
    const std::string bytes = File(
        Entry(String("Title", "Ящик") + String("UserName", "иван") +
              String("Password", "p&amp;&lt;q&gt;", " ProtectInMemory=\"True\"") +
              String("URL", "https://x") + String("Notes", "a\r\nb") +
              String("ПИН", "12", " Protected=\"True\"") + String("Вопрос", "") +
              "<Binaries/><History>" + Entry(String("Title", "старая версия")) + "</History>") +
            "<Group><UUID>bin</UUID><Name>Корзина</Name>" + Entry(String("Title", "удалено")) +
            "</Group><Group><Name>Работа</Name><Notes>о работе</Notes></Group>",
        "<RecycleBinEnabled>True</RecycleBinEnabled><RecycleBinUUID>bin</RecycleBinUUID>"
        "<Binaries/>");
    InterchangeEntry box;
    box.title = "Ящик";
    box.userName = "иван";
    box.password = "p&<q>";
    box.url = "https://x";
    // XML parsing turns the \r\n of the file into a single \n.
    box.notes = "a\nb";
    // The standard keys fill members of their own, so just the other two strings land in fields,
    // in file order. The flag follows the Protected attribute, and an empty value still makes a
    // field.
    box.fields = {{"ПИН", "12", true}, {"Вопрос", "", false}};
    const InterchangeGroup expected{"Root", "", {box}, {{"Работа", "о работе", {}, {}}}};
    EXPECT_EQ(kelvane::ReadKeePassXml(bytes), expected);
}

TEST(KeePassXml, WrittenFileReadsBackWhole) {
    InterchangeEntry entry;
    // These values hold the characters that have to be escaped in XML; the password has ]]>, which
    // may not stand as it is in element text.
    entry.title = "Ящик <1> & \"2\"";
    entry.userName = "иван";
    entry.password = "]]> p";
    entry.url = "https://x/?a=1&b=2";
    entry.notes = "строка 1\nстрока, \"2\"";
    entry.totp = "otpauth://totp/x?secret=A";
    entry.fields = {{"ПИН", "12", true}, {"Вопрос", "кот", false}};
    const InterchangeGroup root{"Kelvane", "", {entry}, {{"Пустая", "", {}, {}}}};
    const std::string xml = kelvane::KeePassXml(root);
    // The round trip below would also pass if writer and reader shared a wrong attribute or key,
    // so the text itself is checked: a protected field is written in plain text with
    // ProtectInMemory, and totp goes under the key otp.
    EXPECT_NE(xml.find("<Value ProtectInMemory=\"True\">12</Value>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Key>otp</Key>"), std::string::npos);
    EXPECT_EQ(kelvane::ReadKeePassXml(xml), root);
}

TEST(KeePassXml, RefusesBadFilesNamingLineAndElement) {
    const std::string laughs =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [\n<!ENTITY a \"aaaaaaaaaa\">\n"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n]>\n<KeePassFile>&b;</KeePassFile>\n";
    const std::string external =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY x SYSTEM "
        "\"file:///etc/passwd\">]>\n<KeePassFile><Root><Group><Name>&x;</Name></Group></Root>"
        "</KeePassFile>";
    // A parameter entity is used inside the DOCTYPE itself, so the refusal can't wait for a
    // reference in the body; there is none.
    const std::string parameter =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile [<!ENTITY % p SYSTEM "
        "\"http://127.0.0.1:9/x.dtd\"> %p;]>\n<KeePassFile/>";
    const std::string undeclared =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE KeePassFile SYSTEM \"http://127.0.0.1:9/x.dtd\">\n"
        "<KeePassFile><Root><Group><Name>&x;</Name></Group></Root></KeePassFile>";
    std::string deep;
    // With the group that File adds this makes 103 levels, over the limit of 100. The tags are
    // balanced, so depth is all there is to refuse.
    for (int i = 0; i < 102; ++i) {
        deep += "<Group><Name>g</Name>";
    }
    for (int i = 0; i < 102; ++i) {
        deep += "</Group>";
    }
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<?xml version=\"1.0\"?>\n<KeePassFile>\n<Root><Group>\n", "Строка 4"},
        {"<?xml version=\"1.0\"?>\n<KeePassFile>\n<Root></Meta>", "Строка 3, столбец"},
        {laughs, "Строка 5: DOCTYPE объявляет сущности"},
        {external, "DOCTYPE объявляет сущности"},
        {parameter, "DOCTYPE объявляет сущности"},
        {undeclared, "Строка 3"},
        {"<html><body/></html>", "элемент <html>: это не XML KeePass"},
        {"<KeePassFile><Meta/></KeePassFile>", "нет элемента Root"},
        {File(
             Entry(String("Title", "a") + "\n<Binary><Key>f.txt</Key><Value Ref=\"0\"/></Binary>")),
         "Строка 7, элемент <Binary>: вложенный файл"},
        {File("", "<Binaries><Binary ID=\"0\">AAAA</Binary></Binaries>"),
         "элемент <Binary>: вложенные файлы"},
        {File(Entry(String("Notes", std::string((1 << 20) + 1, 'x')))),
         "элемент <Value>: значение длиннее 1048576 байт"},
        {File(Entry("<String><Value>v</Value></String>")), "элемент <String>: у поля нет Key"},
        {File(Entry(String("Title", "a\x01"))), "Строка 6: двоичные данные (байт 0x01)"},
        {File(deep), "группы вложены глубже 100"},
        {File("text where groups go"), "текст там, где ожидаются элементы"},
    };
    for (const auto& [bytes, part] : cases) {
        try {
            kelvane::ReadKeePassXml(bytes);
            // Reached when nothing was thrown. The cut to 120 bytes keeps the megabyte case from
            // flooding the log; an exception of another type is not caught here and fails the
            // whole test.
            ADD_FAILURE() << "no error for " << bytes.substr(0, 120);
        } catch (const ImportError& error) {
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos)
                << error.what() << "\nlacks: " << part;
        }
    }
}

}  // namespace
