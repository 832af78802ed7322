/*
 * Opens a compiled HTML help file and serves its objects by path. open() reads the whole file with
 * a size cap, checks the lengths its header declares, patches the in-memory copy, and hands it to
 * libmspack through a memory-backed mspack_system. That system enforces a per-call deadline, a
 * memory budget and an output cap, and records which limit stopped a call so the messages can say
 * why. Every libmspack call runs with its MemorySystem made current through ActiveSystem. After
 * opening, the object names are indexed exactly and in lower case, and read() extracts one object
 * into a string. The free functions parse the /#SYSTEM records and the contents sitemap, and
 * resolve links between pages.
 */
#include "help/viewer/chm_archive.h"

#include "fileio/bounded_file.h"
#include "help/viewer/mspack_library.h"

#include <mspack.h>

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace helpviewer {

namespace {

std::string num(std::uint64_t v)
{
    return std::to_string(v);
}

// A null error pointer means the caller wants no text, and the message is dropped.
void setError(std::string *error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Little-endian, with the caller ensuring pos + 1 is inside d: the bytes 0x34 0x12 give 0x1234.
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

// Compares byte by byte through tolower, so "MS-ITS:x" starts with "ms-its:"; a string shorter
// than the prefix never matches.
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

// Builds the value from the last byte down, so p[0] ends up least significant; the caller must
// have eight bytes readable at p.
std::uint64_t le64(const unsigned char *p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The lengths that the file's header declares are checked against the file
// first, so that a cut-off file is said to be cut off. The header: "ITSF", ...,
// at 0x38 the offset and length of header section 0 (which holds the whole
// file's length at its offset 8), at 0x48 the
// offset and length of the directory. An empty text means no damage found
// here; whatever is not an ITSF header is left to the decompressor to refuse.
std::string headerDamage(std::string_view file)
{
    const std::uint64_t fileSize = file.size();
    if (file.size() < 0x58 || file.substr(0, 4) != "ITSF")
        return {};
    const auto *h = reinterpret_cast<const unsigned char *>(file.data());
    const std::uint64_t sec0Offset = le64(h + 0x38);
    const std::uint64_t sec0Length = le64(h + 0x40);
    const std::uint64_t dirOffset = le64(h + 0x48);
    const std::uint64_t dirLength = le64(h + 0x50);
    // Checks offset first and then compares length with what remains, so no sum can overflow: with
    // fileSize 100, offset 90 and length 20, 20 > 10 gives beyond.
    auto beyond = [fileSize](std::uint64_t offset, std::uint64_t length) {
        return offset > fileSize || length > fileSize - offset;
    };
    if (beyond(dirOffset, dirLength))
        return "каталог файла (" + num(dirLength) + " байт со смещения " + num(dirOffset)
               + ") выходит за конец файла длиной " + num(fileSize) + " байт";
    // If section 0 lies outside the file, or is too short to hold its length field, no verdict is
    // given here and the decompressor decides.
    if (beyond(sec0Offset, sec0Length) || sec0Length < 0x18)
        return {};
    // sec0Offset + sec0Length <= fileSize and sec0Length >= 0x18 were checked above, so the eight
    // bytes at sec0Offset + 8 are inside the file.
    const std::uint64_t declared = le64(h + sec0Offset + 8);
    if (declared > fileSize)
        return "файл обрезан: в заголовке указана длина " + num(declared) + " байт, а в файле " + num(fileSize);
    return {};
}

// The header names the format by two GUIDs. chmcmd, which compiles the
// manual, writes the first one twice; libmspack wants the second one proper
// and refuses the file otherwise. The copy in memory gets it.
void mendSecondGuid(std::string &file)
{
    static const unsigned char guid1[16] = {0x10, 0xFD, 0x01, 0x7C, 0xAA, 0x7B, 0xD0, 0x11,
                                            0x9E, 0x0C, 0x00, 0xA0, 0xC9, 0x22, 0xE6, 0xEC};
    // The file must reach 0x38 so that both 16-byte slots, at 0x18 and 0x28, exist; any header
    // other than two identical first GUIDs is left untouched.
    if (file.size() < 0x38 || file.compare(0, 4, "ITSF") != 0 || std::memcmp(file.data() + 0x18, guid1, 16) != 0
        || std::memcmp(file.data() + 0x28, guid1, 16) != 0)
        return;
    // Only the first byte of the second slot is rewritten; the other fifteen already match.
    file[0x28] = 0x11;
}

// libmspack reaches files and memory only through an mspack_system. This one
// serves the archive from its copy in memory, collects an extracted object in
// a string, keeps the decompressor's memory within a budget, and fails every
// call once the operation's time is up.
struct MemorySystem {
    // The callback table given to libmspack; its last field is null, so the callbacks find their
    // state through activeSystem or the file handle.
    mspack_system sys;
    const std::string *archive = nullptr;
    std::string *sink = nullptr;       // where the object being extracted goes
    // The most bytes memWrite accepts into sink; read() sets it to the object's declared length.
    std::uint64_t sinkLimit = 0;
    std::size_t allocated = 0;
    // allocated counts the bytes currently lent out through memAlloc; budget is the ceiling it may
    // not exceed.
    std::size_t budget = 0;
    std::chrono::steady_clock::time_point deadline;
    bool timedOut = false;
    bool overBudget = false;
    bool overSize = false;

    // The deadline latches: once passed, every later call is late until startOperation clears it.
    bool late()
    {
        if (!timedOut && std::chrono::steady_clock::now() > deadline)
            timedOut = true;
        return timedOut;
    }
    // Must come before each libmspack call; it resets the three flags, so they describe only that
    // call.
    void startOperation(int limitMs)
    {
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        timedOut = overBudget = overSize = false;
    }
};

// libmspack hands its callbacks copies of the mspack_system (its
// decompressor keeps one of its own), so the system a call belongs to is not
// found from their self pointer: every call into libmspack is made with its
// system set here.
thread_local MemorySystem *activeSystem = nullptr;

class ActiveSystem {
public:
    // Saves the previous system and restores it on destruction, so nested scopes unwind correctly.
    explicit ActiveSystem(MemorySystem &sys) : previous_(activeSystem) { activeSystem = &sys; }
    ~ActiveSystem() { activeSystem = previous_; }
    ActiveSystem(const ActiveSystem &) = delete;
    ActiveSystem &operator=(const ActiveSystem &) = delete;

private:
    MemorySystem *previous_;
};

struct MemoryFile {
    // Each handle records its own system, so reads, writes and frees work whatever activeSystem
    // holds when they run.
    MemorySystem *owner;
    bool output;
    std::uint64_t pos;
};

MemorySystem *ownerOf(mspack_file *f)
{
    return reinterpret_cast<MemoryFile *>(f)->owner;
}

// The name is ignored: a read open always serves the archive copy, and a write open goes to the
// sink, refused when no extraction is in progress. A failed nothrow allocation also yields null.
mspack_file *memOpen(mspack_system *, const char *, int mode)
{
    MemorySystem *sys = activeSystem;
    if (!sys)
        return nullptr;
    if (mode != MSPACK_SYS_OPEN_READ && mode != MSPACK_SYS_OPEN_WRITE)
        return nullptr;
    if (mode == MSPACK_SYS_OPEN_WRITE && !sys->sink)
        return nullptr;
    return reinterpret_cast<mspack_file *>(new (std::nothrow) MemoryFile{sys, mode == MSPACK_SYS_OPEN_WRITE, 0});
}

void memClose(mspack_file *f)
{
    delete reinterpret_cast<MemoryFile *>(f);
}

// Copies from pos onward and advances it: with a 100-byte archive, pos 90 and 32 bytes asked, n is
// 10; at or past the end it returns 0, and for an output handle or after the deadline it returns
// -1.
int memRead(mspack_file *f, void *buffer, int bytes)
{
    auto *file = reinterpret_cast<MemoryFile *>(f);
    MemorySystem *sys = file->owner;
    if (file->output || bytes < 0 || sys->late())
        return -1;
    const std::uint64_t size = sys->archive->size();
    if (file->pos >= size)
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(bytes), size - file->pos));
    std::memcpy(buffer, sys->archive->data() + file->pos, n);
    file->pos += n;
    return static_cast<int>(n);
}

int memWrite(mspack_file *f, void *buffer, int bytes)
{
    auto *file = reinterpret_cast<MemoryFile *>(f);
    MemorySystem *sys = file->owner;
    if (!file->output || bytes < 0 || sys->late())
        return -1;
    // Writes are all or nothing: a chunk that would pass sinkLimit is refused whole and marks
    // overSize.
    if (sys->sink->size() + static_cast<std::size_t>(bytes) > sys->sinkLimit) {
        sys->overSize = true;
        return -1;
    }
    sys->sink->append(static_cast<const char *>(buffer), static_cast<std::size_t>(bytes));
    return bytes;
}

// Only read handles seek, and only to positions from 0 to the archive size inclusive.
int memSeek(mspack_file *f, off_t offset, int mode)
{
    auto *file = reinterpret_cast<MemoryFile *>(f);
    if (file->output)
        return -1;
    const auto size = static_cast<off_t>(ownerOf(f)->archive->size());
    off_t base = 0;
    switch (mode) {
    case MSPACK_SYS_SEEK_START: base = 0; break;
    case MSPACK_SYS_SEEK_CUR: base = static_cast<off_t>(file->pos); break;
    case MSPACK_SYS_SEEK_END: base = size; break;
    default: return -1;
    }
    // Written as offset against -base and size - base so no sum overflows: with pos 40, SEEK_CUR
    // and offset -50, -50 < -40 is refused.
    if (offset < -base || offset > size - base)
        return -1;
    file->pos = static_cast<std::uint64_t>(base + offset);
    return 0;
}

off_t memTell(mspack_file *f)
{
    return static_cast<off_t>(reinterpret_cast<MemoryFile *>(f)->pos);
}

// libmspack's diagnostic messages are discarded.
void memMessage(mspack_file *, const char *, ...) {}

// Each block carries its size and its owner, so that free() can give the
// budget back.
struct alignas(16) BlockHeader {
    // The header is 16-byte aligned, so the memory returned after it keeps that alignment; owner
    // lets memFree return the bytes without activeSystem.
    MemorySystem *owner;
    std::size_t size;
};

// A request is refused when it exceeds the budget left or the call is late: with budget 1000 and
// allocated 900, 200 bytes fails because 200 > 100. overBudget is set only when the deadline is
// not the cause, so the message names the right limit.
void *memAlloc(mspack_system *, size_t bytes)
{
    MemorySystem *sys = activeSystem;
    if (!sys)
        return nullptr;
    if (bytes > sys->budget - sys->allocated || sys->late()) {
        sys->overBudget = !sys->timedOut;
        return nullptr;
    }
    // A malloc failure returns null without setting either flag.
    void *block = std::malloc(sizeof(BlockHeader) + bytes);
    if (!block)
        return nullptr;
    sys->allocated += bytes;
    auto *header = static_cast<BlockHeader *>(block);
    *header = BlockHeader{sys, bytes};
    return header + 1;
}

// Steps back over the header to find the size and owner stored by memAlloc, and returns that size
// to the owner's budget.
void memFree(void *ptr)
{
    if (!ptr)
        return;
    auto *header = static_cast<BlockHeader *>(ptr) - 1;
    header->owner->allocated -= header->size;
    std::free(header);
}

// libmspack passes the source first, so the arguments are swapped for memcpy.
void memCopy(void *src, void *dest, size_t bytes)
{
    std::memcpy(dest, src, bytes);
}

// Names starting with ':', "/#" or "/$" are internal; they are still indexed but not listed by
// files(). name[1] is read only after name[0] is '/', so at worst it is the terminator.
bool isSpecialName(const char *name)
{
    return name[0] == ':' || (name[0] == '/' && (name[1] == '#' || name[1] == '$'));
}

std::string lower(std::string s)
{
    for (char &c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

} // namespace

// After a 4-byte header come records of code, length and data. Codes 0, 2 and 3 are kept, with a
// later duplicate overwriting an earlier one, and other codes are skipped. For example, 03 00 05
// 00 "Help\0" sets title to "Help" and moves pos on by 9.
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
        // length is compared with the bytes remaining rather than added to pos, so a large length
        // cannot wrap the check.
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

// Scans only the ul, li, object and param tags, ignoring all other markup. Each object that has a
// Name or Local param becomes an entry. A nested ul puts the entries that follow it into the
// children of the entry before it.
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
                // For <ul><li><object>A</object><ul>, depth becomes 2 and lists becomes {&top,
                // &top[0].children}. The first ul, at depth 1, pushes top itself again, so every
                // closing ul has one list to pop.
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
                // Each opening object starts a fresh entry, dropping any unclosed one before it.
                pending = ChmContentsEntry{};
            } else if (inObject) {
                inObject = false;
                // An object without a name and without a target adds nothing.
                if (!pending.name.empty() || !pending.local.empty())
                    lists.back()->push_back(std::move(pending));
            }
        } else if (tag == QLatin1String("param") && inObject) {
            QString name, value;
            auto ait = attrRe.globalMatch(m.captured(3));
            while (ait.hasNext()) {
                const auto a = ait.next();
                // The value comes from double quotes, single quotes or a bare word; isNull tells
                // an unmatched group from an empty quoted value.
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
            // Param names are matched without regard to case; params other than Name and Local are
            // ignored.
            if (name.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0)
                pending.name = utf8(value);
            else if (name.compare(QLatin1String("Local"), Qt::CaseInsensitive) == 0)
                pending.local = utf8(value);
        }
    }
    return top;
}

