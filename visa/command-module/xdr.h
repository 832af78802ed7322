// XDR, the data encoding of ONC RPC: big-endian 4-byte units; strings and
// opaques carry their length and are padded with zeros to a multiple of 4.
// The decoder reads from a bounded view: every read is checked against its
// end and every length against a limit, and the first failure is kept with
// the byte it happened at.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cmdmod::xdr {

class Encoder {
public:
    void u32(std::uint32_t value);
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void boolean(bool value) { u32(value ? 1 : 0); }
    // Variable-length opaque data and strings: length, bytes, padding.
    void opaque(std::string_view bytes);
    void string(std::string_view text) { opaque(text); }

    const std::string &bytes() const { return out_; }
    std::string take() { return std::move(out_); }

private:
    std::string out_;
};

class Decoder {
public:
    explicit Decoder(std::string_view in) : in_(in) {}

    // Each read returns false, and reads nothing more, once one has failed.
    bool u32(std::uint32_t &value);
    bool i32(std::int32_t &value);
    bool boolean(bool &value);
    // A variable-length opaque or string of at most `limit` bytes.
    bool opaque(std::string &bytes, std::size_t limit);
    bool string(std::string &text, std::size_t limit) { return opaque(text, limit); }

    bool ok() const { return error_.empty(); }
    // What went wrong, with the byte offset ("truncated at byte 12: ...").
    const std::string &error() const { return error_; }
    std::size_t offset() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }
    // The bytes not read yet.
    std::string_view rest() const { return in_.substr(pos_); }
    // Fails unless every byte has been read.
    bool finish();

private:
    bool fail(std::string what);

    std::string_view in_;
    std::size_t pos_ = 0;
    std::string error_;
};

} // namespace cmdmod::xdr
