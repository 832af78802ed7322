/*
 * Shows the pages of a .chm archive in a QTextBrowser, answering its resource requests from the
 * archive. HelpWindow owns the ChmArchive and gives ChmBrowser a pointer to it in openFile. The
 * browser loads pages, images and style sheets by chm: URLs and keeps the archive path of the page
 * being loaded, against which relative links are resolved. Link clicks, contents entries and Home
 * all go through followLink, which opens only internal targets. Each page change reselects the
 * matching contents entry.
 */
#include "help/viewer/help_window.h"

#include <QAction>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStringDecoder>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace helpviewer {

namespace {

// Each contents item stores its target here as a chm: URL string; items without an internal target
// have none.
constexpr int pathRole = Qt::UserRole;

QString q(const std::string &s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

std::string u8(const QString &s)
{
    return s.toUtf8().toStdString();
}

// An archive path and fragment from one of the browser's own URLs, or from a
// link as written on the page shown.
ChmLink linkFor(const std::string &currentPage, const QUrl &url)
{
    // The browser's own chm: URLs already hold an archive path and are not resolved again. A path
    // without a leading slash, as in chm:index.html, becomes /index.html.
    if (url.scheme() == QLatin1String("chm")) {
        ChmLink link;
        link.kind = ChmLink::Kind::Internal;
        link.path = u8(url.path(QUrl::FullyDecoded));
        link.fragment = u8(url.fragment(QUrl::FullyDecoded));
        if (link.path.empty() || link.path.front() != '/')
            link.path.insert(link.path.begin(), '/');
        return link;
    }
    // Anything else is a link as written and is resolved against the page shown, or against /
    // before any page has loaded.
    return resolveChmLink(currentPage.empty() ? std::string("/") : currentPage, u8(url.toString()));
}

} // namespace

ChmBrowser::ChmBrowser(QWidget *parent)
    : QTextBrowser(parent)
{
    // The browser never navigates on its own; anchorClicked reaches HelpWindow::followLink, which
    // decides what opens.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// For example, ("/index.html", "top") gives chm:/index.html#top, and an empty fragment adds no
// '#'.
QUrl ChmBrowser::urlFor(const std::string &archivePath, const std::string &fragment)
{
    QUrl url;
    url.setScheme(QStringLiteral("chm"));
    url.setPath(q(archivePath));
    if (!fragment.empty())
        url.setFragment(q(fragment));
    return url;
}

// The message is escaped by convertFromPlainText, so a file name or error text cannot act as
// markup.
QString ChmBrowser::messagePage(const QString &message)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Справка недоступна</title></head>"
                          "<body><h2>Справка недоступна</h2>%1</body></html>")
        .arg(Qt::convertFromPlainText(message, Qt::WhiteSpaceNormal));
}

// QTextDocument calls this for the page and for each image and style sheet on it. Only
// HtmlResource requests move currentPage_ and get a message page on failure; other kinds just come
// back empty.
QVariant ChmBrowser::loadResource(int type, const QUrl &name)
{
    const ChmLink link = linkFor(currentPage_, name);
    const bool page = type == QTextDocument::HtmlResource;
    if (link.kind != ChmLink::Kind::Internal) {
        // Nothing is fetched from outside the help file.
        if (page)
            return messagePage(QStringLiteral("Ссылка «%1» ведёт за пределы файла справки").arg(name.toString()));
        return {};
    }
    if (!archive_ || !archive_->isOpen()) {
        if (page)
            return messagePage(QStringLiteral("Файл справки не открыт"));
        return {};
    }
    std::string error;
    const auto data = archive_->read(link.path, &error);
    // currentPage_ moves to the requested path even when the read fails, so links on the message
    // page resolve from there.
    if (page)
        currentPage_ = link.path;
    if (!data) {
        if (page)
            return messagePage(q(error));
        return {};
    }
    const QByteArray bytes(data->data(), static_cast<qsizetype>(data->size()));
    if (page || type == QTextDocument::StyleSheetResource) {
        // Pages say their encoding in <meta charset>; UTF-8 when they do not.
        QStringDecoder decoder = page ? QStringDecoder::decoderForHtml(bytes) : QStringDecoder(QStringDecoder::Utf8);
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::Utf8);
        return QString(decoder(bytes));
    }
    return bytes;
}

// The browser and the tree are made without parents. The splitter takes them over, and the window
// takes the splitter as its central widget.
HelpWindow::HelpWindow(QWidget *parent)
    : QMainWindow(parent)
    , browser_(new ChmBrowser)
    , contents_(new QTreeWidget)
{
    setWindowTitle(QStringLiteral("Справка — ТМВ72-10"));
    resize(960, 660);
    new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);

    contents_->setHeaderHidden(true);
    contents_->setColumnCount(1);
    contents_->setMinimumWidth(200);

    auto *splitter = new QSplitter;
    splitter->addWidget(contents_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({280, 680});
    setCentralWidget(splitter);

    auto *toolbar = addToolBar(QStringLiteral("Переходы"));
    toolbar->setMovable(false);
    backAction_ = toolbar->addAction(QStringLiteral("◀ Назад"), browser_, &QTextBrowser::backward);
    forwardAction_ = toolbar->addAction(QStringLiteral("Вперёд ▶"), browser_, &QTextBrowser::forward);
    // Home works only after openFile has stored a default topic; showMessage turns it off again.
    homeAction_ = toolbar->addAction(QStringLiteral("Начало"), this, [this] {
        if (archive_.isOpen() && !defaultTopic_.empty())
            followLink(ChmBrowser::urlFor(defaultTopic_));
    });
    backAction_->setShortcut(QKeySequence::Back);
    forwardAction_->setShortcut(QKeySequence::Forward);
    backAction_->setEnabled(false);
    forwardAction_->setEnabled(false);
    homeAction_->setEnabled(false);
    // These buttons follow the browser's history, so clearing the history switches them off.
    connect(browser_, &QTextBrowser::backwardAvailable, backAction_, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forwardAction_, &QAction::setEnabled);

    connect(browser_, &QTextBrowser::anchorClicked, this, &HelpWindow::followLink);
    connect(browser_, &QTextBrowser::sourceChanged, this, [this] { markCurrentInContents(); });
    // Items without a target, because their Local was not internal, do nothing when chosen.
    connect(contents_, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        const QString target = item->data(0, pathRole).toString();
        if (!target.isEmpty())
            followLink(QUrl(target));
    });
    connect(contents_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        const QString target = item->data(0, pathRole).toString();
        if (!target.isEmpty())
            followLink(QUrl(target));
    });
}

