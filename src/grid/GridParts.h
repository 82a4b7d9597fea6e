#pragma once
// The pieces the grid classes share: the title row, the row indicator, the cream fill, and
// the checks of their commands. Internal to the grid files.

#include "DataGrids.h"

#include "Prompts.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <functional>

namespace GridParts {
// Query sets give their fields this width; fields declared elsewhere may carry none.
constexpr int DefaultColumnWidth = 75;
// The operator holds the right, or has been told not and the command ends (EAbort).
void RequireRight(int rightNo);
// A value typed for a field (a batch change); a text the field cannot take is refused with
// the field's caption, not its stored name.
void SetTypedValue(TField &field, const QString &text);
} // namespace GridParts

// ---- header pieces ----

// The title row; in TpzDBGrid it draws the sort marks of the title clicks. A marked title
// keeps its caption clear of the mark: the caption is laid out in the room left of it.
class TGridHeader : public QHeaderView
{
public:
    explicit TGridHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent) {}
    TpzDBGrid *MarkSource = nullptr;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
        size.rwidth() += MarkRoom(logicalIndex);
        return size;
    }

    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        const int mark = MarkOf(logicalIndex);
        if (mark < 0 || !rect.isValid()) {
            painter->save();
            QHeaderView::paintSection(painter, rect, logicalIndex);
            painter->restore();
            return;
        }
        PaintMarkedSection(painter, rect, logicalIndex);
        PaintMark(painter, rect, mark);
    }

private:
    // The place of the section's column among the marks, or -1 when it carries none.
    int MarkOf(int logicalIndex) const
    {
        if (!MarkSource)
            return -1;
        const auto &marks = MarkSource->m_marks;
        for (int i = 0; i < marks.size(); ++i)
            if (marks[i].first == logicalIndex)
                return i;
        return -1;
    }

    // The width at the right of a marked title that its mark takes: the arrow, and before it
    // the mark's number when several columns are marked.
    int MarkRoom(int logicalIndex) const
    {
        if (MarkOf(logicalIndex) < 0)
            return 0;
        return MarkSource->m_marks.size() > 1 ? 28 : 16;
    }

    void PaintMarkedSection(QPainter *painter, const QRect &rect, int logicalIndex) const
    {
        QStyleOptionHeaderV2 option;
        initStyleOption(&option);
        initStyleOptionForIndex(&option, logicalIndex);
        option.rect = rect;
        QStyleOptionHeaderV2 caption = option;
        caption.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
        caption.rect.setRight(std::min(caption.rect.right(), rect.right() - MarkRoom(logicalIndex)));
        const QString text =
            model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
        caption.text = caption.fontMetrics.elidedText(text, textElideMode(), caption.rect.width());
        painter->save();
        painter->setClipRect(rect);
        style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
        if (caption.rect.width() > 0)
            style()->drawControl(QStyle::CE_HeaderLabel, &caption, painter, this);
        painter->restore();
    }

    void PaintMark(QPainter *painter, const QRect &rect, int mark) const
    {
        const auto &marks = MarkSource->m_marks;
        const int x = rect.right() - 10;
        const int y = rect.center().y();
        QPolygon arrow;
        if (marks[mark].second)
            arrow << QPoint(x - 4, y - 2) << QPoint(x + 4, y - 2) << QPoint(x, y + 3);
        else
            arrow << QPoint(x - 4, y + 2) << QPoint(x + 4, y + 2) << QPoint(x, y - 3);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(palette().color(QPalette::WindowText));
        painter->setPen(Qt::NoPen);
        painter->drawPolygon(arrow);
        if (marks.size() > 1) {
            QFont small = painter->font();
            small.setPixelSize(8);
            painter->setFont(small);
            painter->setPen(palette().color(QPalette::WindowText));
            painter->drawText(QRect(x - 16, rect.top(), 10, rect.height()), Qt::AlignCenter,
                              QString::number(mark + 1));
        }
        painter->restore();
    }
};

// The row indicator: each row's 1-based number, the current row's in bold.
class TIndicatorHeader : public QHeaderView
{
public:
    explicit TIndicatorHeader(QTableView *view) : QHeaderView(Qt::Vertical, view), m_view(view)
    {
        setDefaultAlignment(Qt::AlignCenter);
        setSectionResizeMode(QHeaderView::Fixed);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        painter->save();
        if (m_view->currentIndex().isValid() && m_view->currentIndex().row() == logicalIndex) {
            QFont bold = painter->font();
            bold.setBold(true);
            painter->setFont(bold);
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }

private:
    QTableView *m_view;
};

// Cream fill of the rows the grid names, unless they are selected.
class TGridDelegate : public QStyledItemDelegate
{
public:
    TGridDelegate(QObject *parent, std::function<bool(int row)> creamAt)
        : QStyledItemDelegate(parent), m_creamAt(std::move(creamAt))
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!(option->state & QStyle::State_Selected) && m_creamAt(index.row()))
            option->backgroundBrush = GridCream;
    }

private:
    std::function<bool(int row)> m_creamAt;
};
