/*
 * Builds the tree by pulling libyaml events one at a time. A scalar becomes a node at once. A list
 * or mapping is opened on its start event and gets its children on its end event. An alias reuses
 * the node its anchor named. Nodes live in Document's blocks and child pointers in links_, so a
 * Node is only a pointer into that storage. Parse faults, nesting past kMaxDepth and unknown
 * aliases throw SyntaxError.
 */
#include "fileio/yaml_tree.h"

#include <yaml.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string_view>

namespace yamltree {

namespace {

// Lets Scalar() return a reference even for a node that has no text.
const std::string kNoText;
constexpr std::size_t kMaxDepth = 100;

// Used only on plain untagged scalars, so a quoted "null" stays text.
bool isNullWord(std::string_view s)
{
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

class Parser {
public:
    explicit Parser(const std::string &text) : lines_(lineCount(text))
    {
        if (!yaml_parser_initialize(&p_))
            throw SyntaxError{"no memory to read YAML", 0, 0};
        yaml_parser_set_input_string(&p_, reinterpret_cast<const unsigned char *>(text.data()),
                                     text.size());
    }
    ~Parser() { yaml_parser_delete(&p_); }
    // Copying would free the libyaml parser twice.
    Parser(const Parser &) = delete;
    Parser &operator=(const Parser &) = delete;

    // The next event; throws SyntaxError where the text is not YAML.
    void next(yaml_event_t &event)
    {
        if (yaml_parser_parse(&p_, &event))
            return;
        // libyaml may leave problem null.
        std::string what = p_.problem ? p_.problem : "not YAML";
        if (p_.context)
            what = std::string(p_.context) + ": " + what;
        // A fault found at the end of the text is after its last line break
        // (libyaml ends a last line without one with a break of its own).
        const int line = static_cast<int>(std::min<std::size_t>(p_.problem_mark.line + 1, lines_));
        throw SyntaxError{what, std::max(line, 1), static_cast<int>(p_.problem_mark.column) + 1};
    }

private:
    static std::size_t lineCount(const std::string &text)
    {
        // Counts newlines plus one, so "a\nb\n" gives 3; used only to clamp error lines.
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    }

    yaml_parser_t p_;
    std::size_t lines_;
};

// Frees an event whatever way its handling leaves.
struct EventGuard {
    // The guard is made only after next() succeeds, so only a parsed event is freed.
    yaml_event_t &event;
    ~EventGuard() { yaml_event_delete(&event); }
};

std::string anchorOf(const yaml_char_t *anchor)
{
    // An empty result means the event had no anchor.
    return anchor ? reinterpret_cast<const char *>(anchor) : "";
}

} // namespace

// Each test checks d_ first, so a Node with no data answers false.
bool Node::IsNull() const
{
    return d_ && d_->kind == NodeData::Kind::Null;
}

bool Node::IsScalar() const
{
    return d_ && d_->kind == NodeData::Kind::Scalar;
}

bool Node::IsQuoted() const
{
    return IsScalar() && d_->quoted;
}

bool Node::IsSequence() const
{
    return d_ && d_->kind == NodeData::Kind::Sequence;
}

bool Node::IsMap() const
{
    return d_ && d_->kind == NodeData::Kind::Map;
}

const std::string &Node::Scalar() const
{
    return IsScalar() ? d_->scalar : kNoText;
}

int Node::line() const
{
    return d_ ? d_->line : 0;
}

std::size_t Node::size() const
{
    if (IsSequence())
        return d_->childCount;
    // A mapping stores each key and its value side by side, so childCount 4 is 2 entries.
    if (IsMap())
        return d_->childCount / 2;
    return 0;
}

Items Node::items() const
{
    return IsSequence() ? Items(d_->children, d_->childCount) : Items();
}

Node Node::item(std::size_t i) const
{
    return IsSequence() && i < d_->childCount ? Node(d_->children[i]) : Node();
}

Entries Node::entries() const
{
    return IsMap() ? Entries(d_->children, d_->childCount / 2) : Entries();
}

Node Node::operator[](const char *key) const
{
    if (!IsMap())
        return Node();
    const std::size_t length = std::strlen(key);
    // Walks key positions only, step 2; the first matching scalar key wins, quoted or not, and
    // null or collection keys never match.
    for (std::size_t i = 0; i + 1 < d_->childCount; i += 2) {
        const NodeData *k = d_->children[i];
        if (k->kind == NodeData::Kind::Scalar && k->scalar.size() == length &&
            std::memcmp(k->scalar.data(), key, length) == 0)
            return Node(d_->children[i + 1]);
    }
    return Node();
}

NodeData &Document::newNode()
{
    // Blocks of 16 nodes, doubling up to 256: a small file takes a small one.
    const std::size_t block = std::size_t(16) << std::min<std::size_t>(blocks_.size(), 4);
    if (blocks_.empty() || lastBlockUsed_ == lastBlockSize_) {
        blocks_.push_back(std::make_unique<NodeData[]>(block));
        lastBlockSize_ = block;
        lastBlockUsed_ = 0;
    }
    return blocks_.back()[lastBlockUsed_++];
}

Document::Document(const std::string &text)
{
    Parser parser(text);
    struct Open {
        NodeData *node;
        std::size_t firstChild; // in `pending`
        std::string anchor;
    };
    std::vector<Open> open;                          // the lists and mappings being filled
    std::vector<const NodeData *> pending;           // their children so far, innermost last
    std::vector<std::pair<NodeData *, std::size_t>> runs; // where each one's children went in links_
    // A collection is added only at its end event, so an alias inside its own anchored collection
    // names no anchor; a repeated anchor name replaces the earlier node.
    std::map<std::string, const NodeData *> anchors; // only of finished nodes: no cycles
    // A node goes to the innermost open collection; with none open it becomes the root only if no
    // root is set yet.
    const auto place = [&](const NodeData *n) {
        if (!open.empty())
            pending.push_back(n);
        else if (!root_)
            root_ = n;
    };
    for (bool done = false; !done;) {
        yaml_event_t event;
        parser.next(event);
        EventGuard guard{event};
        // libyaml marks are 0-based.
        const int line = static_cast<int>(event.start_mark.line) + 1;
        switch (event.type) {
        case YAML_DOCUMENT_END_EVENT: // the first document only
        case YAML_STREAM_END_EVENT: done = true; break;
        case YAML_SCALAR_EVENT: {
            NodeData &n = newNode();
            n.line = line;
            n.scalar.assign(reinterpret_cast<const char *>(event.data.scalar.value),
                            event.data.scalar.length);
            // A tagged plain scalar is not plain_implicit, so it stays a Scalar.
            const bool plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE &&
                               event.data.scalar.plain_implicit;
            if (plain && isNullWord(n.scalar)) {
                n.kind = NodeData::Kind::Null;
                n.scalar.clear();
            } else {
                n.kind = NodeData::Kind::Scalar;
                n.quoted = event.data.scalar.style == YAML_SINGLE_QUOTED_SCALAR_STYLE ||
                           event.data.scalar.style == YAML_DOUBLE_QUOTED_SCALAR_STYLE;
            }
            if (const std::string a = anchorOf(event.data.scalar.anchor); !a.empty())
                anchors[a] = &n;
            place(&n);
            break;
        }
        case YAML_SEQUENCE_START_EVENT:
        case YAML_MAPPING_START_EVENT: {
            // Deeper than any file of ours goes; and libyaml's scanner slows
            // down with every level still open.
            if (open.size() == kMaxDepth)
                throw SyntaxError{"lists and mappings nested deeper than " +
                                      std::to_string(kMaxDepth) + " levels",
                                  line, static_cast<int>(event.start_mark.column) + 1};
            NodeData &n = newNode();
            n.line = line;
            const bool list = event.type == YAML_SEQUENCE_START_EVENT;
            n.kind = list ? NodeData::Kind::Sequence : NodeData::Kind::Map;
            // The collection joins its parent's pending run before its own children follow, so
            // firstChild marks where they start.
            place(&n);
            open.push_back({&n, pending.size(),
                            anchorOf(list ? event.data.sequence_start.anchor
                                          : event.data.mapping_start.anchor)});
            break;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT: {
            Open &o = open.back();
            // The finished run moves from the end of pending into links_. Its offset is stored
            // rather than a pointer, since links_ may still reallocate.
            o.node->childCount = pending.size() - o.firstChild;
            runs.emplace_back(o.node, links_.size());
            links_.insert(links_.end(), pending.begin() + static_cast<std::ptrdiff_t>(o.firstChild),
                          pending.end());
            pending.resize(o.firstChild);
            if (!o.anchor.empty())
                anchors[o.anchor] = o.node;
            open.pop_back();
            break;
        }
        case YAML_ALIAS_EVENT: {
            const std::string a = anchorOf(event.data.alias.anchor);
            auto it = anchors.find(a);
            if (it == anchors.end())
                throw SyntaxError{"the alias *" + a + " names no anchor before it", line,
                                  static_cast<int>(event.start_mark.column) + 1};
            // An alias shares the anchored NodeData, so its line is the anchor's line.
            place(it->second);
            break;
        }
        default: break;
        }
    }
    // links_ is complete: its storage no longer moves.
    for (const auto &[node, first] : runs)
        node->children = links_.data() + first;
}

} // namespace yamltree
