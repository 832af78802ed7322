// Context help: one topic of the help file TMV72.hlp, looked up by its number.
//
// The file is YAML: a map from the topic number to the topic, each with a
// title and a text, e.g.
//   101:
//     title: Индикатор «Модуль подключён»
//     text: Горит, когда панель подключена к модулю…
#pragma once

#include <QString>

#include <string>

namespace helpviewer {

struct ContextTopic {
    bool found = false; // false: title is empty and text says what went wrong
    QString title;
    QString text;
};

// Reads the topic from the help file; a bare file name is looked for as the
// data files are (see datafiles/data_files.h). A missing, unreadable or malformed file,
// or a missing or empty topic, gives found == false and a short text that
// names the file or the topic and says what is wrong.
ContextTopic loadContextTopic(const std::string &helpFile, unsigned long topic);

// The pop-up's text as rich text in which the topic's own texts are escaped,
// so that nothing in the help file is taken for markup.
QString contextPopupHtml(const ContextTopic &topic);

} // namespace helpviewer