// Leaves the window with no open archive, so hasFile() is false and a later showHtmlHelp opens the
// file again. The history is cleared so Back cannot return to pages of the closed file.
void HelpWindow::showMessage(const QString &message)
{
    archive_.close();
    defaultTopic_.clear();
    homeAction_->setEnabled(false);
    contents_->clear();
    contents_->hide();
    browser_->clearHistory();
    browser_->setHtml(ChmBrowser::messagePage(message));
    statusBar()->clearMessage();
}

// filePath_ is set before opening, so it names the file even when opening fails. The browser is
// given archive_ before any page is requested.
void HelpWindow::openFile(const QString &path)
{
    filePath_ = path;
    browser_->setArchive(&archive_);
    if (!archive_.open(u8(path))) {
        showMessage(q(archive_.error()));
        return;
    }
    std::string error;
    const auto topic = archive_.defaultTopic(&error);
    if (!topic) {
        showMessage(q(error));
        return;
    }
    // The recorded topic is resolved as if from the root, so "index.html" becomes /index.html. The
    // message quotes the raw topic when resolving gave no path.
    const ChmLink start = resolveChmLink("/", *topic);
    if (start.kind != ChmLink::Kind::Internal || !archive_.contains(start.path)) {
        const QString message =
            QStringLiteral("В файле справки %1 нет начальной страницы %2").arg(path, q(start.path.empty() ? *topic : start.path));
        showMessage(message);
        return;
    }
    defaultTopic_ = start.path;
    homeAction_->setEnabled(true);
    statusBar()->clearMessage();
    fillContents();
    browser_->clearHistory();
    browser_->setHtml(QString()); // so that the same URL in a new file loads again
    browser_->setSource(ChmBrowser::urlFor(start.path, start.fragment));
    // The history is cleared again after the start page is set, so Back starts off and cannot lead
    // into the previous file.
    browser_->clearHistory();
    markCurrentInContents();
}

// The link may be a chm: URL from the contents or Home, or an href as written on the current page.
void HelpWindow::followLink(const QUrl &link)
{
    const ChmLink target = linkFor(browser_->currentPage(), link);
    switch (target.kind) {
    case ChmLink::Kind::Internal:
        statusBar()->clearMessage();
        browser_->setSource(ChmBrowser::urlFor(target.path, target.fragment));
        break;
    case ChmLink::Kind::External:
        statusBar()->showMessage(
            QStringLiteral("Ссылка %1 ведёт за пределы справки и здесь не открывается").arg(link.toString()));
        break;
    case ChmLink::Kind::Invalid:
        statusBar()->showMessage(QStringLiteral("Ссылка «%1» не ведёт ни на какую страницу").arg(link.toString()));
        break;
    }
}

// A missing or unreadable sitemap is passed over without a message. The tree stays empty and
// hidden while the pages still show.
void HelpWindow::fillContents()
{
    contents_->clear();
    const std::string hhc = archive_.contentsFile();
    if (!hhc.empty()) {
        if (const auto data = archive_.read(hhc))
            addContentsEntries(nullptr, parseChmSitemap(*data));
    }
    contents_->expandAll();
    contents_->setVisible(contents_->topLevelItemCount() > 0);
}

// Recurses over the parsed tree. An entry with no name shows its Local path, and Local is resolved
// from the root.
void HelpWindow::addContentsEntries(QTreeWidgetItem *parent, const std::vector<ChmContentsEntry> &entries)
{
    for (const ChmContentsEntry &e : entries) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
        item->setText(0, q(e.name.empty() ? e.local : e.name));
        if (!e.local.empty()) {
            const ChmLink link = resolveChmLink("/", e.local);
            if (link.kind == ChmLink::Kind::Internal)
                item->setData(0, pathRole, ChmBrowser::urlFor(link.path, link.fragment).toString());
        }
        addContentsEntries(item, e.children);
    }
}

// Matches on the page alone, ignoring fragments, so an item chm:/a.html#x matches page /a.html.
// The first match is selected with the tree's signals blocked; with no match, the selection stays
// as it was.
void HelpWindow::markCurrentInContents()
{
    const QString page = ChmBrowser::urlFor(browser_->currentPage()).toString();
    for (QTreeWidgetItemIterator it(contents_); *it; ++it) {
        QUrl itemUrl((*it)->data(0, pathRole).toString());
        itemUrl.setFragment(QString());
        if (itemUrl.toString() == page) {
            QSignalBlocker block(contents_);
            contents_->setCurrentItem(*it);
            return;
        }
    }
}

} // namespace helpviewer
