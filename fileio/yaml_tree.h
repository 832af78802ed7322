// A YAML file as the program's readers walk it (the resource file, the
// simulator file, the context help): the first document, read whole with
// libyaml into a small tree of mappings, lists and values, each node with the
// line it starts on. Read at every start of the panel, so by an event parser
// into flat storage rather than into a general DOM (docs/performance.md).
#pragma once

#include <deque>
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
    std::vector<Node> items() const;
    Node item(std::size_t i) const; // a list's item i; no node past its end
    std::vector<std::pair<Node, Node>> entries() const;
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
    std::vector<const NodeData *> children;
};

class Document {
public:
    // Throws SyntaxError.
    explicit Document(const std::string &text);
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    // The document's top node; no node for a file without one.
    Node root() const { return Node(root_); }

private:
    std::deque<NodeData> nodes_; // stable addresses; an alias is the node it names
    const NodeData *root_ = nullptr;
};

} // namespace yamltree
