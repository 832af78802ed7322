/*
 * Tests the help-file reader against the manual the build produces, and against made-up or damaged
 * input. The BuiltManual tests open the compiled file that datafiles::find locates and read every
 * HTML page through ChmArchive. Each link is resolved with resolveChmLink and must name an object
 * in the archive, and any fragment must name an anchor on that page. The page list from the
 * contents file, parsed by parseChmSitemap, must match the archive's HTML objects. Parameterised
 * cases fix how resolveChmLink classifies hrefs and how parseChmSystem bounds each record. The
 * ChmScratch tests write truncated, random or patched copies, and each failure must name the file
 * and call it damaged (повреждён).
 */
#include "help/viewer/chm_archive.h"
#include "datafiles/data_files.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include "tests/support/scratch_folder.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace helpviewer;

namespace {

std::string builtChm()
{
    // A missing data file gives an empty string. The ASSERT on open then stops the test and prints
    // chm.error(), instead of dereferencing an empty optional.
    const auto p = datafiles::find("TMV72.chm");
    return p ? p->string() : std::string();
}

std::string slurp(const std::string &path)
{
    // Binary mode keeps the bytes exactly as on disk, so offsets found later match the file. A
    // file that cannot be opened yields an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool endsWith(const std::string &s, const std::string &tail)
{
    // The size test comes first so the offset passed to compare cannot wrap below zero. For
    // example, s = "a.htm" with tail ".html" returns false before compare runs.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The href and src attributes of a page.
std::vector<std::string> linksOf(const std::string &html)
{
    // Only double-quoted values are captured, so single-quoted or unquoted attributes are not
    // checked. Because the pattern is static, it is compiled once and reused for every page.
    static const QRegularExpression re(QStringLiteral(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re"),
                                       QRegularExpression::CaseInsensitiveOption);
    std::vector<std::string> out;
    // The page is decoded as UTF-8 and each capture is converted back with toStdString, so
    // non-ASCII names come through as UTF-8 bytes.
    auto it = re.globalMatch(QString::fromUtf8(html.data(), static_cast<qsizetype>(html.size())));
    while (it.hasNext())
        out.push_back(it.next().captured(1).toStdString());
    return out;
}

bool hasAnchor(const std::string &html, const std::string &name)
{
    // This is a plain substring search. It accepts a name= or an id= attribute with exactly this
    // double-quoted value, anywhere in the page.
    return html.find("name=\"" + name + "\"") != std::string::npos
        || html.find("id=\"" + name + "\"") != std::string::npos;
}

void collectLocals(const std::vector<ChmContentsEntry> &entries, std::vector<std::string> &out)
{
    // The walk is depth-first, with each parent before its children. The result is one flat list
    // of every Local value at every depth, fragments included.
    for (const auto &e : entries) {
        out.push_back(e.local);
        collectLocals(e.children, out);
    }
}

using ChmScratch = ScratchFolder;

} // namespace

TEST(BuiltManual, OpensAtItsDefaultTopic)
{
    ChmArchive chm;
    ASSERT_TRUE(chm.open(builtChm())) << chm.error();
    std::string error;
    // Failure is reported only through the error out-parameter, which the next ASSERT prints.
    const auto topic = chm.defaultTopic(&error);
    ASSERT_TRUE(topic) << error;
    EXPECT_EQ(*topic, "/index.html");
    EXPECT_TRUE(chm.contains(*topic));
}

// Every link and image of every page leads to an object of the file, and every
// #anchor to a name on the target page.
TEST(BuiltManual, EveryInternalLinkResolves)
{
    ChmArchive chm;
    ASSERT_TRUE(chm.open(builtChm())) << chm.error();
    // Pages are keyed by their path inside the archive, which is the form resolveChmLink returns.
    // A resolved link's path can therefore be looked up here directly.
    std::map<std::string, std::string> pages;
    for (const std::string &f : chm.files()) {
        if (endsWith(f, ".html")) {
            const auto data = chm.read(f);
            ASSERT_TRUE(data) << f;
            pages[f] = *data;
        }
    }
    // This guards against a manual that opens but holds almost no pages, which would let the link
    // checks below pass with nothing to check.
    ASSERT_GE(pages.size(), 5u);

    for (const auto &[page, html] : pages) {
        SCOPED_TRACE(page);
        EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
        for (const std::string &href : linksOf(html)) {
            SCOPED_TRACE(href);
            // Each href is resolved against the page it sits on. Any External or Invalid result
            // fails the test, because the manual must link only inside itself.
            const ChmLink link = resolveChmLink(page, href);
            ASSERT_EQ(link.kind, ChmLink::Kind::Internal);
            ASSERT_TRUE(chm.contains(link.path));
            if (!link.fragment.empty()) {
                // A fragment is checked only against HTML pages collected above. A fragment
                // pointing into a non-HTML object fails here.
                ASSERT_TRUE(pages.count(link.path));
                EXPECT_TRUE(hasAnchor(pages[link.path], link.fragment));
            }
        }
    }
}

// The contents lead to existing pages, and no page is left out of them.
TEST(BuiltManual, ContentsListEveryPage)
{
    ChmArchive chm;
    ASSERT_TRUE(chm.open(builtChm())) << chm.error();
    const std::string hhc = chm.contentsFile();
    ASSERT_FALSE(hhc.empty());
    const auto data = chm.read(hhc);
    ASSERT_TRUE(data);
    std::vector<std::string> locals;
    // Flattening the tree means entries at every depth are checked, not only the top level.
    collectLocals(parseChmSitemap(*data), locals);

    std::set<std::string> listed;
    for (const std::string &local : locals) {
        // Local values are resolved as if from a page at the root, so "a.html#1" gives path
        // "/a.html". The fragment is dropped from the listed set.
        const ChmLink link = resolveChmLink("/", local);
        ASSERT_EQ(link.kind, ChmLink::Kind::Internal) << local;
        EXPECT_TRUE(chm.contains(link.path)) << local;
        listed.insert(link.path);
    }
    // This is the reverse check: every HTML object in the archive must appear among the listed
    // paths.
    for (const std::string &f : chm.files()) {
        if (endsWith(f, ".html")) {
            EXPECT_TRUE(listed.count(f)) << f << " is not in the contents";
        }
    }
}

// path and fragment are compared only when kind is Internal. For External and Invalid cases they
// stay empty and are ignored.
struct LinkCase {
    const char *name;
    const char *from;
    const char *href;
    ChmLink::Kind kind;
    const char *path;
    const char *fragment;
};

class ResolveLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ResolveLink, LeadsWhereThePageMeans)
{
    const LinkCase &c = GetParam();
    const ChmLink link = resolveChmLink(c.from, c.href);
    EXPECT_EQ(link.kind, c.kind);
    if (c.kind == ChmLink::Kind::Internal) {
        EXPECT_EQ(link.path, c.path);
        EXPECT_EQ(link.fragment, c.fragment);
    }
}

// The cases cover paths climbing above the root, which stop at the root (from /sub/page.html,
// ../../../../b.html gives /b.html). They also cover ms-its and mk:@MSITStore forms, whose part
// after :: is taken as the path, and percent-encoded names. Schemes and // prefixes count as
// External. Empty hrefs, an ms-its form with no path, and a folder count as Invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveLink,
    ::testing::Values(
        LinkCase{"Relative", "/index.html", "commands.html#start", ChmLink::Kind::Internal, "/commands.html", "start"},
        LinkCase{"SamePageAnchor", "/index.html", "#exit", ChmLink::Kind::Internal, "/index.html", "exit"},
        LinkCase{"UpOneFolder", "/sub/page.html", "../b.html", ChmLink::Kind::Internal, "/b.html", ""},
        LinkCase{"DownOneFolder", "/sub/page.html", "img/a.png", ChmLink::Kind::Internal, "/sub/img/a.png", ""},
        LinkCase{"Absolute", "/sub/page.html", "/top.html", ChmLink::Kind::Internal, "/top.html", ""},
        LinkCase{"AboveTheRoot", "/sub/page.html", "../../../../b.html", ChmLink::Kind::Internal, "/b.html", ""},
        LinkCase{"MsItsWithAnchor", "/index.html", "ms-its:TMV72.chm::/states.html#poll", ChmLink::Kind::Internal, "/states.html", "poll"},
        LinkCase{"MsItsRelativeUpperCase", "/sub/page.html", "MS-ITS:TMV72.chm::states.html", ChmLink::Kind::Internal, "/states.html", ""},
        LinkCase{"MkMsItStore", "/index.html", "mk:@MSITStore:C:\\help\\TMV72.chm::/about.html", ChmLink::Kind::Internal, "/about.html", ""},
        LinkCase{"PercentEncoded", "/index.html", "%D0%B0.html", ChmLink::Kind::Internal, "/а.html", ""},
        LinkCase{"Http", "/index.html", "http://example.org/", ChmLink::Kind::External, "", ""},
        LinkCase{"Mailto", "/index.html", "mailto:operator@example.org", ChmLink::Kind::External, "", ""},
        LinkCase{"FileScheme", "/index.html", "file:///etc/passwd", ChmLink::Kind::External, "", ""},
        LinkCase{"SchemeRelative", "/index.html", "//example.org/x.html", ChmLink::Kind::External, "", ""},
        LinkCase{"Empty", "/index.html", "", ChmLink::Kind::Invalid, "", ""},
        LinkCase{"MsItsWithoutPath", "/index.html", "ms-its:TMV72.chm", ChmLink::Kind::Invalid, "", ""},
        LinkCase{"Folder", "/index.html", "sub/", ChmLink::Kind::Invalid, "", ""}),
    [](const auto &info) { return std::string(info.param.name); });

struct SystemCase {
    const char *name;
    // This is a std::string built from s-suffixed literals so that embedded zero bytes are kept. A
    // plain C string would end at the first zero.
    std::string data;
    bool ok;
    const char *topicOrError; // the default topic, or a piece of the error
};

class SystemRecords : public ::testing::TestWithParam<SystemCase> {};

TEST_P(SystemRecords, AreReadWithinTheirLengths)
{
    const SystemCase &c = GetParam();
    std::string error;
    const auto info = parseChmSystem(c.data, &error);
    // On a mismatch, the error text from parseChmSystem is printed to show why.
    ASSERT_EQ(info.has_value(), c.ok) << error;
    if (c.ok) {
        EXPECT_EQ(info->defaultTopic, c.topicOrError);
    } else {
        EXPECT_NE(error.find(c.topicOrError), std::string::npos) << error;
    }
}

using namespace std::string_literals;
// The failing cases expect the Russian message to name the fault: a header that is too short
// (короче), a record header that is cut off (обрезана), or a stated record length larger than what
// remains, quoted as 65535. NoTerminator expects a topic without a trailing zero byte to be
// accepted as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, SystemRecords,
    ::testing::Values(
        SystemCase{"Good", "\3\0\0\0"s "\2\0\13\0index.html\0"s "\0\0\10\0toc.hhc\0"s, true, "index.html"},
        SystemCase{"NoDefaultTopic", "\3\0\0\0"s "\3\0\3\0ab\0"s, true, ""},
        SystemCase{"NoTerminator", "\3\0\0\0"s "\2\0\4\0a.ht"s, true, "a.ht"},
        SystemCase{"VersionOnly", "\3\0\0\0"s, true, ""},
        SystemCase{"ShortHeader", "\3\0"s, false, "короче"},
        SystemCase{"CutRecordHeader", "\3\0\0\0"s "\2\0"s, false, "обрезана"},
        SystemCase{"LyingLength", "\3\0\0\0"s "\2\0\377\377index.html\0"s, false, "65535"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Sitemap, NestedListsBelongToTheEntryBeforeThem)
{
    // A <ul> right after an <li> holds that entry's children. Tag names match in either case
    // (OBJECT and object), and the A1 entry shows that param attributes may be unquoted or
    // single-quoted.
    const std::string hhc = R"(<ul>
      <li><OBJECT type="text/sitemap"><param name="Name" value="Главная"><param name="Local" value="index.html"></OBJECT>
      <ul>
        <li><object type="text/sitemap"><param name="Name" value="A"><param name="Local" value="a.html"></object>
        <ul><li><object type="text/sitemap"><param name="Name" value="A1"><param name=Local value='a.html#1'></object></ul>
        <li><object type="text/sitemap"><param name="Name" value="B"><param name="Local" value="b.html"></object>
      </ul>
      <li><object type="text/sitemap"><param name="Name" value="C"><param name="Local" value="c.html"></object>
    </ul>)";
    const auto top = parseChmSitemap(hhc);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].name, "Главная");
    ASSERT_EQ(top[0].children.size(), 2u);
    EXPECT_EQ(top[0].children[0].name, "A");
    ASSERT_EQ(top[0].children[0].children.size(), 1u);
    EXPECT_EQ(top[0].children[0].children[0].local, "a.html#1");
    EXPECT_EQ(top[0].children[1].local, "b.html");
    EXPECT_EQ(top[1].local, "c.html");
}

