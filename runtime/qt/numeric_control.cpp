// Numerics: a spin box (int, hexadecimal when the format says so, or float
// with the format's decimals). Typing commits on Enter, the arrows at once.
#include "runtime/qt/backend.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>

namespace uir::qt {

namespace {

// Decimals of a printf display format such as "%.3f"; -1 when it gives none.
int formatDecimals(const std::string &format)
{
    static const std::regex re(R"(%[-+ #0]*\d*\.(\d{1,2})[fFeEgG])");
    std::smatch m;
    if (std::regex_search(format, m, re))
        return std::min(std::stoi(m[1].str()), 10); // a spin box shows at most ten
    return -1;
}

bool formatIsHex(const std::string &format)
{
    static const std::regex re(R"(%[-+ #0]*\d*[xX])");
    return std::regex_search(format, re);
}

class HexSpinBox : public QSpinBox {
public:
    using QSpinBox::QSpinBox;

protected:
    QString textFromValue(int value) const override { return QSpinBox::textFromValue(value).toUpper(); }
};

} // namespace

void buildNumeric(QtBackend &backend, QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    const int panel = v.panel, id = v.id;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
    if (d.type == ValueType::Float) {
        auto *s = new QDoubleSpinBox(canvas);
        s->setLocale(c);
        const int decimals = formatDecimals(d.format);
        s->setDecimals(decimals >= 0 ? decimals : 3);
        if (d.hasRange)
            s->setRange(d.minimum, d.maximum);
        else
            s->setRange(-1e12, 1e12);
        s->setSingleStep(d.increment > 0 ? d.increment : std::pow(10.0, -(s->decimals() - 1)));
        QObject::connect(s, &QDoubleSpinBox::valueChanged, &backend,
                         [&backend, panel, id] { backend.commitNumeric(panel, id); });
        v.floatSpin = s;
        v.spin = s;
        if (d.hasRange)
            s->setToolTip(QStringLiteral("%1 … %2").arg(s->textFromValue(d.minimum), s->textFromValue(d.maximum)));
    } else {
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
    v.exactValue.reset();
    if (v.floatSpin)
        v.floatSpin->setValue(double(cs.floatValue));
    else
        v.intSpin->setValue(cs.intValue);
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
