#include "help/viewer/chm_archive.h"

#include <chm_lib.h>

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace helpviewer {

namespace {

std::string num(std::uint64_t v)
{
    return std::to_string(v);
}

void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::uint16_t le16(std::string_view d, std::size_t pos)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(d[pos])
                                      | (static_cast<unsigned char>(d[pos + 1]) << 8));
}

// A string record: its text up to the first NUL, or all of it when the
// compiler left no terminator.
std::string recordText(std::string_view data)
{
    const std::size_t nul = data.find('\0');
    return std::string(nul == std::string_view::npos ? data : data.substr(0, nul));
}

bool startsWithNoCase(const std::string &s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(s[i]);
        const unsigned char b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b))
            return false;
    }
    return true;
}

std::string utf8(const QString &s)
{
    return s.toUtf8().toStdString();
}

std::uint64_t le64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// chmlib reads a cut-off file as far as it goes and then finds nothing, so
// the lengths that the file's header declares are checked against the file
// first. The header: "ITSF", ..., at 0x38 the offset and length of header
// section 0 (which holds the whole file's length at its offset 0x10; some
// compilers leave it 0), at 0x48 the offset and length of the directory. An empty text means no damage found
// here; whatever is not an ITSF header is left to chmlib to refuse.
std::string headerDamage(const std::string &path, std::uint64_t fileSize)
{
    unsigned char h[0x58] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char *>(h), sizeof h) || std::memcmp(h, "ITSF", 4) != 0)
        return {};
    const std::uint64_t sec0Offset = le64(h + 0x38);
    const std::uint64_t sec0Length = le64(h + 0x40);
    const std::uint64_t dirOffset = le64(h + 0x48);
    const std::uint64_t dirLength = le64(h + 0x50);
    auto beyond = [fileSize](std::uint64_t offset, std::uint64_t length) {
        return offset > fileSize || length > fileSize - offset;
    };
    if (beyond(dirOffset, dirLength))
        return "каталог файла (" + num(dirLength) + " байт со смещения " + num(dirOffset)
               + ") выходит за конец файла длиной " + num(fileSize) + " байт";
    if (beyond(sec0Offset, sec0Length) || sec0Length < 0x18)
        return {};
    unsigned char sec0[0x18] = {};
    in.seekg(static_cast<std::streamoff>(sec0Offset));
    if (!in.read(reinterpret_cast<char *>(sec0), sizeof sec0))
        return {};
    const std::uint64_t declared = le64(sec0 + 0x10);
    if (declared > fileSize)
        return "файл обрезан: в заголовке указана длина " + num(declared) + " байт, а в файле " + num(fileSize);
    return {};
}

} // namespace

std::optional<ChmSystemInfo> parseChmSystem(std::string_view data, std::string *error)
{
    if (data.size() < 4) {
        setError(error, "/#SYSTEM короче своего заголовка (" + num(data.size()) + " байт из 4)");
        return std::nullopt;
    }
    ChmSystemInfo info;
    std::size_t pos = 4;
    while (pos < data.size()) {
        if (data.size() - pos < 4) {
            setError(error, "запись /#SYSTEM на смещении " + num(pos) + " обрезана: от её заголовка осталось "
                                + num(data.size() - pos) + " байт из 4");
            return std::nullopt;
        }
        const std::uint16_t code = le16(data, pos);
        const std::uint16_t length = le16(data, pos + 2);
        pos += 4;
        if (length > data.size() - pos) {
            setError(error, "запись " + num(code) + " в /#SYSTEM объявляет длину " + num(length)
                                + " байт, а до конца осталось " + num(data.size() - pos));
            return std::nullopt;
        }
        const std::string_view record = data.substr(pos, length);
        switch (code) {
        case 0: info.contentsFile = recordText(record); break;
        case 2: info.defaultTopic = recordText(record); break;
        case 3: info.title = recordText(record); break;
        default: break;
        }
        pos += length;
    }
    return info;
}

