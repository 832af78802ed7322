// List boxes: rows in a fixed-width font under a heading row of column
// titles.
#include "runtime/qt/backend.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QListWidget>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace uir::qt {

namespace {

QFont monoFont(const QFont &base)
{
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setPointSizeF(base.pointSizeF());
    return f;
}

// List rows with a little air above and below the text.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(0, 6);
    }
};

// A list that says so when it has no row: a line of its own, in the
// placeholder colour, that is not a row (nothing to choose).
class ListView : public QListWidget {
public:
    ListView(const QString &empty, QWidget *parent) : QListWidget(parent), m_empty(empty) {}

protected:
    void paintEvent(QPaintEvent *e) override
    {
        QListWidget::paintEvent(e);
        if (count() > 0 || m_empty.isEmpty())
            return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.setFont(QApplication::font());
        p.drawText(viewport()->rect().adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   m_empty);
    }

private:
    const QString m_empty;
};

} // namespace

void buildList(QtBackend &backend, QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    const int panel = v.panel, id = v.id;
    auto *box = new QWidget(canvas);
    auto *lay = new QVBoxLayout(box);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(1);
    auto *list = new ListView(qs(d.emptyText), box);
    const QFont mono = monoFont(list->font());
    list->setFont(mono);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setTextElideMode(Qt::ElideNone);
    list->setItemDelegate(new RowDelegate(list));
    QRect boxRect = rect;
    if (!d.label.empty()) {
        // The heading row over the rows: the column titles, in the rows'
        // own font so that they stand over their columns.
        auto *heading = new QLabel(box);
        heading->setTextFormat(Qt::PlainText);
        QFont bold = mono;
        bold.setBold(true);
        heading->setFont(bold);
        heading->setText(qs(d.label));
        // Row text starts after the list's frame and the item's margin.
        const int indent =
            list->frameWidth() + list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        heading->setContentsMargins(indent, 0, 0, 0);
        lay->addWidget(heading);
        const int h = QFontMetrics(bold).height() + 1;
        boxRect.adjust(0, -h - lay->spacing(), 0, 0);
    }
    lay->addWidget(list, 1);
    QObject::connect(list, &QListWidget::currentRowChanged, &backend,
                     [&backend, panel, id](int row) { backend.onRowChanged(panel, id, row); });
    QObject::connect(list, &QListWidget::clicked, &backend, [&backend, panel, id] { backend.onRowChosen(panel, id); });
    QObject::connect(list, &QListWidget::activated, &backend, [&backend, panel, id] { backend.onRowChosen(panel, id); });
    box->setGeometry(boxRect);
    v.list = list;
    v.widget = list;
    v.outer = box;
}

void mirrorListRow(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.list);
    v.list->setCurrentRow(cs.selected);
    if (cs.selected >= 0 && cs.selected < v.list->count())
        v.list->scrollToItem(v.list->item(cs.selected));
}

void mirrorListRows(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.list);
    v.list->clear();
    for (const ListItem &item : cs.items)
        v.list->addItem(qs(item.label));
    v.list->setCurrentRow(cs.selected);
}

void insertListRow(ControlView &v, const ControlState &cs, int index)
{
    const QSignalBlocker block(v.list);
    v.list->insertItem(index, qs(cs.items[static_cast<size_t>(index)].label));
    if (v.list->currentRow() != cs.selected)
        v.list->setCurrentRow(cs.selected);
}

void modeList(ControlView &v, bool hot)
{
    v.list->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace uir::qt
