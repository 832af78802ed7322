// A file of this process's own, rewritten with each fuzz input, for the
// readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <unistd.h>

class ScratchFile {
public:
    explicit ScratchFile(const char *name)
        : path_("/tmp/tmv72-fuzz-" + std::to_string(::getpid()) + "-" + name)
    {
    }
    ~ScratchFile() { ::unlink(path_.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    void write(const std::uint8_t *data, std::size_t size) const
    {
        std::FILE *f = std::fopen(path_.c_str(), "wb");
        if (!f)
            __builtin_trap(); // a fuzzer without its file tests nothing
        if (size != 0 && std::fwrite(data, 1, size, f) != size)
            __builtin_trap();
        std::fclose(f);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};