TEST(Sitemap, UnbalancedListsDoNotBreakIt)
{
    // Closing tags before any list, and lists that are never closed, must still yield the single
    // entry.
    const std::string hhc = R"(</ul></ul><ul><ul><ul><li><object type="text/sitemap"><param name="Name" value="A"></object>)";
    const auto top = parseChmSitemap(hhc);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0].name, "A");
}

std::size_t depthOf(const std::vector<ChmContentsEntry> &entries)
{
    std::size_t deepest = 0;
    for (const auto &e : entries)
        deepest = std::max(deepest, depthOf(e.children));
    // An empty list has depth 0 and each level of children adds one. For example, one entry with
    // no children gives 1.
    return entries.empty() ? 0 : deepest + 1;
}

TEST(Sitemap, AnEndlessNestIsKeptShallow)
{
    // Thirty times the deepest level kept: without the bound the depth
    // below would be 1000.
    std::string hhc;
    for (int i = 0; i < 1000; ++i)
        hhc += R"(<ul><li><object type="text/sitemap"><param name="Name" value="x"></object>)";
    // Each repetition opens a new <ul> inside the previous <li>. Every entry therefore hangs under
    // the first, which is why top holds exactly one.
    const auto top = parseChmSitemap(hhc);
    ASSERT_EQ(top.size(), 1u);
    EXPECT_LE(depthOf(top), 33u);
}