// The href is trimmed of surrounding whitespace, and an empty or unparsable one returns the link
// as default-constructed. One with a scheme or authority is External and keeps the untrimmed href.
// Otherwise it is resolved against fromPage as a path in the archive: from "/html/a.htm",
// "../b.htm#x" gives path "/b.htm" and fragment "x". A result that is empty or ends in '/' is
// returned without being marked Internal.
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
        // "ms-its:help.chm::/topics/x.htm" becomes "/topics/x.htm"; a path without a leading slash
        // gets one, and resolution starts from the root.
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
    // The chm scheme gives QUrl a hierarchical base to resolve against; a page name without a
    // leading slash is made absolute.
    baseUrl.setPath(QString::fromStdString(base.front() == '/' ? base : "/" + base));
    const QUrl resolved = baseUrl.resolved(url);
    link.path = utf8(resolved.path(QUrl::FullyDecoded));
    if (link.path.empty() || link.path.back() == '/')
        return link;
    link.fragment = utf8(resolved.fragment(QUrl::FullyDecoded));
    link.kind = ChmLink::Kind::Internal;
    return link;
}

// bytes must stay alive while the decompressor does, because system.archive points at it; the
// destructor closes libmspack's state before the members go.
struct ChmArchive::Impl {
    std::string bytes;
    MemorySystem system;
    const MspackLibrary *library = nullptr;
    mschm_decompressor *decompressor = nullptr;
    mschmd_header *chm = nullptr;
    std::unordered_map<std::string, mschmd_file *> byName;
    std::unordered_map<std::string, mschmd_file *> byLowerName; // links may differ in case
    std::vector<std::string> files;

