// The resource file: YAML read with libyaml (fileio/yaml_tree.h), checked
// key by key into the model of runtime.h. Any fault ends the load with one
// line that names the file, the line, the panel or control and what is wrong.
#include "runtime/internal.h"
#include "fileio/bounded_file.h"
#include "fileio/yaml_tree.h"
#include "runtime/printf_format.h"
#include "runtime/decimal_number.h"


#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <span>
#include <string_view>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

namespace uir {

namespace yaml = ::yamltree;

// Linear search by the control's ID, returning the first match or nullptr. readPanel relies on it
// to check close_control once every control has been read.
const ControlDef *PanelDef::control(int id) const
{
    for (const ControlDef &c : controls)
        if (c.id == id)
            return &c;
    return nullptr;
}

// Looks a panel definition up by its resource ID. The loader refuses duplicate panel IDs, so at
// most one panel can match.
const PanelDef *ResourceFile::panel(int resourceId) const
{
    for (const PanelDef &p : panels)
        if (p.resourceId == resourceId)
            return &p;
    return nullptr;
}

namespace {

// The cap on the file's size, 4 MiB, passed to the bounded read; the TooLarge message in
// loadResource names the same figure.
constexpr std::uint64_t maxFileSize = 4u << 20;
// The largest value any entry of 'size' or 'geometry' may give. Because every entry is bounded
// this way, sums such as x + width stay small.
constexpr int maxPanelSide = 4096;

// Thrown inside the loader with the finished message.
struct Fault {
    // Already holds the path, line, place and text, so loadResource copies it into the caller's
    // error unchanged.
    std::string message;
};

struct KindInfo {
    const char *word;
    ControlKind kind;
};

// Maps the file's kind words to kinds. readControl matches the word against this table, and
// kindWord and keysTakenBy walk it, so a kind without an entry cannot be loaded.
const KindInfo kinds[] = {
    {"command", ControlKind::CommandButton}, {"toggle", ControlKind::ToggleButton},
    {"numeric", ControlKind::Numeric},       {"led", ControlKind::Led},
    {"string", ControlKind::String},         {"text", ControlKind::TextMessage},
    {"decoration", ControlKind::Decoration}, {"list", ControlKind::ListBox},
    {"timer", ControlKind::Timer},
};

// Returns "?" for a kind without an entry in the table; it is used only to word messages.
const char *kindWord(ControlKind k)
{
    for (const KindInfo &i : kinds)
        if (i.kind == k)
            return i.word;
    return "?";
}

const char *typeWord(ValueType t)
{
    switch (t) {
    case ValueType::None: return "none";
    case ValueType::Int: return "int";
    case ValueType::Float: return "float";
    case ValueType::String: return "string";
    }
    return "?";
}

// The value type that a kind holds; Numeric takes int or float.
ValueType naturalType(ControlKind k)
{
    // Numeric gives Int here. An explicit 'type: float' may widen it in readControl, and
    // readNumeric demands the 'type' key in any case.
    switch (k) {
    case ControlKind::ToggleButton:
    case ControlKind::Led:
    case ControlKind::ListBox: return ValueType::Int;
    case ControlKind::String:
    case ControlKind::TextMessage: return ValueType::String;
    case ControlKind::Numeric: return ValueType::Int;
    default: return ValueType::None;
    }
}

// Keys each kind accepts besides id, name, kind, type, label, geometry.
bool kindTakes(ControlKind k, std::string_view key)
{
    using K = ControlKind;
    // Keys not listed below (id, name, kind, type) fall through to true, so every kind takes them.
    // Words outside kControlKeys never reach here, because checkKeys refuses them first.
    if (key == "default")
        return k == K::ToggleButton || k == K::Numeric || k == K::Led || k == K::String;
    if (key == "min" || key == "max" || key == "increment" || key == "format")
        return k == K::Numeric;
    if (key == "mode")
        return k == K::CommandButton || k == K::ToggleButton || k == K::Numeric ||
               k == K::String || k == K::ListBox;
    if (key == "callback")
        return k != K::Decoration;
    if (key == "interval")
        return k == K::Timer;
    if (key == "on_color" || key == "off_color")
        return k == K::Led;
    if (key == "font" || key == "align")
        return k == K::TextMessage;
    if (key == "empty")
        return k == K::ListBox;
    if (key == "key")
        return k == K::CommandButton || k == K::ToggleButton;
    if (key == "geometry" || key == "label" || key == "accessible")
        return k != K::Timer;
    return true;
}

// The keys a control may have, in the order of the bits of a key mask.
constexpr std::string_view kControlKeys[] = {
    "id",       "name",     "kind",     "type",      "label",    "default",  "min",
    "max",      "increment", "format",  "mode",      "callback", "geometry", "interval",
    "on_color", "off_color", "font",    "align",     "accessible", "empty",
    "key"};

// The mask of the control keys a kind takes, worked out once for every kind.
std::uint64_t keysTakenBy(ControlKind kind)
{
    // Built on the first call from kindTakes over kControlKeys. Bit k stands for kControlKeys[k],
    // the same order in which checkKeys reports the keys it met, so the two masks can be compared
    // directly.
    static const std::vector<std::pair<ControlKind, std::uint64_t>> masks = [] {
        std::vector<std::pair<ControlKind, std::uint64_t>> out;
        for (const KindInfo &i : kinds) {
            std::uint64_t m = 0;
            for (std::size_t k = 0; k < std::size(kControlKeys); ++k)
                if (kindTakes(i.kind, kControlKeys[k]))
                    m |= std::uint64_t(1) << k;
            out.emplace_back(i.kind, m);
        }
        return out;
    }();
    // A kind missing from the table gets an empty mask, so every key it is given would be reported
    // as not applying.
    for (const auto &[k, m] : masks)
        if (k == kind)
            return m;
    return 0;
}

bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isIdentifier(const std::string &s)
{
    // Rejects the empty string and a leading digit: "_x1" passes, while "1x" and "a-b" fail.
    if (s.empty() || !(isAsciiLetter(s[0]) || s[0] == '_'))
        return false;
    for (char c : s)
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_'))
            return false;
    return true;
}

// A menu item's key: modifiers, then a capital letter, a digit or a function
// key F1 to F24 ("Ctrl+J", "Shift+F1").
bool isShortcut(const std::string &s)
{
    std::string_view rest(s);
    // Strips any run of modifiers in any order. The loop repeats until a pass strips nothing, so a
    // repeated modifier such as "Ctrl+Ctrl+J" is accepted as well.
    for (bool more = true; more;) {
        more = false;
        for (std::string_view m : {"Ctrl+", "Shift+", "Alt+", "Meta+"})
            if (rest.starts_with(m)) {
                rest.remove_prefix(m.size());
                more = true;
            }
    }
    // One character left: it must be a capital letter or a digit, so "Ctrl+j" fails here.
    if (rest.size() == 1)
        return (rest[0] >= 'A' && rest[0] <= 'Z') || isAsciiDigit(rest[0]);
    // Otherwise it must be two or three characters, starting with F and without a leading zero.
    // "F0" and "F05" fail here, and "F12" passes; "F25" and an empty rest such as "Ctrl+" also
    // fail.
    if (rest.size() < 2 || rest.size() > 3 || rest[0] != 'F' || rest[1] == '0')
        return false;
    int n = 0;
    for (char c : rest.substr(1)) {
        if (!isAsciiDigit(c))
            return false;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 24;
}

// Exactly '#' and six hex digits in either case; "#FFF" and a word such as "red" fail.
bool isColour(const std::string &s)
{
    if (s.size() != 7 || s[0] != '#')
        return false;
    for (char c : s.substr(1))
        if (!(isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

// Reads one parsed document into a ResourceFile and throws Fault at the first problem. where_
// carries the panel and control being read into every message, so each read function sets it
// before it checks anything.
class Loader {
public:
    explicit Loader(std::string path) : path_(std::move(path)) {}

    // Panel IDs and names are checked for duplicates across the whole file. A duplicate is
    // reported while where_ still names the panel just read, and where_ is cleared only after
    // that.
    std::shared_ptr<ResourceFile> load(const yaml::Node &root)
    {
        auto file = std::make_shared<ResourceFile>();
        file->path = path_;
        // An empty document or a bare null gets a message without a line number, because failAt
        // leaves out -1.
        if (!root.IsDefined() || root.IsNull())
            failAt(-1, "the file is empty");
        if (!root.IsMap())
            failAt(line(root), "the top level must be a mapping with the key 'panels'");
        // The keys are checked before the lookup, so a misspelt top-level key is reported as
        // unknown rather than as 'panels' missing.
        checkKeys(root, {"panels"});
        yaml::Node panels = root["panels"];
        if (!panels)
            failAt(line(root), "missing key 'panels'");
        if (!panels.IsSequence() || panels.size() == 0)
            failAt(line(panels), "'panels' must be a non-empty list of panels");
        std::set<int> ids;
        std::set<std::string> names;
        for (const yaml::Node &pn : panels.items()) {
            PanelDef p = readPanel(pn);
            if (!ids.insert(p.resourceId).second)
                fail(pn["id"], "duplicate panel ID " + std::to_string(p.resourceId));
            if (!p.name.empty() && !names.insert(p.name).second)
                fail(pn["name"], "duplicate panel name '" + p.name + "'");
            file->panels.push_back(std::move(p));
            where_.clear();
        }
        return file;
    }

private:
    std::string path_;
    std::string where_; // "panel 2 (NAME)", "panel 2 (NAME), control 28 (NAME)"

    // Gives -1 for a node that is not in the file, and failAt treats -1 as no line.
    static int line(const yaml::Node &n)
    {
        return n.IsDefined() ? n.line() : -1;
    }

    // Builds "path:line: place: what", for example "ui.yaml:12: panel 2 (MAIN): missing key
    // 'title'". The line is dropped when it is not positive, and the place when where_ is empty.
    [[noreturn]] void failAt(int ln, const std::string &what) const
    {
        std::string msg = path_;
        if (ln > 0)
            msg += ":" + std::to_string(ln);
        msg += ": ";
        if (!where_.empty())
            msg += where_ + ": ";
        msg += what;
        throw Fault{msg};
    }

    [[noreturn]] void fail(const yaml::Node &n, const std::string &what) const
    {
        failAt(line(n), what);
    }

    // Every key of `map` is one of `known` (at most 64 of them), each once.
    // Returns the keys met, bit i for known key i.
    std::uint64_t checkKeys(const yaml::Node &map, std::initializer_list<std::string_view> known) const
    {
        return checkKeys(map, std::span<const std::string_view>(known.begin(), known.size()));
    }
    std::uint64_t checkKeys(const yaml::Node &map, std::span<const std::string_view> known) const
    {
        std::uint64_t seen = 0; // bit i: known key i was met
        // Keys must be scalars: a list or mapping used as a key fails before the name lookup.
        for (const auto &[keyNode, value] : map.entries()) {
            if (!keyNode.IsScalar())
                fail(keyNode, "a key must be a plain word");
            const std::string &key = keyNode.Scalar();
            std::size_t i = 0;
            for (std::string_view k : known) {
                if (key == k)
                    break;
                ++i;
            }
            if (i == known.size())
                fail(keyNode, "unknown key '" + key + "'");
            if (seen & (std::uint64_t(1) << i))
                fail(keyNode, "key '" + key + "' given twice");
            seen |= std::uint64_t(1) << i;
        }
        return seen;
    }

    void requireMap(const yaml::Node &n, const std::string &what) const
    {
        if (!n.IsMap())
            fail(n, what + " must be a mapping of keys");
    }

    // The message points at the mapping, because a missing key has no node of its own.
    yaml::Node required(const yaml::Node &map, const char *key) const
    {
        yaml::Node n = map[key];
        if (!n)
            fail(map, std::string("missing key '") + key + "'");
        return n;
    }

    std::string scalar(const yaml::Node &n, const std::string &key) const
    {
        if (!n.IsScalar())
            fail(n, "'" + key + "' must be a single value");
        return n.Scalar();
    }

    // A null value, such as 'title:' with nothing after it, gives an empty text instead of being
    // refused as not a single value.
    std::string text(const yaml::Node &n, const std::string &key) const
    {
        if (n.IsNull())
            return "";
        return scalar(n, key);
    }

    // An optional leading '+' is skipped, since from_chars alone would refuse it. The default
    // bounds are int's, so the callers' static_cast<int> keeps every value. For example, "+7"
    // gives 7; "7.0", "0x10" and "+" fail as not an integer; "99999999999999999999" fails as out
    // of range.
    long long integer(const yaml::Node &n, const std::string &key, long long lo = INT_MIN,
                      long long hi = INT_MAX) const
    {
        std::string s = scalar(n, key);
        long long v = 0;
        const char *b = s.data(), *e = s.data() + s.size();
        if (b != e && *b == '+')
            ++b;
        auto [ptr, ec] = std::from_chars(b, e, v);
        if (b == e || ec == std::errc::invalid_argument || ptr != e)
            fail(n, "'" + key + "' must be an integer, not '" + s + "'");
        if (ec == std::errc::result_out_of_range || v < lo || v > hi)
            fail(n, "'" + key + "' = " + s + " is out of range " + std::to_string(lo) + ".." +
                        std::to_string(hi));
        return v;
    }

    // Takes the same optional '+' as integer, then reads through readDecimal. NaN and infinity are
    // refused, so the later range checks only ever compare finite numbers.
    double number(const yaml::Node &n, const std::string &key) const
    {
        std::string s = scalar(n, key);
        double v = 0;
        const char *b = s.data(), *e = s.data() + s.size();
        if (b != e && *b == '+')
            ++b;
        auto [ptr, ec] = readDecimal(b, e, v);
        if (b == e || ec != std::errc() || ptr != e || !std::isfinite(v))
            fail(n, "'" + key + "' must be a finite number, not '" + s + "'");
        return v;
    }

    // Demands exactly `count` entries, each an integer from 0 to maxPanelSide, so a size or a
    // geometry never holds negative numbers.
    std::vector<int> ints(const yaml::Node &n, const std::string &key, size_t count) const
    {
        if (!n.IsSequence() || n.size() != count)
            fail(n, "'" + key + "' must be a list of " + std::to_string(count) + " integers");
        std::vector<int> out;
        for (const yaml::Node &e : n.items())
            out.push_back(static_cast<int>(integer(e, key, 0, maxPanelSide)));
        return out;
    }

    std::string identifier(const yaml::Node &n, const std::string &key) const
    {
        std::string s = scalar(n, key);
        if (!isIdentifier(s))
            fail(n, "'" + key + "' must be a C identifier, not '" + s + "'");
        return s;
    }

    // The name must already be registered when the file is loaded, because the lookup runs while
    // the file is being read.
    std::string callbackName(const yaml::Node &n, bool (*registered)(const std::string &),
                             const char *kind) const
    {
        std::string s = identifier(n, "callback");
        if (!registered(s))
            fail(n, std::string("unknown ") + kind + " callback '" + s +
                        "' (no function is registered under that name)");
        return s;
    }

    // Builds where_ in steps: "panel" until the ID is read, then "panel N". The name is added
    // early only if it is already a valid identifier, so a bad name is itself reported with a
    // plain place.
    PanelDef readPanel(const yaml::Node &pn)
    {
        where_ = "panel";
        requireMap(pn, "a panel");
        PanelDef p;
        p.resourceId = static_cast<int>(integer(required(pn, "id"), "id", 1, INT_MAX));
        where_ = "panel " + std::to_string(p.resourceId);
        if (pn["name"] && pn["name"].IsScalar() &&
            isIdentifier(pn["name"].Scalar())) {
            p.name = pn["name"].Scalar();
            where_ += " (" + p.name + ")";
        }
        // The keys are checked after the ID is read, so a message about an unknown key carries the
        // panel's number.
        checkKeys(pn, {"id", "name", "title", "callback", "size", "close_control", "menubar", "controls"});
        if (pn["name"])
            p.name = identifier(pn["name"], "name");
        p.title = text(required(pn, "title"), "title");
        if (pn["callback"])
            p.callback = callbackName(pn["callback"], detail::panelCallbackRegistered, "panel");
        std::vector<int> size = ints(required(pn, "size"), "size", 2);
        if (size[0] <= 0 || size[1] <= 0)
            fail(pn["size"], "'size' must be a positive width and height");
        p.width = size[0];
        p.height = size[1];
        if (pn["menubar"])
            readMenuBar(pn["menubar"], p);
        if (yaml::Node cs = pn["controls"]) {
            if (!cs.IsSequence())
                fail(cs, "'controls' must be a list of controls");
            // Reading a control extends where_, so it is reset to the panel's place after each
            // control. Control IDs and names only have to be unique within this panel.
            std::string panelWhere = where_;
            std::set<int> ids;
            std::set<std::string> names;
            p.controls.reserve(cs.size());
            for (const yaml::Node &cn : cs.items()) {
                ControlDef c = readControl(cn, p);
                if (!ids.insert(c.id).second)
                    fail(cn["id"], "duplicate control ID " + std::to_string(c.id));
                if (!c.name.empty() && !names.insert(c.name).second)
                    fail(cn["name"], "duplicate control name '" + c.name + "'");
                p.controls.push_back(std::move(c));
                where_ = panelWhere;
            }
        }
        // Checked after all controls are read, so the close control may stand anywhere in the
        // list; it must be a command button.
        if (yaml::Node cc = pn["close_control"]) {
            p.closeControl = static_cast<int>(integer(cc, "close_control", 1, INT_MAX));
            const ControlDef *c = p.control(p.closeControl);
            if (!c || c->kind != ControlKind::CommandButton)
                fail(cc, "'close_control' must be a command button of the panel, not control " +
                             std::to_string(p.closeControl));
        }
        return p;
    }

    // A mnemonic: one character (UTF-8) that the text holds, as written there.
    // A key as the file writes it, Latin letters in one case, for comparing
    // (a mnemonic may be a letter of either case).
    static std::string keyWord(std::string k)
    {
        // Only ASCII letters are folded. The bytes of a Cyrillic letter are left as they are, so
        // the upper and lower case of a Cyrillic mnemonic count as two different keys.
        for (char &ch : k)
            if (ch >= 'a' && ch <= 'z')
                ch = static_cast<char>(ch - 'a' + 'A');
        return k;
    }

    std::string mnemonic(const yaml::Node &n, const std::string &of) const
    {
        const std::string m = scalar(n, "mnemonic");
        const auto lead = static_cast<unsigned char>(m.empty() ? 0 : m[0]);
        // The lead byte gives the UTF-8 length, and that length must be the whole value. A
        // Cyrillic letter is two bytes and passes; "ab" fails, as does the empty value (length 1,
        // size 0). A space is refused, and the character must occur in the text exactly as written
        // there.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
        if (m.size() != length || m == " " || of.find(m) == std::string::npos)
            fail(n, "'mnemonic' must be one character of '" + of + "', not '" + m + "'");
        return m;
    }

    // Menu IDs and item IDs share one set, so no menu may have the ID of any item in the same bar;
    // the bar's own ID is not part of that set. Menu mnemonics must be unique across the bar, item
    // mnemonics within their own menu, and shortcuts across the whole bar.
    void readMenuBar(const yaml::Node &mb, PanelDef &p)
    {
        requireMap(mb, "'menubar'");
        checkKeys(mb, {"id", "menus"});
        p.menuBarId = static_cast<int>(integer(required(mb, "id"), "id", 1, INT_MAX));
        yaml::Node menus = required(mb, "menus");
        if (!menus.IsSequence() || menus.size() == 0)
            fail(menus, "'menus' must be a non-empty list of menus");
        std::set<int> ids;
        // A key that opens or chooses two things opens neither: the menus'
        // mnemonics, each menu's items' mnemonics and the panel's shortcuts
        // are each given once (the name of what has it already, by key).
        std::map<std::string, std::string> menuMnemonics, shortcuts;
        for (const yaml::Node &mn : menus.items()) {
            requireMap(mn, "a menu");
            checkKeys(mn, {"id", "title", "mnemonic", "items"});
            MenuDef m;
            m.id = static_cast<int>(integer(required(mn, "id"), "id", 1, INT_MAX));
            if (!ids.insert(m.id).second)
                fail(mn["id"], "duplicate menu ID " + std::to_string(m.id));
            m.title = text(required(mn, "title"), "title");
            if (mn["mnemonic"]) {
                m.mnemonic = mnemonic(mn["mnemonic"], m.title);
                const auto [at, added] = menuMnemonics.emplace(keyWord(m.mnemonic), m.title);
                if (!added)
                    fail(mn["mnemonic"], "mnemonic '" + m.mnemonic + "' of menu '" + m.title +
                                             "' is menu '" + at->second + "'s already");
            }
            std::map<std::string, std::string> itemMnemonics;
            yaml::Node items = required(mn, "items");
            if (!items.IsSequence() || items.size() == 0)
                fail(items, "'items' of menu '" + m.title + "' must be a non-empty list");
            for (const yaml::Node &in : items.items()) {
                requireMap(in, "a menu item");
                checkKeys(in, {"id", "text", "callback", "opens", "mnemonic", "shortcut"});
                MenuItemDef item;
                item.id = static_cast<int>(integer(required(in, "id"), "id", 1, INT_MAX));
                if (!ids.insert(item.id).second)
                    fail(in["id"], "duplicate menu item ID " + std::to_string(item.id));
                item.text = text(required(in, "text"), "text");
                if (in["mnemonic"]) {
                    item.mnemonic = mnemonic(in["mnemonic"], item.text);
                    const auto [at, added] =
                        itemMnemonics.emplace(keyWord(item.mnemonic), item.text);
                    if (!added)
                        fail(in["mnemonic"], "mnemonic '" + item.mnemonic + "' of item '" +
                                                 item.text + "' is item '" + at->second +
                                                 "'s already in menu '" + m.title + "'");
                }
                if (in["callback"])
                    item.callback =
                        callbackName(in["callback"], detail::menuCallbackRegistered, "menu");
                // Only the name's form is checked here; nothing ties it to a window at load time.
                if (in["opens"])
                    item.opens = identifier(in["opens"], "opens");
                if (in["shortcut"]) {
                    item.shortcut = scalar(in["shortcut"], "shortcut");
                    if (!isShortcut(item.shortcut))
                        fail(in["shortcut"], "'shortcut' must be modifiers and a key, as "
                                             "Ctrl+J or Shift+F1, not '" + item.shortcut + "'");
                    const auto [at, added] = shortcuts.emplace(keyWord(item.shortcut), item.text);
                    if (!added)
                        fail(in["shortcut"], "shortcut '" + item.shortcut + "' of item '" +
                                                 item.text + "' is item '" + at->second +
                                                 "'s already");
                }
                m.items.push_back(std::move(item));
            }
            p.menus.push_back(std::move(m));
        }
    }

    // Reads one control against the panel read so far. p.controls holds only the earlier controls,
    // while p.menus is complete, because readPanel reads the menu bar before the controls.
    ControlDef readControl(const yaml::Node &cn, const PanelDef &p)
    {
        std::string panelWhere = where_;
        where_ += ", control";
        requireMap(cn, "a control");
        ControlDef c;
        c.line = line(cn);
        c.id = static_cast<int>(integer(required(cn, "id"), "id", 1, INT_MAX));
        where_ = panelWhere + ", control " + std::to_string(c.id);
        if (cn["name"] && cn["name"].IsScalar() &&
            isIdentifier(cn["name"].Scalar())) {
            c.name = cn["name"].Scalar();
            where_ += " (" + c.name + ")";
        }
        // Every key is first checked against the full list of control keys; refusals that depend
        // on the kind come once the kind is known.
        const std::uint64_t given = checkKeys(cn, kControlKeys);
        if (cn["name"])
            c.name = identifier(cn["name"], "name");

        yaml::Node kn = required(cn, "kind");
        std::string kw = scalar(kn, "kind");
        bool known = false;
        for (const KindInfo &i : kinds)
            if (kw == i.word) {
                c.kind = i.kind;
                known = true;
            }
        if (!known)
            fail(kn, "unknown kind '" + kw +
                         "' (command, toggle, numeric, led, string, text, decoration, list, timer)");

        // The mask test is the quick path. Only when it finds a foreign key are the entries
        // walked, to name the first one in file order; their keys are already known to be scalars.
        if (given & ~keysTakenBy(c.kind)) {
            for (const auto &[keyNode, value] : cn.entries()) {
                const std::string &key = keyNode.Scalar();
                if (!kindTakes(c.kind, key))
                    fail(keyNode, "key '" + key + "' does not apply to a " + kindWord(c.kind));
            }
        }

        c.type = naturalType(c.kind);
        if (yaml::Node tn = cn["type"]) {
            std::string tw = scalar(tn, "type");
            ValueType t;
            if (tw == "none")
                t = ValueType::None;
            else if (tw == "int")
                t = ValueType::Int;
            else if (tw == "float")
                t = ValueType::Float;
            else if (tw == "string")
                t = ValueType::String;
            else
                fail(tn, "unknown value type '" + tw + "' (none, int, float, string)");
            // Only a numeric may widen its type, from int to float. Any other explicit type must
            // equal the natural one, so 'kind: led' with 'type: float' fails.
            bool fits = t == c.type || (c.kind == ControlKind::Numeric && t == ValueType::Float);
            if (!fits)
                fail(tn, std::string("a ") + kindWord(c.kind) + " cannot hold a " + typeWord(t) +
                             " value (it holds " + typeWord(c.type) + ")");
            c.type = t;
        }

        if (yaml::Node ln = cn["label"])
            c.label = text(ln, "label");
        // A text message's label is also its starting string.
        if (c.kind == ControlKind::TextMessage)
            c.defaultString = c.label;

        switch (c.kind) {
        case ControlKind::Led:
        case ControlKind::TextMessage:
        // These kinds only show values. 'mode: indicator' can make other kinds indicators too, but
        // 'hot' never clears the flag set here.
        case ControlKind::Decoration: c.indicator = true; break;
        default: break;
        }
        if (yaml::Node mn = cn["mode"]) {
            std::string mw = scalar(mn, "mode");
            if (mw == "indicator")
                c.indicator = true;
            else if (mw != "hot")
                fail(mn, "'mode' must be 'hot' or 'indicator', not '" + mw + "'");
        }

        // A numeric reads its own default, as int or float and checked against its range. Every
        // other kind reads the default by its type: a string kind as text, the rest as an int with
        // no range check.
        if (c.kind == ControlKind::Numeric)
            readNumeric(cn, c);
        else if (yaml::Node dn = cn["default"]) {
            if (c.type == ValueType::String)
                c.defaultString = text(dn, "default");
            else
                c.defaultInt = static_cast<int>(integer(dn, "default"));
        }

        if (yaml::Node cb = cn["callback"])
            c.callback = callbackName(cb, detail::ctrlCallbackRegistered, "control");
        readLook(cn, c);
        if (yaml::Node an = cn["accessible"])
            c.accessibleName = text(an, "accessible");
        if (yaml::Node en = cn["empty"])
            c.emptyText = text(en, "empty");
        if (yaml::Node kn = cn["key"]) {
            // The same key in every keyboard layout: a function key, or a
            // digit with modifiers; a letter moves with the layout.
            c.key = scalar(kn, "key");
            const std::size_t plus = c.key.rfind('+');
            const std::string base = plus == std::string::npos ? c.key : c.key.substr(plus + 1);
            const bool function = base.size() >= 2 && base[0] == 'F';
            // A digit needs a modifier: "Ctrl+1" passes and "1" fails. "F5" passes with or without
            // modifiers, and "Ctrl+J" fails because J is a letter.
            const bool digit = base.size() == 1 && isAsciiDigit(base[0]) && plus != std::string::npos;
            if (!isShortcut(c.key) || !(function || digit))
                fail(kn, "'key' must be a function key or a digit with modifiers, as F5 or Ctrl+1, "
                         "not '" + c.key + "'");
            // Only controls read before this one are compared; a later control meets this key in
            // its own check.
            for (const ControlDef &other : p.controls)
                if (keyWord(other.key) == keyWord(c.key))
                    fail(kn, "key '" + c.key + "' is given to control " + std::to_string(other.id) +
                                 " already");
            for (const MenuDef &m : p.menus)
                for (const MenuItemDef &item : m.items)
                    if (!item.shortcut.empty() && keyWord(item.shortcut) == keyWord(c.key))
                        fail(kn, "key '" + c.key + "' is the shortcut of menu item '" + item.text +
                                     "' already");
        }

        // A timer gives an interval in seconds and no geometry; every other kind must give a
        // geometry.
        if (c.kind == ControlKind::Timer) {
            c.interval = number(required(cn, "interval"), "interval");
            if (c.interval <= 0 || c.interval > 3600)
                fail(cn["interval"], "'interval' must be more than 0 and at most 3600 seconds");
        } else {
            yaml::Node gn = required(cn, "geometry");
            std::vector<int> g = ints(gn, "geometry", 4);
            if (g[2] <= 0 || g[3] <= 0)
                fail(gn, "'geometry' must give a positive width and height");
            // Example: on a 400x300 panel, geometry [350, 10, 60, 20] fails, since 350 + 60 > 400.
            // A control may end exactly at the panel's edge.
            if (g[0] + g[2] > p.width || g[1] + g[3] > p.height)
                fail(gn, "the control reaches beyond the panel (" + std::to_string(p.width) +
                             "x" + std::to_string(p.height) + ")");
            c.x = g[0];
            c.y = g[1];
            c.width = g[2];
            c.height = g[3];
        }
        return c;
    }

    std::string color(const yaml::Node &n, const std::string &key) const
    {
        std::string s = scalar(n, key);
        if (!isColour(s))
            fail(n, "'" + key + "' must be a colour \"#rrggbb\", not '" + s + "'");
        return s;
    }

    // One of the words, by its index.
    int choice(const yaml::Node &n, const std::string &key,
               std::initializer_list<const char *> words) const
    {
        std::string s = scalar(n, key);
        std::string list;
        int i = 0;
        for (const char *w : words) {
            if (s == w)
                return i;
            list += (i++ ? ", " : "") + std::string(w);
        }
        fail(n, "'" + key + "' must be one of " + list + ", not '" + s + "'");
    }

    void readLook(const yaml::Node &cn, ControlDef &c) const
    {
        if (yaml::Node n = cn["on_color"])
            c.onColor = color(n, "on_color");
        if (yaml::Node n = cn["off_color"])
            c.offColor = color(n, "off_color");
        if (yaml::Node n = cn["font"])
            c.font = static_cast<TextFont>(choice(n, "font", {"plain", "bold", "title"}));
        if (yaml::Node n = cn["align"])
            c.align = static_cast<TextAlign>(choice(n, "align", {"left", "center", "right"}));
    }

    void readNumeric(const yaml::Node &cn, ControlDef &c)
    {
        // 'type' is required here even though naturalType gives Int, so every numeric states int
        // or float.
        if (!cn["type"])
            fail(cn, "a numeric needs 'type: int' or 'type: float'");
        bool isFloat = c.type == ValueType::Float;
        yaml::Node mn = cn["min"], xn = cn["max"];
        // Both bounds or neither. With a range, the minimum must not exceed the maximum, though
        // the two may be equal.
        if (bool(mn) != bool(xn))
            fail(mn ? mn : xn, "'min' and 'max' go together");
        if (mn) {
            c.hasRange = true;
            c.minimum = isFloat ? number(mn, "min") : double(integer(mn, "min"));
            c.maximum = isFloat ? number(xn, "max") : double(integer(xn, "max"));
            if (c.minimum > c.maximum)
                fail(xn, "'max' is below 'min'");
        }
        if (yaml::Node in = cn["increment"]) {
            c.increment = isFloat ? number(in, "increment") : double(integer(in, "increment"));
            // Zero is allowed; only a negative increment is refused.
            if (c.increment < 0)
                fail(in, "'increment' must not be negative");
        }
        if (yaml::Node fn = cn["format"]) {
            c.format = scalar(fn, "format");
            if (!printf_format::isOneConversion(c.format, isFloat))
                fail(fn, "'format' must be one printf conversion for a" +
                             std::string(isFloat ? " float (e.g. \"%.3f\")" :
                                                   "n int (e.g. \"%d\")") +
                             ", not \"" + c.format + "\"");
        }
        // Without a default the value starts at 0, and 0 must then lie in the range. For example,
        // min 5 and max 10 with no default fails with "default 0 lies outside the range 5..10",
        // pointing at the control.
        yaml::Node dn = cn["default"];
        double def = 0;
        if (dn) {
            def = isFloat ? number(dn, "default") : double(integer(dn, "default"));
            // A float default whose magnitude exceeds floatNumericLimit is refused, even when no
            // range is given.
            if (isFloat && std::fabs(def) > floatNumericLimit)
                fail(dn, "'default' does not fit a 4-byte float");
        }
        if (c.hasRange && (def < c.minimum || def > c.maximum)) {
            std::ostringstream os;
            os << "default " << def << " lies outside the range " << c.minimum << ".."
               << c.maximum;
            fail(dn ? dn : cn, os.str());
        }
        if (isFloat)
            c.defaultFloat = def;
        else
            c.defaultInt = static_cast<int>(def);
    }
};

} // namespace

namespace detail {

// code is UIE_FILE for problems in reading the file and UIE_FORMAT once the text is in hand, so
// the caller can tell the two apart. On success, error is empty and code stays UIE_FORMAT.
std::shared_ptr<const ResourceFile> loadResource(const std::string &path, std::string &error,
                                                 int &code)
{
    error.clear();
    code = UIE_FILE;
    // Opened without blocking: a FIFO or a device named here is refused at once.
    const boundedfile::Contents text = boundedfile::read(path, maxFileSize);
    switch (text.outcome) {
    case boundedfile::Outcome::Read: break;
    case boundedfile::Outcome::Missing:
        error = path + ": cannot open the resource file: no such file";
        return nullptr;
    case boundedfile::Outcome::NotRegular:
        error = path + ": cannot open the resource file: not a regular file (" + text.kind + ")";
        return nullptr;
    case boundedfile::Outcome::TooLarge:
        error = path + ": the resource file is too large (more than 4 MiB)";
        return nullptr;
    case boundedfile::Outcome::Unreadable:
        error = path + ": cannot open the resource file: " + std::strerror(text.errorNumber);
        return nullptr;
    }

    code = UIE_FORMAT;
    std::unique_ptr<yaml::Document> document;
    try {
        // A YAML syntax error is reported with the parser's line; everything after this point is
        // the Loader's own checks.
        document = std::make_unique<yaml::Document>(text.data);
    } catch (const yaml::SyntaxError &e) {
        error = path + ":" + std::to_string(e.line) + ": malformed YAML: " + e.message;
        return nullptr;
    }
    try {
        return Loader(path).load(document->root());
    } catch (const Fault &f) {
        error = f.message;
    }
    return nullptr;
}

} // namespace detail

// Gives the same result and message as loadResource, without the error code.
std::shared_ptr<const ResourceFile> loadResourceFile(const std::string &path, std::string &error)
{
    int code = 0;
    return detail::loadResource(path, error, code);
}

} // namespace uir
