// Numerics: a spin box (int, hexadecimal when the format says so, or float
// with the format's decimals, written the Russian way). Typing commits on
// Enter or on leaving the field, the arrows at once.
#include "runtime/qt/backend.h"
#include "runtime/qt/program_windows.h"
#include "runtime/printf_format.h"
#include "runtime/decimal_number.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <limits>

namespace uir::qt {

namespace {

bool formatIsHex(const std::string &format)
{
    return printf_format::isHex(format);
}

class HexSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return QSpinBox::textFromValue(value).toUpper(); }
};

// A float field that reads and shows numbers as the operator writes them:
// a comma (a dot is taken too), rounded to the shown decimals, an out-of-range
// number replaced by the nearest allowed one (the run-time's one rule). Text
// that is no number stays to be corrected, marked, and never becomes the
// value: Enter is refused, and leaving the field puts the last value back.
class OperatorNumberBox : public QDoubleSpinBox {
public:
    OperatorNumberBox(QtBackend &backend, const ControlDef &def, int panel, QWidget *parent)
        : QDoubleSpinBox(parent), m_backend(backend), m_def(def), m_panel(panel)
    {
        setDecimals(shownDecimals(def));
        QObject::connect(lineEdit(), &QLineEdit::textChanged, this, [this] { markRefused(); });
    }

    bool readable(const QString &text, double *value = nullptr) const
    {
        double v = 0;
        const bool ok = readOperatorNumber(m_def, text.toStdString(), v) == 0;
        if (ok && value)
            *value = v;
        return ok;
    }

    // "Допустимо от 0,001 до 100,000", or nothing when the field has no range.
    QString rangeText() const
    {
        if (!m_def.hasRange)
            return {};
        return QStringLiteral("Допустимо от %1 до %2").arg(textFromValue(m_def.minimum), textFromValue(m_def.maximum));
    }

    QValidator::State validate(QString &text, int &) const override
    {
        // Anything may stand while the operator types; only a number is taken.
        return readable(text) ? QValidator::Acceptable : QValidator::Intermediate;
    }
    double valueFromText(const QString &text) const override
    {
        double v = value();
        readable(text, &v);
        return v;
    }
    void fixup(QString &) const override {}
    // Shown with a decimal comma, whatever the desktop's locale. The field
    // reads its text itself (above), so only the shown text needs the
    // Russian form: the widget keeps the locale it inherits, and building the
    // field formats its text once rather than again for a locale of its own.
    QString textFromValue(double value) const override
    {
        static const QLocale ru = [] {
            QLocale l(QLocale::Russian, QLocale::Russia);
            l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
            return l;
        }();
        return ru.toString(value, 'f', decimals());
    }

protected:
    void keyPressEvent(QKeyEvent *e) override
    {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !readable(text())) {
            QApplication::beep();
            showRefusal();
            e->accept(); // not a number: nothing is taken, the text stays to be corrected
            return;
        }
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
            noteLimit();
        QDoubleSpinBox::keyPressEvent(e);
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        if (!readable(text()))
            forgetEdit(); // the field goes back to its value: nothing to commit
        else if (ControlView *v = m_backend.view(m_panel, m_def.id); v && v->edited)
            noteLimit();
        QDoubleSpinBox::focusOutEvent(e);
        markRefused();
    }

public:
    // Marks the field while its text is no number (the spin box puts its
    // value's text back without telling).
    void markRefused()
    {
        const bool refused = !readable(text());
        if (refused == m_refused)
            return;
        m_refused = refused;
        QPalette pal = palette();
        if (refused) {
            pal.setColor(QPalette::Base, QColor(255, 214, 214));
            pal.setColor(QPalette::Text, QColor(150, 0, 0));
        } else {
            pal = parentWidget()->palette();
        }
        setPalette(pal);
        setProperty("refused", refused);
    }

    // "250 → 100 с: наибольшее время" when the typed number lies beyond the
    // range and the field takes its nearest end instead; the unit and the
    // word for the value come from the control's caption ("Время, с").
    QString limitNote(const QString &typed) const
    {
        double taken = 0, asTyped = 0;
        ControlDef unlimited = m_def;
        unlimited.hasRange = false;
        if (!m_def.hasRange || !readable(typed, &taken) ||
            readOperatorNumber(unlimited, typed.toStdString(), asTyped) != 0 || asTyped == taken)
            return {};
        const QString caption = qs(m_def.accessibleName.empty() ? m_def.label : m_def.accessibleName);
        const QString unit = caption.section(QStringLiteral(", "), -1).trimmed();
        const bool hasUnit = caption.contains(QStringLiteral(", ")) && unit.size() <= 3;
        const bool time = caption.contains(QStringLiteral("время"), Qt::CaseInsensitive);
        QString shown = textFromValue(taken);
        if (shown.contains(QLatin1Char(','))) {
            while (shown.endsWith(QLatin1Char('0')))
                shown.chop(1);
            if (shown.endsWith(QLatin1Char(',')))
                shown.chop(1);
        }
        return typed.trimmed() + QStringLiteral(" → ") + shown + (hasUnit ? QStringLiteral(" ") + unit : QString()) +
               (taken == m_def.maximum ? QStringLiteral(": наибольшее ") : QStringLiteral(": наименьшее ")) +
               (time ? QStringLiteral("время") : QStringLiteral("значение"));
    }

