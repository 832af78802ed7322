// A round indicator lamp: lit while its value is non-zero; a value other
// than 0 and 1 (a state word the module should not give) lights it amber
// with a mark, so that it never passes for "on".
#pragma once

#include <QColor>
#include <QWidget>

namespace uir::qt {

class LedWidget : public QWidget {
public:
    explicit LedWidget(QWidget *parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return m_lit; }
    void setOdd(bool odd);
    bool isOdd() const { return m_odd; }
    void setOnColor(const QColor &color);
    void setOffColor(const QColor &color); // without one: the lit colour, darkened

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_lit = false;
    bool m_odd = false;
    QColor m_onColor{0x2e, 0xd0, 0x3c};
    QColor m_offColor; // invalid: derived from m_onColor
};

} // namespace uir::qt
