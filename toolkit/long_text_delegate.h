#pragma once

#include <QStyledItemDelegate>

namespace kt {

// An item delegate for texts of any length: what it paints is cut to what the item's
// rectangle can show, what it measures to kWidestMeasuredText (long_text.h).
class LongTextDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QString displayText(const QVariant& value, const QLocale& locale) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace kt
