// Lamps: a round indicator lit while the value is non-zero.
#include "runtime/qt/backend.h"
#include "runtime/qt/qt_led.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

#include <limits>

namespace uir::qt {

namespace {

// What a lamp says: on, off, or the word it holds when that is neither.
QString lampStateText(int word)
{
    if (word == 0)
        return QStringLiteral("Выключено (0)");
    if (word == 1)
        return QStringLiteral("Включено (1)");
    return QStringLiteral("Слово состояния %1: ни 0, ни 1").arg(word);
}

// For screen readers a lamp is a line of text that says its state (an
// indicator role, which Qt has, reaches AT-SPI as "unknown"), with its word
// as the value.
class LampAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LampAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::StaticText) {}

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value || t == QAccessible::Description)
            return lampStateText(word());
        return QAccessibleWidget::text(t);
    }
    QVariant currentValue() const override { return word(); }
    void setCurrentValue(const QVariant &) override {} // shown only
    QVariant maximumValue() const override { return std::numeric_limits<int>::max(); }
    QVariant minimumValue() const override { return std::numeric_limits<int>::min(); }
    QVariant minimumStepSize() const override { return 1; }

private:
    int word() const { return widget()->property("word").toInt(); }
};

QAccessibleInterface *lampAccessible(const QString &, QObject *object)
{
    if (auto *led = dynamic_cast<LedWidget *>(object))
        return new LampAccessible(led);
    return nullptr;
}

} // namespace

void buildLamp(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    static const bool accessible = (QAccessible::installFactory(lampAccessible), true);
    (void)accessible;
    auto *led = new LedWidget(canvas);
    if (!d.onColor.empty())
        led->setOnColor(QColor(qs(d.onColor)));
    if (!d.offColor.empty())
        led->setOffColor(QColor(qs(d.offColor)));
    led->setGeometry(rect);
    v.led = led;
    v.widget = v.outer = led;
}

void mirrorLamp(ControlView &v, const ControlState &cs)
{
    const int word = cs.intValue;
    // The poll writes the same words four times a second: only a change is
    // shown (and told to a screen reader).
    if (v.lampWord == word)
        return;
    v.lampWord = word;
    v.led->setLit(word != 0);
    v.led->setOdd(word != 0 && word != 1);
    v.led->setProperty("word", word);
    v.led->setToolTip(lampStateText(word));
    QAccessibleValueChangeEvent changed(v.led, word);
    QAccessible::updateAccessibility(&changed);
}

} // namespace uir::qt
