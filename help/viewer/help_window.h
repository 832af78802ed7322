// The manual's window: the pages of a compiled HTML Help file (.chm) in a
// text browser, with the file's contents beside them and back/forward.
#pragma once

#include "help/viewer/chm_archive.h"

#include <QMainWindow>
#include <QTextBrowser>

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace helpviewer {

// Serves the pages, images and style sheets of one archive. Its URLs have the
// scheme "chm" and the object's archive path: chm:/index.html#anchor.
class ChmBrowser : public QTextBrowser {
    Q_OBJECT
public:
    explicit ChmBrowser(QWidget *parent = nullptr);

    void setArchive(const ChmArchive *archive) { archive_ = archive; }
    // The archive path of the page shown (or being loaded).
    const std::string &currentPage() const { return currentPage_; }

    QVariant loadResource(int type, const QUrl &name) override;

    static QUrl urlFor(const std::string &archivePath, const std::string &fragment = {});
    static QString messagePage(const QString &message);

private:
    const ChmArchive *archive_ = nullptr;
    std::string currentPage_;
};

class HelpWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget *parent = nullptr);

    // Opens the file (a path) at its default topic; a missing or damaged file
    // is said so in the window.
    void openFile(const QString &path);
    // Shows a page with the message in place of the manual.
    void showMessage(const QString &message);

    bool hasFile() const { return archive_.isOpen(); }
    QString filePath() const { return filePath_; }
    ChmBrowser *browser() const { return browser_; }
    QTreeWidget *contents() const { return contents_; }

    // Opens a link as written on the current page: pages of this file open
    // here; links to elsewhere are not followed.
    void followLink(const QUrl &link);

private:
    void fillContents();
    void addContentsEntries(QTreeWidgetItem *parent, const std::vector<ChmContentsEntry> &entries);
    void markCurrentInContents();

    ChmArchive archive_;
    QString filePath_;
    std::string defaultTopic_;
    ChmBrowser *browser_;
    QTreeWidget *contents_;
    QAction *backAction_;
    QAction *forwardAction_;
    QAction *homeAction_;
};

} // namespace helpviewer
