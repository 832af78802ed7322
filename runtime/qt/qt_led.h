// A round indicator lamp: lit while its value is non-zero.
#pragma once

#include <QColor>
#include <QWidget>

namespace uir::qt {

class LedWidget : public QWidget {
public:
    explicit LedWidget(QWidget *parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return m_lit; }
    void setOnColor(const QColor &color);
    void setOffColor(const QColor &color); // without one: the lit colour, darkened

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_lit = false;
    QColor m_onColor{0x2e, 0xd0, 0x3c};
    QColor m_offColor; // invalid: derived from m_onColor
};

} // namespace uir::qt
