#pragma once

class TForm1;

// "&Импорт…" and "&Экспорт…" in the menu "&База": password lists of other keepers read into a
// new section, and the cards written out as KeePass 2 XML or KeePassXC CSV.
void AddImportExportItems(TForm1& form);
