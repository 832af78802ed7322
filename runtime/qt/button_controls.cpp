// Command buttons and toggles: a push button, or a check box for a toggle
// without a label.
#include "runtime/qt/backend.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QKeySequence>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionButton>

namespace uir::qt {

namespace {

// An unlabelled toggle: an 18 px check box in a frame that shows where the
// keyboard is. Painted by hand rather than by a style sheet, which would cost
// every such box a style of its own at start-up.
class ToggleBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;
    QSize sizeHint() const override { return {kSide, kSide}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    static constexpr int kIndicator = 18, kFrame = 2, kPadding = 1;
    static constexpr int kSide = kIndicator + 2 * (kFrame + kPadding);

    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QStyleOptionButton opt;
        initStyleOption(&opt);
        opt.rect = QRect((width() - kIndicator) / 2, (height() - kIndicator) / 2, kIndicator, kIndicator);
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &opt, &p, this);
        if (hasFocus()) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(QColor(0x2f, 0x6f, 0xd0), kFrame));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        }
    }
};

// A labelled toggle: latched, it looks pressed beyond doubt (dark, bold
// white text, a dark edge; a yellow edge while it has the keyboard).
class LatchButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent *e) override
    {
        if (!isChecked()) {
            QPushButton::paintEvent(e);
            return;
        }
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor edge = hasFocus() ? QColor(0xf0, 0xc0, 0x00) : QColor(0x18, 0x34, 0x50);
        p.setPen(QPen(edge, 2));
        p.setBrush(QColor(0x2f, 0x5f, 0x8f));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignCenter | Qt::TextShowMnemonic, text());
    }
};

// For a screen reader a labelled toggle is a button that stays pressed
// (Qt would call it a check box): a button, checkable, checked while latched.
class LatchAccessible : public QAccessibleWidget {
public:
    explicit LatchAccessible(QAbstractButton *b) : QAccessibleWidget(b, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("toggled(bool)"));
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        auto *b = static_cast<QAbstractButton *>(widget());
        s.checkable = true;
        s.checked = b->isChecked();
        s.pressed = b->isDown() || b->isChecked();
        return s;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return static_cast<QAbstractButton *>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() || name == toggleAction())
            static_cast<QAbstractButton *>(widget())->click();
    }
};

} // namespace

void buildButton(QtBackend &backend, QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    const int panel = v.panel, id = v.id;
    QAbstractButton *b;
    if (d.kind == ControlKind::ToggleButton && d.label.empty()) {
        // An unlabelled toggle is a check box in the middle of its cell.
        b = new ToggleBox(canvas);
        const int side = b->sizeHint().height(); // just the indicator
        const QSize s(side, side);
        b->setGeometry(QRect(QPoint(rect.center().x() - s.width() / 2 + 1, rect.center().y() - s.height() / 2 + 1), s));
    } else {
        auto *pb = d.kind == ControlKind::ToggleButton ? new LatchButton(literal(d.label), canvas)
                                                       : new QPushButton(literal(d.label), canvas);
        // Qt's own interface of a QPushButton would come first: the latch's
        // is put in Qt's cache for it at once.
        if (d.kind == ControlKind::ToggleButton)
            QAccessible::registerAccessibleInterface(new LatchAccessible(pb));
        pb->setAutoDefault(true); // Enter on the focused button commits, as Space does
        b = pb;
        b->setGeometry(rect);
    }
    if (d.kind == ControlKind::ToggleButton) {
        b->setCheckable(true);
        QObject::connect(b, &QAbstractButton::clicked, &backend,
                         [&backend, panel, id] { backend.onToggleClicked(panel, id); });
    } else {
        QObject::connect(b, &QAbstractButton::clicked, &backend,
                         [&backend, panel, id] { backend.onButtonClicked(panel, id); });
    }
    if (!d.key.empty()) {
        // The resource file's key clicks the button from anywhere in its
        // window, as the mouse would (a dimmed button takes no click).
        const QKeySequence key = QKeySequence::fromString(qs(d.key), QKeySequence::PortableText);
        auto *shortcut = new QShortcut(key, b, nullptr, nullptr, Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, b, [b] {
            if (b->isEnabled() && b->isVisible())
                b->click();
        });
        const QString label = d.label.empty() ? qs(d.accessibleName) : literal(d.label);
        b->setToolTip(label + QStringLiteral(" — ") + key.toString(QKeySequence::NativeText));
    }
    v.button = b;
    v.widget = v.outer = b;
}

void mirrorButton(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.button);
    v.button->setChecked(cs.intValue != 0);
}

void modeButton(ControlView &v, bool hot)
{
    v.button->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
    v.button->setProperty("indicator", !hot);
}

} // namespace uir::qt
