// The YAML reader: what the file readers rely on (which values
// are empty, aliases, keys given twice, lines) and the faults it reports.
#include "fileio/yaml_tree.h"

#include <gtest/gtest.h>

namespace {

using yamltree::Document;
using yamltree::SyntaxError;

TEST(YamlTree, PlainEmptyWordsAreNullQuotedOnesAreText)
{
    const Document doc("a: ~\nb: ''\nc: null\nd: 'null'\ne:\nf: NULL x\n");
    const auto root = doc.root();
    EXPECT_TRUE(root["a"].IsNull());
    EXPECT_TRUE(root["b"].IsScalar());
    EXPECT_TRUE(root["b"].IsQuoted());
    EXPECT_FALSE(root["f"].IsQuoted());
    EXPECT_EQ(root["b"].Scalar(), "");
    EXPECT_TRUE(root["c"].IsNull());
    EXPECT_EQ(root["d"].Scalar(), "null");
    EXPECT_TRUE(root["e"].IsNull());
    EXPECT_EQ(root["f"].Scalar(), "NULL x");
    EXPECT_FALSE(root["g"].IsDefined());
    EXPECT_FALSE(root["a"]["x"].IsDefined()); // not a mapping: no key in it
}

TEST(YamlTree, KeepsKeysGivenTwiceAliasesAndLines)
{
    const Document doc("k: 1\nk: 2\nlist: &l\n  - {x: 1}\n  - [1, 2]\nagain: *l\n");
    const auto root = doc.root();
    ASSERT_EQ(root.size(), 4u);
    EXPECT_EQ(root["k"].Scalar(), "1"); // the first; the loader finds the second itself
    EXPECT_EQ(root.entries()[1].first.line(), 2);
    const auto list = root["list"];
    ASSERT_TRUE(list.IsSequence());
    EXPECT_EQ(list.items()[0].line(), 4);
    EXPECT_EQ(list.items()[1].line(), 5);
    EXPECT_TRUE(list.items()[0].IsMap());
    EXPECT_EQ(root["again"].size(), 2u);
    EXPECT_EQ(root["again"].items()[1].items()[0].Scalar(), "1");
}

TEST(YamlTree, ReadsTheFirstDocumentOnly)
{
    const Document doc("a: 1\n---\n[ not read\n");
    EXPECT_EQ(doc.root()["a"].Scalar(), "1");
    EXPECT_FALSE(Document("").root().IsDefined());
    EXPECT_TRUE(Document(std::string(100, '[') + std::string(100, ']')).root().IsSequence());
}

struct Fault {
    std::string text;
    int line;
    const char *says;
};

TEST(YamlTree, ReportsTheFaultAndItsLine)
{
    const Fault faults[] = {
        {"a: [1, 2", 1, "flow sequence"},          // cut at the end of its last line
        {"a: 1\nb: [1,\n", 3, "flow node"},        // ... after its last line break
        {"a: *nowhere\n", 1, "*nowhere"},
        {"a: &self [*self]\n", 1, "*self"},        // no node holds itself
        {"a: 1\n b: 2\n", 2, "mapping values"},
        {std::string(101, '[') + "\n", 1, "deeper than 100"}, // and at once, however deep
    };
    for (const Fault &f : faults) {
        try {
            Document doc(f.text);
            ADD_FAILURE() << "read: " << f.text;
        } catch (const SyntaxError &e) {
            EXPECT_EQ(e.line, f.line) << f.text;
            EXPECT_NE(e.message.find(f.says), std::string::npos) << e.message;
        }
    }
}

} // namespace
