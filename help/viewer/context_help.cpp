/*
 * Loads one context-help topic from a YAML help file and turns it into pop-up rich text.
 * loadContextTopic finds the file through datafiles, reads it whole within maxHelpFileSize, parses
 * it into a yamltree document and scans the top-level map for the topic's number. Every failure on
 * the way returns a ContextTopic with found false and a text naming the file or the topic.
 * contextPopupHtml renders either kind of result.
 */
#include "help/viewer/context_help.h"

#include "fileio/bounded_file.h"
#include "datafiles/data_files.h"
#include "fileio/yaml_tree.h"

#include <QTextDocument>

#include <charconv>
#include <memory>
#include <optional>

namespace helpviewer {

namespace {

// A help file is a few dozen short texts; anything this big is not one.
constexpr std::uint64_t maxHelpFileSize = 1024 * 1024;

// Every failure result is built here, so found stays false and title stays empty.
ContextTopic failure(const QString &text)
{
    ContextTopic t;
    t.text = text;
    return t;
}

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

// A topic number is a decimal number, nothing else: "101", not "0x65" or "-1".
bool parseTopicNumber(const std::string &s, unsigned long &out)
{
    // The whole string must be consumed. "0101" gives 101, while "0x65" stops at 'x' and fails.
    // "-1" is rejected for an unsigned type, and a number beyond unsigned long fails with
    // result_out_of_range.
    if (s.empty())
        return false;
    const char *end = s.data() + s.size();
    const auto [ptr, ec] = std::from_chars(s.data(), end, out, 10);
    return ec == std::errc() && ptr == end;
}

QString yamlErrorText(const QString &file, const yamltree::SyntaxError &e)
{
    // An error without a positive line number is reported without a position.
    if (e.line <= 0)
        return QStringLiteral("Файл справки %1 повреждён: %2").arg(file, q(e.message));
    return QStringLiteral("Файл справки %1 повреждён: строка %2, столбец %3: %4")
        .arg(file)
        .arg(e.line)
        .arg(e.column)
        .arg(q(e.message));
}

} // namespace

ContextTopic loadContextTopic(const std::string &helpFile, unsigned long topic)
{
    const auto found = datafiles::find(helpFile);
    if (!found)
        return failure(QStringLiteral("Файл справки %1 не найден").arg(q(helpFile)));
    const QString file = q(found->string());

    const boundedfile::Contents content = boundedfile::read(found->string(), maxHelpFileSize);
    if (content.outcome != boundedfile::Outcome::Read)
        return failure(QStringLiteral("Файл справки %1 %2").arg(file, q(boundedfile::problemRu(content))));

    // The document is built in a try block because malformed YAML is reported by throwing
    // SyntaxError.
    std::unique_ptr<yamltree::Document> document;
    try {
        document = std::make_unique<yamltree::Document>(content.data);
    } catch (const yamltree::SyntaxError &e) {
        return failure(yamlErrorText(file, e));
    }
    const yamltree::Node root = document->root();
    if (!root.IsMap())
        return failure(QStringLiteral("Файл справки %1 повреждён: в нём нет разделов вида «номер: заголовок и текст»")
                           .arg(file));

    std::optional<yamltree::Node> entry;
    // The first key that parses to the requested number wins; keys of other topics are passed
    // over.
    for (const auto &kv : root.entries()) {
        unsigned long number = 0;
        if (!kv.first.IsScalar() || !parseTopicNumber(kv.first.Scalar(), number))
            continue; // not a topic number: a comment block or a stray key
        if (number == topic) {
            entry = kv.second;
            break;
        }
    }
    if (!entry)
        return failure(QStringLiteral("Раздел %1 не найден в файле справки %2").arg(topic).arg(file));

    ContextTopic t;
    const yamltree::Node &node = *entry;
    // A topic is either a bare string, which becomes its untrimmed text with no title, or a map
    // with optional title and text. A map without text ends in the empty-topic failure below.
    if (node.IsScalar()) {
        t.text = q(node.Scalar());
    } else if (node.IsMap()) {
        const yamltree::Node title = node["title"];
        const yamltree::Node text = node["text"];
        if ((title && !title.IsScalar()) || (text && !text.IsScalar()))
            return failure(QStringLiteral("Файл справки %1 повреждён: заголовок и текст раздела %2 должны быть строками")
                               .arg(file)
                               .arg(topic));
        if (title)
            t.title = q(title.Scalar()).trimmed();
        if (text)
            t.text = q(text.Scalar()).trimmed();
    } else {
        return failure(QStringLiteral("Файл справки %1 повреждён: раздел %2 не содержит текста").arg(file).arg(topic));
    }
    // Text of only whitespace counts as empty in both forms.
    if (t.text.trimmed().isEmpty())
        return failure(QStringLiteral("Раздел %1 в файле справки %2 пуст").arg(topic).arg(file));
    t.found = true;
    return t;
}

// This is used for failures too; their title is empty, so only the message shows.
// convertFromPlainText escapes the text and turns its line breaks into HTML.
QString contextPopupHtml(const ContextTopic &topic)
{
    QString html;
    if (!topic.title.isEmpty())
        html += QStringLiteral("<p><b>%1</b></p>").arg(topic.title.toHtmlEscaped());
    html += Qt::convertFromPlainText(topic.text, Qt::WhiteSpaceNormal);
    return html;
}

} // namespace helpviewer