// A damaged file: whatever step finds the damage says so and names the file;
// nothing crashes.
std::string firstError(const std::string &path)
{
    // This runs the steps a viewer takes, in order: open, default topic, then every object. It
    // returns the first error, or an empty string when all succeed. An empty string makes both
    // find checks in the caller fail.
    ChmArchive chm;
    if (!chm.open(path))
        return chm.error();
    std::string error;
    if (!chm.defaultTopic(&error))
        return error;
    for (const std::string &f : chm.files()) {
        if (!chm.read(f, &error))
            return error;
    }
    return {};
}

TEST_F(ChmScratch, TruncatedCopiesAreReportedAsDamaged)
{
    const std::string whole = slurp(builtChm());
    ASSERT_GT(whole.size(), 1000u);
    // The cuts are empty, 40 bytes, and 10%, 50%, 90% and all but the last byte of the file.
    // Damage is therefore met by different steps of firstError. For a 100000-byte file the cuts
    // are 0, 40, 10000, 50000, 90000 and 99999.
    for (const std::size_t keep : {std::size_t{0}, std::size_t{40}, whole.size() / 10, whole.size() / 2,
                                   whole.size() * 9 / 10, whole.size() - 1}) {
        SCOPED_TRACE("kept " + std::to_string(keep) + " bytes");
        const std::string path = write("cut.chm", whole.substr(0, keep));
        const std::string error = firstError(path);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("повреждён"), std::string::npos) << error;
    }
}

