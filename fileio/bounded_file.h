// Reading a whole file that comes from outside the program: only a regular
// file, never more than a given size, and opened so that a FIFO or a device
// given in its place cannot block the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace boundedfile {

enum class Outcome {
    Read,       // data holds the whole file
    Missing,    // no such file
    NotRegular, // a folder, a FIFO, a device or a socket: kind says which
    TooLarge,   // larger than the limit: size says how large
    Unreadable, // open or read failed: errorNumber says why
};

struct Contents {
    Outcome outcome = Outcome::Unreadable;
    std::string data;
    const char *kind = "";       // NotRegular: "folder", "FIFO", "device", "socket"
    std::uint64_t size = 0;      // TooLarge: the size found
    std::uint64_t limit = 0;     // the limit asked for
    int errorNumber = 0;         // Unreadable: errno, or GetLastError() on Windows
};

// Reads the file at path: it must be a regular file of at most maxSize bytes.
Contents read(const std::string &path, std::uint64_t maxSize);

// What is wrong, as the end of a sentence that names the file first:
// "is a FIFO, not a regular file", "is larger than 1048576 bytes (3000000)", ...
// Empty when the file was read.
std::string problem(const Contents &c);
// The same in Russian for the operator's windows: "является FIFO, а не обычным файлом", ...
std::string problemRu(const Contents &c);

// The system's text for an errorNumber of Contents.
std::string systemErrorText(int errorNumber);

// Reads an open regular file of `size` bytes into c.data, never more than
// c.limit: `readSome(to, most)` reads up to `most` bytes and answers how
// many (0 at the end), or -1 with c.errorNumber set. Sets c.outcome. Each
// system's read() opens the file, checks it and calls this.
Contents &readWithinLimit(Contents &c, std::uint64_t size,
                          const std::function<long long(char *to, std::size_t most)> &readSome);

} // namespace boundedfile
