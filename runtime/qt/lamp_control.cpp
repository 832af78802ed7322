// Lamps: a round indicator lit while the value is non-zero.
#include "runtime/qt/backend.h"
#include "runtime/qt/qt_led.h"

namespace uir::qt {

void buildLamp(QWidget *canvas, ControlView &v, const QRect &rect)
{
    const ControlDef &d = *v.def;
    auto *led = new LedWidget(canvas);
    // The error lamp is red; the others are green.
    if (d.name.find("ERROR") != std::string::npos || d.name.find("FAULT") != std::string::npos)
        led->setOnColor(QColor(0xe8, 0x2a, 0x1e));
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