TEST_F(ChmScratch, RandomBytesAreNotAHelpFile)
{
    // A fixed seed makes the noise identical on every run, so a failure can be reproduced. Only
    // the low byte of each 32-bit draw is kept.
    std::mt19937 gen(72);
    std::string noise(20000, '\0');
    for (char &c : noise)
        c = static_cast<char>(gen() & 0xFF);
    const std::string path = write("noise.chm", noise);
    ChmArchive chm;
    EXPECT_FALSE(chm.open(path));
    EXPECT_NE(chm.error().find(path), std::string::npos) << chm.error();
    EXPECT_NE(chm.error().find("повреждён"), std::string::npos) << chm.error();
}

// /#SYSTEM is stored uncompressed, so its default-topic record can be found
// in the file's bytes and given a length that runs past the object's end.
TEST_F(ChmScratch, ALyingSystemRecordIsReportedAsDamaged)
{
    std::string bytes = slurp(builtChm());
    const std::string record = "\2\0\13\0index.html\0"s;
    // find returns the first occurrence of the record's bytes, which must exist uncompressed in
    // the built file or the test stops.
    const std::size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    // Only bytes two and three of the record change. open must therefore still succeed, and the
    // fault shows up only when defaultTopic parses /#SYSTEM.
    bytes[at + 2] = '\xF0';
    bytes[at + 3] = '\xFF';
    const std::string path = write("lying.chm", bytes);

    ChmArchive chm;
    ASSERT_TRUE(chm.open(path)) << chm.error();
    std::string error;
    EXPECT_FALSE(chm.defaultTopic(&error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find("/#SYSTEM"), std::string::npos) << error;
}

TEST_F(ChmScratch, MissingFileAndOversizedNames)
{
    ChmArchive chm;
    const std::string missing = (dir_ / "absent.chm").string();
    EXPECT_FALSE(chm.open(missing));
    // The message must match exactly, path included. It is the same wording the context help uses
    // for a missing file.
    EXPECT_EQ(chm.error(), "Файл справки " + missing + " не найден");

    ASSERT_TRUE(chm.open(builtChm())) << chm.error();
    std::string error;
    // The name is 5006 bytes long (one slash, 5000 letters and ".html"), and read's error must
    // quote that length.
    const std::string longName = "/" + std::string(5000, 'a') + ".html";
    EXPECT_FALSE(chm.contains(longName));
    EXPECT_FALSE(chm.read(longName, &error));
    EXPECT_NE(error.find("5006"), std::string::npos) << error;
    // An absent name of ordinary length must be quoted in the error.
    EXPECT_FALSE(chm.read("/absent.html", &error));
    EXPECT_NE(error.find("/absent.html"), std::string::npos) << error;
}
