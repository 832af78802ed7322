#include "fileio/bounded_file.h"

namespace boundedfile {

namespace {

const char *kindRu(const char *kind)
{
    const std::string k = kind;
    if (k == "folder")
        return "папкой";
    if (k == "FIFO")
        return "каналом FIFO";
    if (k == "device")
        return "устройством";
    if (k == "socket")
        return "сокетом";
    return "особым файлом";
}

} // namespace

std::string problem(const Contents &c)
{
    switch (c.outcome) {
    case Outcome::Read: return {};
    case Outcome::Missing: return "does not exist";
    case Outcome::NotRegular: return std::string("is a ") + c.kind + ", not a regular file";
    case Outcome::TooLarge:
        return "is larger than " + std::to_string(c.limit) + " bytes (" + std::to_string(c.size) + ")";
    case Outcome::Unreadable: break;
    }
    return std::string("cannot be read: ") + systemErrorText(c.errorNumber);
}

std::string problemRu(const Contents &c)
{
    switch (c.outcome) {
    case Outcome::Read: return {};
    case Outcome::Missing: return "не найден";
    case Outcome::NotRegular: return std::string("является ") + kindRu(c.kind) + ", а не обычным файлом";
    case Outcome::TooLarge:
        return "слишком велик: " + std::to_string(c.size) + " байт, допускается не более " + std::to_string(c.limit);
    case Outcome::Unreadable: break;
    }
    return std::string("не удалось прочитать: ") + systemErrorText(c.errorNumber);
}

} // namespace boundedfile
