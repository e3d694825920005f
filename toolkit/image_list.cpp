/*
 * Supplies icons by image index. ImageList::Icon looks in a cache and calls MakeIcon on the first
 * request for an index; that tries the desktop theme's names in order, then falls back to a glyph
 * painted by DrawGlyph. Drawn icons carry one pixmap per size in kDrawnSizes, so the toolkit can
 * choose a close match.
 */
#include "toolkit/image_list.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStringList>
#include <map>

namespace kt {
namespace {

enum class Glyph {
    kPlus,
    kMinus,
    kCross,
    kExpansion,
    kCopy,
    kFolder,
    kIndent,
    kPin,
    kPencil,
    kBlank
};

struct Image {
    QStringList themeNames;  // first one the theme has wins
    Glyph fallback;
};

const std::map<int, Image>& Images() {
    static const std::map<int, Image> images = {
        {kImagePlus, {{"list-add"}, Glyph::kPlus}},
        {kImageMinus, {{"list-remove"}, Glyph::kMinus}},
        {kImageCross, {{"edit-delete"}, Glyph::kCross}},
        // No theme has a picture for "the sections' expansion is kept": always drawn.
        {kImageExpansion, {{}, Glyph::kExpansion}},
        {kImageCopy, {{"edit-copy"}, Glyph::kCopy}},
        {kImageIndent, {{"format-indent-more"}, Glyph::kIndent}},
        {kImageNewFolder, {{"folder-new"}, Glyph::kFolder}},
        {kImagePin, {{"go-top", "window-pin"}, Glyph::kPin}},
        {kImagePencil, {{"document-edit", "accessories-text-editor"}, Glyph::kPencil}},
    };
    return images;
}

constexpr int kSide = 24;

// Coordinates are units of the kSide grid, with y growing downwards. The caller's scale turns them
// into pixels, and the pen widths grow with it.
void DrawGlyph(QPainter& p, Glyph glyph) {
    const QColor ink(0x30, 0x50, 0x90);
    p.setPen(QPen(ink, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    switch (glyph) {
        case Glyph::kPlus:
            p.drawLine(12, 5, 12, 19);
            p.drawLine(5, 12, 19, 12);
            break;
        case Glyph::kMinus:
            p.drawLine(5, 12, 19, 12);
            break;
        case Glyph::kCross:
            p.setPen(QPen(QColor(0xB0, 0x20, 0x20), 2.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(6, 6, 18, 18);
            p.drawLine(18, 6, 6, 18);
            break;
        case Glyph::kExpansion:
            // An open branch (a box with "−") with two leaves under it, and a closed one (a
            // box with "+") below: the tree as it is shown.
            p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawRect(QRectF(3, 3, 7, 7));
            // Half units centre the sign: the box spans 3 to 10 both ways, so its middle is 6.5.
            p.drawLine(QPointF(5, 6.5), QPointF(8, 6.5));
            p.drawLine(QPointF(6.5, 10), QPointF(6.5, 15));
            p.drawLine(QPointF(6.5, 15), QPointF(11, 15));
            p.drawLine(QPointF(13, 6.5), QPointF(21, 6.5));
            p.drawLine(QPointF(13, 15), QPointF(21, 15));
            // This box is lower, 17 to 22, so its signs centre on y = 19.5.
            p.drawRect(QRectF(3, 17, 7, 5));
            p.drawLine(QPointF(5, 19.5), QPointF(8, 19.5));
            p.drawLine(QPointF(6.5, 18), QPointF(6.5, 21));
            p.drawLine(QPointF(13, 19.5), QPointF(21, 19.5));
            break;
        case Glyph::kCopy:
            p.drawRect(4, 4, 10, 12);
            // Blanks the part of the back sheet that the front one covers, x 10 to 14 and y 8 to
            // 16; without it the back outline would show through.
            p.fillRect(10, 8, 10, 12, Qt::white);
            p.drawRect(10, 8, 10, 12);
            break;
        case Glyph::kFolder: {
            QPainterPath folder;
            folder.moveTo(3, 7);
            folder.lineTo(9, 7);
            folder.lineTo(11, 9);
            folder.lineTo(21, 9);
            folder.lineTo(21, 19);
            folder.lineTo(3, 19);
            folder.closeSubpath();
            // The fill comes before the outline, as it would otherwise paint over the inner half
            // of the line.
            p.fillPath(folder, QColor(0xE8, 0xC0, 0x50));
            p.drawPath(folder);
            p.drawLine(12, 11, 12, 17);
            p.drawLine(9, 14, 15, 14);
            break;
        }
        case Glyph::kIndent:
            p.drawLine(4, 5, 20, 5);
            // The middle line starts at 10 rather than 4 to leave room for the arrowhead, whose
            // tip is at (7, 12).
            p.drawLine(10, 12, 20, 12);
            p.drawLine(4, 19, 20, 19);
            p.drawLine(4, 9, 7, 12);
            p.drawLine(7, 12, 4, 15);
            break;
        case Glyph::kPin:
            p.drawLine(5, 5, 19, 5);
            p.drawLine(12, 9, 12, 20);
            p.drawLine(7, 14, 12, 9);
            p.drawLine(12, 9, 17, 14);
            break;
        case Glyph::kPencil:
            p.drawLine(6, 18, 18, 6);
            p.drawLine(5, 19, 7, 19);
            p.drawLine(15, 5, 19, 9);
            break;
        case Glyph::kBlank:
            p.drawRect(5, 5, 14, 14);
            break;
    }
}

// The glyphs are drawn on a 24 × 24 grid. The icon holds them drawn afresh at every size a
// tool bar asks for, at 1× up to 4× scaling, so none is a blurred enlargement of another.
constexpr int kDrawnSizes[] = {16, 20, 24, 32, 40, 48, 64};

QPixmap DrawnPixmap(Glyph glyph, int side) {
    QPixmap pixmap(side, side);
    // A new pixmap's content is undefined, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The division must be in floating point: 16 / 24 in integers would be 0 and nothing would
    // show. For side 48 the factor is 2, so the plus sign's upright runs from (24, 10) to (24, 38)
    // with a pen 5 pixels wide.
    painter.scale(side / static_cast<qreal>(kSide), side / static_cast<qreal>(kSide));
    DrawGlyph(painter, glyph);
    // The painter lets go of the pixmap before it is handed out.
    painter.end();
    return pixmap;
}

QIcon DrawnIcon(Glyph glyph) {
    QIcon icon;
    for (const int side : kDrawnSizes)
        icon.addPixmap(DrawnPixmap(glyph, side));
    return icon;
}

QIcon MakeIcon(int index) {
    const auto found = Images().find(index);
    // An index missing from the table gets a plain square, not an empty icon.
    if (found == Images().end())
        return DrawnIcon(Glyph::kBlank);
    for (const QString& name : found->second.themeNames) {
        QIcon themed = QIcon::fromTheme(name);
        // A null icon means the theme lacks that name. For kImagePin, "go-top" is tried, then
        // "window-pin", then the pin is drawn.
        if (!themed.isNull())
            return themed;
    }
    return DrawnIcon(found->second.fallback);
}

}  // namespace

QIcon ImageList::Icon(int index) const {
    // Shared by all ImageList objects and kept until the program ends, so an icon already handed
    // out does not follow a later change of theme.
    static std::map<int, QIcon> cache;
    auto [it, inserted] = cache.try_emplace(index);
    if (inserted)
        it->second = MakeIcon(index);
    return it->second;
}

}  // namespace kt
