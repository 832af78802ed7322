// The window of one panel: its menu bar, the canvas that holds the controls
// at the resource file's positions, and a strip under the canvas where a
// line of the window's own (a status line) can sit. The close box and Enter
// are the panel's; where the window first appears is decided here too.
#pragma once

#include "runtime/qt/control_view.h"

#include <QMainWindow>

#include <map>
#include <memory>
#include <vector>

class QAction;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace uir::qt {

class QtBackend;

class PanelWindow : public QMainWindow {
public:
    PanelWindow(QtBackend &backend, const Panel &panel, QWidget *parentWindow);

    const int handle;
    const int parentHandle;
    QScrollArea *scroll = nullptr; // holds the canvas
    QWidget *canvas = nullptr;
    // Under the canvas, as wide as the window: empty unless a line is added.
    QVBoxLayout *bottom = nullptr;
    std::map<int, std::unique_ptr<ControlView>> views;
    std::vector<QAction *> actions; // menu items, property "tmv72Item" = item ID
    QPushButton *defaultButton = nullptr;

    // Sizes the canvas to the panel and its controls, chooses the default
    // button of a child panel and the Tab order. Called once the controls
    // are built.
    void finishLayout(const PanelDef &def);
    // Centres the window over its parent (or the screen) the first time.
    void place(PanelWindow *parent);

protected:
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void setTabOrder();

    QtBackend &m_backend;
    bool m_placed = false;
    const bool m_closeControl; // Esc gives the panel's close control a commit
};

} // namespace uir::qt
