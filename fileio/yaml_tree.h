// A YAML file as the program's readers walk it (the resource file, the
// simulator file, the context help): the first document, read whole with
// libyaml into a small tree of mappings, lists and values, each node with the
// line it starts on. Read at every start of the panel, so by an event parser
// into flat storage rather than into a general DOM (docs/performance.md).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yamltree {

// Not YAML: what libyaml said, at the 1-based line it says.
struct SyntaxError {
    std::string message;
    int line = 0;   // 1-based; 0: none
    int column = 0; // 1-based
};

struct NodeData;
class Node;

// A list's items or a mapping's entries, walked in the file's order without
// copying them out (a handle on the Document, like Node).
template <typename Item, std::size_t Stride> class Range {
public:
    class iterator {
    public:
        explicit iterator(const NodeData *const *p) : p_(p) {}
        Item operator*() const;
        iterator &operator++()
        {
            p_ += Stride;
            return *this;
        }
        bool operator!=(const iterator &o) const { return p_ != o.p_; }
        bool operator==(const iterator &o) const { return p_ == o.p_; }

    private:
        const NodeData *const *p_;
    };

    Range() = default;
    Range(const NodeData *const *first, std::size_t count) : first_(first), count_(count) {}
    iterator begin() const { return iterator(first_); }
    iterator end() const { return iterator(first_ + count_ * Stride); }
    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    Item operator[](std::size_t i) const { return *iterator(first_ + i * Stride); }

private:
    const NodeData *const *first_ = nullptr;
    std::size_t count_ = 0;
};

using Items = Range<Node, 1>;
using Entries = Range<std::pair<Node, Node>, 2>;

// A node of a Document, or no node at all (a key that is not there). A
// handle: cheap to copy, valid while its Document lives.
class Node {
public:
    Node() = default;
    explicit Node(const NodeData *d) : d_(d) {}

    bool IsDefined() const { return d_ != nullptr; }
    explicit operator bool() const { return IsDefined(); }
    // A plain empty value, ~, null, Null or NULL.
    bool IsNull() const;
    bool IsScalar() const;
    // A value written in quotes: a text, whatever it looks like.
    bool IsQuoted() const;
    bool IsSequence() const;
    bool IsMap() const;
    // The value's text; empty unless IsScalar().
    const std::string &Scalar() const;
    // 1-based line where the node starts; 0 for no node.
    int line() const;
    // A list's items, or a mapping's entries in the file's order (a key
    // given twice is there twice); 0 for anything else.
    std::size_t size() const;
    Items items() const;
    Node item(std::size_t i) const; // a list's item i; no node past its end
    Entries entries() const;
    // The value of the first entry whose key is this plain text; no node
    // when there is none or this is not a mapping.
    Node operator[](const char *key) const;
    Node operator[](const std::string &key) const { return (*this)[key.c_str()]; }

private:
    const NodeData *d_ = nullptr;
};

struct NodeData {
    enum class Kind { Null, Scalar, Sequence, Map } kind = Kind::Null;
    int line = 0;
    std::string scalar;
    bool quoted = false;
    // A list's items, or a mapping's keys and values, one after the other.
    const NodeData *const *children = nullptr;
    std::size_t childCount = 0;
};

template <> inline Node Range<Node, 1>::iterator::operator*() const
{
    return Node(p_[0]);
}

template <> inline std::pair<Node, Node> Range<std::pair<Node, Node>, 2>::iterator::operator*() const
{
    return {Node(p_[0]), Node(p_[1])};
}

class Document {
public:
    // Throws SyntaxError.
    explicit Document(const std::string &text);
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The document's top node; no node for a file without one.
    Node root() const { return Node(root_); }

private:
    // Nodes in growing blocks, so that they keep their addresses (an alias
    // is the node it names); the children of every list and mapping one
    // after another in `links_`, each node's run in one piece.
    NodeData &newNode();
    std::vector<std::unique_ptr<NodeData[]>> blocks_;
    std::size_t lastBlockSize_ = 0;
    std::size_t lastBlockUsed_ = 0;
    std::vector<const NodeData *> links_;
    const NodeData *root_ = nullptr;
};

} // namespace yamltree
