// Preloaded (LD_PRELOAD) into an installed tmv72 to see it at work: once its
// event loop runs, it writes the windows shown, opens the manual, asks for
// context help on the "Пуск" button, and ends the program. Every data file
// the program opens is written too, so a script can see where each was found.
//
// Lines on stdout:
//   opened PATH     a data file opened (resource, help, manual, mainframe)
//   window TITLE    a visible top-level window
//   text TEXT       the text shown in a help window
//   probe: WHAT     a step that could not be done
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QWidget>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool isDataFile(const char *path)
{
    if (!path)
        return false;
    const char *base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const char *name : {"tmv72.uir", "TMV72.hlp", "TMV72.chm", "mainframe.yaml"})
        if (std::strcmp(base, name) == 0)
            return true;
    return false;
}

void noteOpened(const char *path, bool ok)
{
    if (ok && isDataFile(path)) {
        std::printf("opened %s\n", path);
        std::fflush(stdout);
    }
}

template <typename F> F next(const char *name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A menu item by the text the operator reads (its mnemonic's '&' left out).
QAction *menuAction(const QString &text)
{
    for (QWidget *top : QApplication::topLevelWidgets())
        for (QMenuBar *bar : top->findChildren<QMenuBar *>())
            for (QMenu *menu : bar->findChildren<QMenu *>())
                for (QAction *action : menu->actions())
                    if (QString(action->text()).remove(QLatin1Char('&')) == text)
                        return action;
    return nullptr;
}

// Lets the program work off what the last step started.
void settle()
{
    for (int i = 0; i < 20; i++) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QTest::qWait(10);
    }
}

void probe()
{
    settle();
    if (QAction *contents = menuAction(QStringLiteral("Содержание")))
        contents->trigger();
    else
        say(QStringLiteral("probe: no menu item Содержание"));
    settle();

    QAction *whatsThis = menuAction(QStringLiteral("Что это?"));
    QWidget *start = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!start)
            start = top->findChild<QWidget *>(QStringLiteral("ctrl63"));
    if (whatsThis && start) {
        whatsThis->trigger();
        settle();
        QTest::mouseClick(start, Qt::LeftButton);
        settle();
    } else {
        say(QStringLiteral("probe: no menu item Что это? or no button ctrl63"));
    }

    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible() || top->windowTitle().isEmpty())
            continue;
        say(QStringLiteral("window ") + top->windowTitle());
        for (QTextBrowser *browser : top->findChildren<QTextBrowser *>())
            say(QStringLiteral("text ") + browser->toPlainText().simplified().left(200));
    }
    _exit(0);
}

} // namespace

// The program's event loop: the first time round, the probe is queued.
int QEventLoop::exec(ProcessEventsFlags flags)
{
    using Exec = int (*)(QEventLoop *, ProcessEventsFlags);
    static const Exec real = next<Exec>("_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE");
    static bool queued = false;
    if (!queued) {
        queued = true;
        QTimer::singleShot(0, probe);
    }
    return real(this, flags);
}

namespace {

// The mode argument of an open call that creates a file; 0 otherwise.
mode_t modeOf(int flags, va_list ap)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? va_arg(ap, mode_t) : 0;
}

template <typename T> T noted(const char *path, T result, bool ok)
{
    noteOpened(path, ok);
    return result;
}

using Open = int (*)(const char *, int, ...);
using OpenAt = int (*)(int, const char *, int, ...);
using FOpen = FILE *(*)(const char *, const char *);

} // namespace

// Every way the C library has to open a file by name: the call goes on to
// the real function, and a data file opened is written out.
extern "C" {

int open(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = next<Open>("open")(path, flags, mode);
    return noted(path, fd, fd >= 0);
}

int open64(const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = next<Open>("open64")(path, flags, mode);
    return noted(path, fd, fd >= 0);
}

int openat(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = next<OpenAt>("openat")(dir, path, flags, mode);
    return noted(path, fd, fd >= 0);
}

int openat64(int dir, const char *path, int flags, ...)
{
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeOf(flags, ap);
    va_end(ap);
    const int fd = next<OpenAt>("openat64")(dir, path, flags, mode);
    return noted(path, fd, fd >= 0);
}

FILE *fopen(const char *path, const char *how)
{
    FILE *f = next<FOpen>("fopen")(path, how);
    return noted(path, f, f != nullptr);
}

FILE *fopen64(const char *path, const char *how)
{
    FILE *f = next<FOpen>("fopen64")(path, how);
    return noted(path, f, f != nullptr);
}

} // extern "C"