    // The active system is set so libmspack's allocations and frees during close and destroy reach
    // this archive's budget. The header is closed before the decompressor that opened it.
    ~Impl()
    {
        const ActiveSystem active(system);
        if (chm)
            decompressor->close(decompressor, chm);
        if (decompressor)
            library->destroyChmDecompressor(decompressor);
    }

    // An exact match wins; otherwise the name is looked up in lower case. When two names differ
    // only in case, emplace kept the first one listed, so that is the one found.
    mschmd_file *find(const std::string &path) const
    {
        if (const auto it = byName.find(path); it != byName.end())
            return it->second;
        if (const auto it = byLowerName.find(lower(path)); it != byLowerName.end())
            return it->second;
        return nullptr;
    }
};

ChmArchive::ChmArchive() = default;

ChmArchive::~ChmArchive()
{
    close();
}

// Dropping impl releases libmspack's state; contains, read and files then report an archive that
// is not open.
void ChmArchive::close()
{
    impl_.reset();
}

// Steps run in order: bounded read, header check, library, patched copy, system setup, self-test,
// decompressor, directory, index. impl_ is set only at the end, so a failed open leaves the
// archive closed with error_ explaining why.
bool ChmArchive::open(const std::string &path)
{
    close();
    path_ = path;
    error_.clear();
    boundedfile::Contents file = boundedfile::read(path, maxFileSize);
    if (file.outcome != boundedfile::Outcome::Read) {
        error_ = "Файл справки " + path + " " + boundedfile::problemRu(file);
        return false;
    }
    if (const std::string damage = headerDamage(file.data); !damage.empty()) {
        error_ = "Файл справки " + path + " повреждён: " + damage;
        return false;
    }

    std::string why;
    const MspackLibrary *library = mspackLibrary(why);
    if (!library) {
        error_ = "Файл справки " + path + " не удалось открыть: библиотека libmspack недоступна (" + why + ")";
        return false;
    }
    auto impl = std::make_unique<Impl>();
    impl->library = library;
    impl->bytes = std::move(file.data);
    // Patched before libmspack sees the bytes, since it rejects the unpatched header.
    mendSecondGuid(impl->bytes);
    MemorySystem &sys = impl->system;
    sys.sys = mspack_system{memOpen, memClose, memRead, memWrite, memSeek, memTell, memMessage,
                            memAlloc, memFree, memCopy, nullptr};
    sys.archive = &impl->bytes;
    sys.budget = memoryBudget;
    const ActiveSystem active(sys);
    // The deadline starts as the clock's epoch, which is already past, so it must be set before
    // the first call that may allocate.
    sys.startOperation(timeLimitMs);
    // MSPACK_SYS_SELFTEST, through the library opened above.
    const int selfTest = library->systemSelfTest(static_cast<int>(sizeof(off_t)));
    if (selfTest == MSPACK_ERR_OK)
        impl->decompressor = library->createChmDecompressor(&sys.sys);
    if (!impl->decompressor) {
        error_ = "Файл справки " + path + " не удалось открыть: библиотека libmspack недоступна";
        return false;
    }
    // Restarted so the directory read gets a full time limit of its own.
    sys.startOperation(timeLimitMs);
    impl->chm = impl->decompressor->open(impl->decompressor, "archive");
    if (!impl->chm) {
        if (sys.timedOut)
            error_ = "Файл справки " + path + " повреждён: его каталог не прочитан за " + num(timeLimitMs / 1000) + " с";
        else if (sys.overBudget)
            error_ = "Файл справки " + path + " повреждён: его каталог требует больше "
                     + num(memoryBudget / (1024 * 1024)) + " МБ памяти";
        else
            error_ = "Файл справки " + path + " повреждён или не является файлом справки HTML (CHM)";
        return false;
    }
    std::size_t count = 0;
    // Regular and system files count together against maxObjects, and both are indexed so special
    // objects such as /#SYSTEM can be read.
    for (mschmd_file *list : {impl->chm->files, impl->chm->sysfiles}) {
        for (mschmd_file *f = list; f; f = f->next) {
            if (++count > maxObjects) {
                error_ = "Файл справки " + path + " повреждён: в нём больше " + num(maxObjects) + " разделов";
                return false;
            }
            const std::string name(f->filename);
            impl->byName.emplace(name, f);
            impl->byLowerName.emplace(lower(name), f);
            if (!isSpecialName(f->filename))
                impl->files.push_back(name);
        }
    }
    impl_ = std::move(impl);
    return true;
}

