// The journal's events in the operator's words (Russian), for the status
// line, the journal's table and its CSV file.
#pragma once

#include "journal/event.h"

#include <chrono>
#include <string>

namespace journal {

std::string eventName(const Event &e);          // "Пуск", "Сброс", ...
std::string channelList(std::uint16_t channels); // "2, 3, 7"; "" for none
// The commanded times: "0,05 с" when they are all the same, else
// "2: 0,05 с; 7: 0,2 с"; "" when the event commands no time.
std::string timesText(const Event &e);
// How it went: "выполнено", the driver's text of a failure (its status in
// hex when the driver gave none), the self-test's verdict, the states seen.
std::string outcome(const Event &e);
// What else there is to know: the resource name of a connection, the
// self-test's report, what switched the channels off when no read saw it
// ("после сброса"), the channel whose time a start failed on; "" when nothing.
std::string details(const Event &e);
// One line: "Пуск: каналы 2, 3, 7 — выполнено".
std::string summary(const Event &e);
// "14:02:11" of the wall-clock time, local.
std::string clockText(std::chrono::system_clock::time_point t);
// "2026-12-17T14:02:11.123+03:00", local with its offset.
std::string isoTime(std::chrono::system_clock::time_point t);
// Why start-up found no VISA, in the operator's words with what to do:
// the simulator's file and its line, the library's path; the dispatcher's
// own English text follows where it has no Russian one. `detail` is the
// choice's (visa/visa_choice.h): its lines joined by "; ".
std::string noVisaReason(const std::string &detail);
// The VISA choice's source in words: "библиотека VISA", "имитатор", "нет VISA".
std::string visaSourceName(int source);

} // namespace journal
