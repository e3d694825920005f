/*
 * Prints cards in nearly the brace layout of the tests' expected tables, so GoogleTest can show
 * both sides of a failed comparison.
 */
#include "tests/interchange/card_print.h"

void PrintTo(const tzapkart& entry, std::ostream* out) {
    *out << "{\"" << entry.name << "\", \"" << entry.value << "\", " << int{entry.attr} << "}";
}

void PrintTo(const tkart& card, std::ostream* out) {
    *out << "\n{" << card.parent << ", " << card.id << ", \"" << card.name << "\", {";
    for (const tzapkart& entry : card.entries) {
        PrintTo(entry, out);
        *out << " ";
    }
    *out << "}, \"" << card.notes << "\", " << card.expanded << "}";
}
