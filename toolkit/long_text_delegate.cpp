/*
 * Shortens item text twice: displayText, which initStyleOption calls for measuring and painting
 * alike, caps strings at a fixed width, and paint then cuts to the real rectangle.
 */
#include "toolkit/long_text_delegate.h"

#include <QApplication>
#include <QStyle>

#include "toolkit/long_text.h"

namespace kt {

QString LongTextDelegate::displayText(const QVariant& value, const QLocale& locale) const {
    // Other types, such as numbers and dates, keep the base class's locale formatting.
    if (value.userType() != QMetaType::QString)
        return QStyledItemDelegate::displayText(value, locale);
    return QStyledItemDelegate::displayText(
        StartCoveringWidth(value.toString(), kWidestMeasuredText), locale);
}

// As QStyledItemDelegate paints, with the text cut to the item's width before the style
// elides it.
void LongTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    item.text = StartCoveringWidth(item.text, item.rect.width());
    // An option without a widget is drawn in the application's style.
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
}

}  // namespace kt