std::vector<ChmContentsEntry> parseChmSitemap(std::string_view html)
{
    constexpr std::size_t maxSitemapDepth = 32;
    // The sitemap is a nest of lists; only the tags that build it matter.
    static const QRegularExpression tagRe(
        QStringLiteral(R"(<\s*(/?)\s*(ul|li|object|param)\b([^>]*)>)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression attrRe(
        QStringLiteral(R"re(\b(name|value|type)\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+)))re"),
        QRegularExpression::CaseInsensitiveOption);

    std::vector<ChmContentsEntry> top;
    // The lists being filled: top first; the last one receives new entries.
    std::vector<std::vector<ChmContentsEntry> *> lists{&top};
    int depth = 0;  // <ul> nesting
    bool inObject = false;
    ChmContentsEntry pending;

    const QString text = QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size()));
    auto it = tagRe.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const bool closing = !m.captured(1).isEmpty();
        const QString tag = m.captured(2).toLower();
        if (tag == QLatin1String("ul")) {
            if (!closing) {
                ++depth;
                // A nested list belongs to the entry just before it. Lists
                // nested deeper than any real contents are kept at the
                // deepest level, so that nothing recurses without bound.
                auto *current = lists.back();
                if (depth > 1 && !current->empty() && lists.size() <= maxSitemapDepth)
                    lists.push_back(&current->back().children);
                else
                    lists.push_back(current);
            } else if (depth > 0) {
                --depth;
                lists.pop_back();
            }
        } else if (tag == QLatin1String("object")) {
            if (!closing) {
                inObject = true;
                pending = ChmContentsEntry{};
            } else if (inObject) {
                inObject = false;
                if (!pending.name.empty() || !pending.local.empty())
                    lists.back()->push_back(std::move(pending));
            }
        } else if (tag == QLatin1String("param") && inObject) {
            QString name, value;
            auto ait = attrRe.globalMatch(m.captured(3));
            while (ait.hasNext()) {
                const auto a = ait.next();
                QString v = a.captured(2);
                if (v.isNull())
                    v = a.captured(3);
                if (v.isNull())
                    v = a.captured(4);
                const QString key = a.captured(1).toLower();
                if (key == QLatin1String("name"))
                    name = v;
                else if (key == QLatin1String("value"))
                    value = v;
            }
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                pending.name = utf8(value);
            else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                pending.local = utf8(value);
        }
    }
    return top;
}

ChmLink resolveChmLink(const std::string &fromPage, const std::string &href)
{
    ChmLink link;
    std::string target = href;
    while (!target.empty() && std::isspace(static_cast<unsigned char>(target.front())))
        target.erase(target.begin());
    while (!target.empty() && std::isspace(static_cast<unsigned char>(target.back())))
        target.pop_back();
    if (target.empty())
        return link;

    std::string base = fromPage.empty() ? std::string("/") : fromPage;
    // "ms-its:file.chm::/page.html": the part after "::" is an absolute path
    // in the archive. (The file name is not looked at: the pages of a help
    // file link to their own file.)
    if (startsWithNoCase(target, "ms-its:") || startsWithNoCase(target, "mk:@msitstore:")
        || startsWithNoCase(target, "its:")) {
        const std::size_t sep = target.find("::");
        if (sep == std::string::npos)
            return link;
        target = target.substr(sep + 2);
        if (target.empty() || target.front() != '/')
            target.insert(target.begin(), '/');
        base = "/";
    }

    const QUrl url(QString::fromStdString(target), QUrl::TolerantMode);
    if (!url.isValid())
        return link;
    if (!url.scheme().isEmpty() || !url.authority().isEmpty()) {
        link.kind = ChmLink::Kind::External;
        link.path = href;
        return link;
    }
    QUrl baseUrl;
    baseUrl.setScheme(QStringLiteral("chm"));
    baseUrl.setPath(QString::fromStdString(base.front() == '/' ? base : "/" + base));
    const QUrl resolved = baseUrl.resolved(url);
    link.path = utf8(resolved.path(QUrl::FullyDecoded));
    if (link.path.empty() || link.path.back() == '/')
        return link;
    link.fragment = utf8(resolved.fragment(QUrl::FullyDecoded));
    link.kind = ChmLink::Kind::Internal;
    return link;
}

ChmArchive::~ChmArchive()
{
    close();
}

void ChmArchive::close()
{
    if (handle_)
        chm_close(handle_);
    handle_ = nullptr;
}

bool ChmArchive::open(const std::string &path)
{
    close();
    path_ = path;
    error_.clear();
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) {
        error_ = "Файл справки " + path + " не найден";
        return false;
    }
    if (!std::filesystem::is_regular_file(status)) {
        error_ = "Файл справки " + path + " не является обычным файлом";
        return false;
    }
    const std::uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        error_ = "Файл справки " + path + " не удалось прочитать: " + ec.message();
        return false;
    }
    if (const std::string damage = headerDamage(path, size); !damage.empty()) {
        error_ = "Файл справки " + path + " повреждён: " + damage;
        return false;
    }
    handle_ = chm_open(path.c_str());
    if (!handle_) {
        error_ = "Файл справки " + path + " повреждён или не является файлом справки HTML (CHM)";
        return false;
    }
    return true;
}

