// Lamps: a round indicator lit while the value is non-zero.
#include "runtime/qt/backend.h"
#include "runtime/qt/qt_led.h"

namespace uir::qt {

void buildLamp(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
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
    v.led->setLit(cs.intValue != 0);
    v.led->setToolTip(QString::number(cs.intValue));
}

} // namespace uir::qt