bool ChmArchive::contains(const std::string &objectPath) const
{
    if (!impl_ || objectPath.empty() || objectPath.size() > maxPathLength)
        return false;
    return impl_->find(objectPath) != nullptr;
}

// A negative declared length counts as 0, and an empty object is returned without calling the
// decompressor.
std::optional<std::string> ChmArchive::read(const std::string &objectPath, std::string *error) const
{
    if (!impl_) {
        setError(error, "файл справки не открыт");
        return std::nullopt;
    }
    if (objectPath.empty() || objectPath.size() > maxPathLength) {
        setError(error, "имя раздела длиной " + num(objectPath.size()) + " байт недопустимо (не более "
                            + num(maxPathLength) + ")");
        return std::nullopt;
    }
    mschmd_file *file = impl_->find(objectPath);
    if (!file) {
        setError(error, "раздел " + objectPath + " не найден в файле справки " + path_);
        return std::nullopt;
    }
    const auto length = static_cast<std::uint64_t>(file->length < 0 ? 0 : file->length);
    if (length > maxObjectSize) {
        setError(error, "раздел " + objectPath + " в файле справки " + path_ + " объявляет размер "
                            + num(length) + " байт, больше допустимого");
        return std::nullopt;
    }
    std::string data;
    if (length == 0)
        return data;
    data.reserve(static_cast<std::size_t>(length));
    MemorySystem &sys = impl_->system;
    // The sink exists only for this extraction and is cleared afterwards, so a later write open is
    // refused.
    sys.sink = &data;
    sys.sinkLimit = length;
    sys.startOperation(timeLimitMs);
    const ActiveSystem active(sys);
    const int status = impl_->decompressor->extract(impl_->decompressor, file, "object");
    sys.sink = nullptr;
    // A short result is a failure even when libmspack reports success, since the sink stops at the
    // declared length.
    if (status != MSPACK_ERR_OK || data.size() != length) {
        std::string why;
        if (sys.timedOut)
            why = "не распакован за " + num(timeLimitMs / 1000) + " с";
        else if (sys.overBudget)
            why = "требует больше " + num(memoryBudget / (1024 * 1024)) + " МБ памяти";
        else
            why = "получено " + num(data.size()) + " байт из " + num(length);
        setError(error, "раздел " + objectPath + " в файле справки " + path_ + " не читается: " + why
                            + " (файл повреждён)");
        return std::nullopt;
    }
    return data;
}

