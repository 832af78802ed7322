// Reading a compiled HTML Help file (.chm) through libmspack, without any GUI:
// opening it, its default topic and contents file, reading an object by its
// path in the archive, listing the archive's files, and resolving the links of
// its pages to archive paths. The file comes from outside, so it is read
// whole within a size limit, libmspack works on that copy in memory within a
// memory budget and a time limit, objects and their number are capped, and
// every failure is a text for the operator that names the file and what is
// wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace helpviewer {

// What the help compiler records in the archive's /#SYSTEM object.
struct ChmSystemInfo {
    std::string defaultTopic; // e.g. "index.html"; empty when not recorded
    std::string contentsFile; // e.g. "toc.hhc"; empty when not recorded
    std::string title;
};

// Parses the /#SYSTEM object: a 4-byte version, then records of a 16-bit code,
// a 16-bit length and that many bytes. Nothing when a record runs past the
// end; *error then says which record and by how much.
std::optional<ChmSystemInfo> parseChmSystem(std::string_view data, std::string *error);

// One entry of the contents (.hhc sitemap), with its sub-entries.
struct ChmContentsEntry {
    std::string name;
    std::string local; // page the entry opens, as written in the sitemap
    std::vector<ChmContentsEntry> children;
};

// Parses a sitemap (<ul>/<li>/<object type="text/sitemap"> with Name and Local
// params). Whatever cannot be understood is skipped; lists nested more than
// 32 deep are kept at that depth.
std::vector<ChmContentsEntry> parseChmSitemap(std::string_view html);

// Where a link on a page of the archive leads.
struct ChmLink {
    enum class Kind {
        Internal, // an object of this archive: path (absolute, "/page.html"), fragment
        External, // another scheme (http:, mailto:, file: …): not for the help window
        Invalid,  // empty or unusable
    };
    Kind kind = Kind::Invalid;
    std::string path;
    std::string fragment;
};

// Resolves href as written on the page fromPage (an archive path such as
// "/index.html"): relative links, "#anchor", "/abs.html", and the ms-its: /
// mk:@MSITStore: forms ("ms-its:TMV72.chm::/page.html#x") that name a page of
// this archive.
ChmLink resolveChmLink(const std::string &fromPage, const std::string &href);

class ChmArchive {
public:
    // Objects larger than this are refused rather than read into memory.
    static constexpr std::uint64_t maxObjectSize = 16u * 1024u * 1024u;
    // Files larger than this are not help files of this program.
    static constexpr std::uint64_t maxFileSize = 64u * 1024u * 1024u;
    // Archives listing more objects than this are taken as damaged.
    static constexpr std::size_t maxObjects = 65536;
    // Longest object path looked up.
    static constexpr std::size_t maxPathLength = 512;
    // Memory the decompressor may hold at once, beyond the file itself.
    static constexpr std::size_t memoryBudget = 64u * 1024u * 1024u;
    // Longest time one open or one read may take.
    static constexpr int timeLimitMs = 5000;

    ChmArchive();
    ~ChmArchive();
    ChmArchive(const ChmArchive &) = delete;
    ChmArchive &operator=(const ChmArchive &) = delete;

    // Opens the file (a path, used as it is). On failure error() says why.
    bool open(const std::string &path);
    void close();
    bool isOpen() const { return impl_ != nullptr; }
    const std::string &path() const { return path_; }
    const std::string &error() const { return error_; }

    bool contains(const std::string &objectPath) const;
    // The whole object, or nothing with *error set.
    std::optional<std::string> read(const std::string &objectPath, std::string *error = nullptr) const;
    // Archive paths of the ordinary files: pages, images, style sheets, sitemaps.
    std::vector<std::string> files() const;

    // The archive path of the page the file opens at (recorded in /#SYSTEM;
    // "/index.html" when nothing is recorded). Nothing with *error set when
    // /#SYSTEM is damaged.
    std::optional<std::string> defaultTopic(std::string *error = nullptr) const;
    // The archive path of the contents sitemap, or empty when there is none.
    std::string contentsFile() const;

private:
    std::optional<ChmSystemInfo> systemInfo(std::string *error) const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    std::string error_;
};

} // namespace helpviewer