private:
    void noteLimit()
    {
        const QString note = limitNote(text());
        if (!note.isEmpty())
            uir::qt::showNote(qobject_cast<QMainWindow *>(window()), note);
    }
    void forgetEdit()
    {
        if (ControlView *v = m_backend.view(m_panel, m_def.id))
            v->edited = false;
    }
    void showRefusal()
    {
        QString why = QStringLiteral("Не число");
        if (m_def.hasRange)
            why += QStringLiteral(". ") + rangeText();
        QToolTip::showText(mapToGlobal(QPoint(0, height())), why, this);
    }

    QtBackend &m_backend;
    const ControlDef &m_def;
    const int m_panel;
    bool m_refused = false;
};

} // namespace

void buildNumeric(QtBackend &backend, QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    const int panel = v.panel, id = v.id;
    if (d.type == ValueType::Float) {
        auto *s = new OperatorNumberBox(backend, d, panel, canvas);
        if (d.hasRange)
            s->setRange(d.minimum, d.maximum);
        else
            s->setRange(-1e12, 1e12);
        s->setSingleStep(d.increment > 0 ? d.increment : (s->decimals() > 0 ? 1.0 / decimalScale(s->decimals() - 1) : 10.0));
        QObject::connect(s, &QDoubleSpinBox::valueChanged, &backend,
                         [&backend, panel, id] { backend.commitNumeric(panel, id); });
        v.floatSpin = s;
        v.spin = s;
        s->setToolTip(s->rangeText());
    } else {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        const bool hex = formatIsHex(d.format);
        QSpinBox *s = hex ? new HexSpinBox(canvas) : new QSpinBox(canvas);
        s->setLocale(c);
        if (hex)
            s->setDisplayIntegerBase(16);
        if (d.hasRange)
            s->setRange(int(std::ceil(d.minimum)), int(std::floor(d.maximum)));
        else
            s->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        s->setSingleStep(d.increment >= 1 ? int(d.increment) : 1);
        QObject::connect(s, &QSpinBox::valueChanged, &backend,
                         [&backend, panel, id] { backend.commitNumeric(panel, id); });
        v.intSpin = s;
        v.spin = s;
    }
    v.spin->setKeyboardTracking(false); // typing commits on Enter, not per key
    v.spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    v.spin->setAccelerated(true);
    QObject::connect(v.spin, &QAbstractSpinBox::editingFinished, &backend, [&backend, panel, id] {
        ControlView *cv = backend.view(panel, id);
        if (cv && cv->edited)
            backend.commitNumeric(panel, id);
    });
    if (auto *le = v.spin->findChild<QLineEdit *>()) {
        QObject::connect(le, &QLineEdit::textEdited, &backend, [&backend, panel, id] {
            if (ControlView *cv = backend.view(panel, id))
                cv->edited = true;
        });
    }
    v.widget = v.outer = v.spin;
    v.spin->setGeometry(rect);
}

void mirrorNumeric(ControlView &v, const ControlState &cs)
{
    const QSignalBlocker block(v.spin);
    v.edited = false;
    if (v.floatSpin)
        v.floatSpin->setValue(double(cs.floatValue));
    else
        v.intSpin->setValue(cs.intValue);
    markNumeric(v);
}

void markNumeric(ControlView &v)
{
    if (auto *box = dynamic_cast<OperatorNumberBox *>(v.floatSpin))
        box->markRefused();
}

QString numericText(const ControlView &v, double value)
{
    if (v.floatSpin)
        return v.floatSpin->textFromValue(value);
    return QString::number(static_cast<long long>(value), v.intSpin->displayIntegerBase()).toUpper();
}

void modeNumeric(ControlView &v, bool hot)
{
    v.spin->setReadOnly(!hot);
    v.spin->setButtonSymbols(hot ? QAbstractSpinBox::UpDownArrows : QAbstractSpinBox::NoButtons);
    v.spin->setFocusPolicy(hot ? Qt::StrongFocus : Qt::NoFocus);
    // An indicator shows its number like a display, not like a field to type in.
    QPalette pal = v.spin->parentWidget()->palette();
    if (!hot) {
        pal.setColor(QPalette::Base, pal.color(QPalette::Window).lighter(104));
        pal.setColor(QPalette::Text, pal.color(QPalette::WindowText));
    }
    v.spin->setPalette(pal);
    v.spin->setAlignment(hot ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignCenter);
}

} // namespace uir::qt