bool ChmArchive::contains(const std::string &objectPath) const
{
    if (!handle_ || objectPath.empty() || objectPath.size() > CHM_MAX_PATHLEN)
        return false;
    chmUnitInfo ui{};
    return chm_resolve_object(handle_, objectPath.c_str(), &ui) == CHM_RESOLVE_SUCCESS;
}

std::optional<std::string> ChmArchive::read(const std::string &objectPath, std::string *error) const
{
    if (!handle_) {
        setError(error, "файл справки не открыт");
        return std::nullopt;
    }
    if (objectPath.empty() || objectPath.size() > CHM_MAX_PATHLEN) {
        setError(error, "имя раздела длиной " + num(objectPath.size()) + " байт недопустимо (не более "
                            + num(CHM_MAX_PATHLEN) + ")");
        return std::nullopt;
    }
    chmUnitInfo ui{};
    if (chm_resolve_object(handle_, objectPath.c_str(), &ui) != CHM_RESOLVE_SUCCESS) {
        setError(error, "раздел " + objectPath + " не найден в файле справки " + path_);
        return std::nullopt;
    }
    if (ui.length > maxObjectSize) {
        setError(error, "раздел " + objectPath + " в файле справки " + path_ + " объявляет размер "
                            + num(ui.length) + " байт, больше допустимого");
        return std::nullopt;
    }
    std::string data(static_cast<std::size_t>(ui.length), '\0');
    if (ui.length > 0) {
        const LONGINT64 got = chm_retrieve_object(handle_, &ui, reinterpret_cast<unsigned char *>(data.data()), 0,
                                                  static_cast<LONGINT64>(ui.length));
        if (got != static_cast<LONGINT64>(ui.length)) {
            setError(error, "раздел " + objectPath + " в файле справки " + path_ + " не читается: получено "
                                + num(got < 0 ? 0 : static_cast<std::uint64_t>(got)) + " байт из "
                                + num(ui.length) + " (файл повреждён)");
            return std::nullopt;
        }
    }
    return data;
}

namespace {

int collectFile(chmFile *, chmUnitInfo *ui, void *context)
{
    auto *out = static_cast<std::vector<std::string> *>(context);
    // The path is filled by chmlib from the file; keep it within its buffer.
    const std::size_t len = strnlen(ui->path, sizeof ui->path);
    out->emplace_back(ui->path, len);
    return CHM_ENUMERATOR_CONTINUE;
}

} // namespace

std::vector<std::string> ChmArchive::files() const
{
    std::vector<std::string> out;
    if (handle_)
        chm_enumerate(handle_, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectFile, &out);
    return out;
}

std::optional<ChmSystemInfo> ChmArchive::systemInfo(std::string *error) const
{
    if (!contains("/#SYSTEM"))
        return ChmSystemInfo{};
    std::string readError;
    const auto data = read("/#SYSTEM", &readError);
    if (!data) {
        setError(error, "Файл справки " + path_ + " повреждён: " + readError);
        return std::nullopt;
    }
    std::string parseError;
    auto info = parseChmSystem(*data, &parseError);
    if (!info)
        setError(error, "Файл справки " + path_ + " повреждён: " + parseError);
    return info;
}

std::optional<std::string> ChmArchive::defaultTopic(std::string *error) const
{
    if (!handle_) {
        setError(error, error_.empty() ? std::string("файл справки не открыт") : error_);
        return std::nullopt;
    }
    const auto info = systemInfo(error);
    if (!info)
        return std::nullopt;
    if (info->defaultTopic.empty())
        return std::string("/index.html");
    const ChmLink link = resolveChmLink("/", info->defaultTopic);
    if (link.kind != ChmLink::Kind::Internal) {
        setError(error, "Файл справки " + path_ + " повреждён: начальная страница «" + info->defaultTopic
                            + "» не является страницей этого файла");
        return std::nullopt;
    }
    return link.fragment.empty() ? link.path : link.path + "#" + link.fragment;
}

std::string ChmArchive::contentsFile() const
{
    if (!handle_)
        return {};
    if (const auto info = systemInfo(nullptr); info && !info->contentsFile.empty()) {
        const ChmLink link = resolveChmLink("/", info->contentsFile);
        if (link.kind == ChmLink::Kind::Internal && contains(link.path))
            return link.path;
    }
    for (const std::string &f : files()) {
        if (f.size() > 4 && startsWithNoCase(f.substr(f.size() - 4), ".hhc"))
            return f;
    }
    return {};
}

} // namespace helpviewer