std::vector<std::string> ChmArchive::files() const
{
    return impl_ ? impl_->files : std::vector<std::string>{};
}

// A file without /#SYSTEM yields empty info rather than an error.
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
    if (!impl_) {
        setError(error, error_.empty() ? std::string("файл справки не открыт") : error_);
        return std::nullopt;
    }
    const auto info = systemInfo(error);
    if (!info)
        return std::nullopt;
    // With no default topic recorded, "/index.html" is assumed.
    if (info->defaultTopic.empty())
        return std::string("/index.html");
    const ChmLink link = resolveChmLink("/", info->defaultTopic);
    if (link.kind != ChmLink::Kind::Internal) {
        setError(error, "Файл справки " + path_ + " повреждён: начальная страница «" + info->defaultTopic
                            + "» не является страницей этого файла");
        return std::nullopt;
    }
    // The fragment, if any, is appended after '#', for example "/a.htm#top".
    return link.fragment.empty() ? link.path : link.path + "#" + link.fragment;
}

// Errors from systemInfo are ignored here. The file named in /#SYSTEM is used when it resolves
// inside the archive and exists; otherwise the first listed name ending in ".hhc", in any case, is
// used. size > 4 excludes a bare ".hhc".
std::string ChmArchive::contentsFile() const
{
    if (!impl_)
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
