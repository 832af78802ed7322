/*
 * Implements the XDR encoder and decoder. The encoder appends big-endian 4-byte units and
 * length-prefixed, zero-padded byte runs to a string. The decoder reads the same layout from a
 * view, advancing pos_ and stopping at the first failure.
 */
#include "visa/command-module/xdr.h"

namespace cmdmod::xdr {

void Encoder::u32(std::uint32_t value)
{
    // The most significant byte comes first: 0x01020304 is written as 01 02 03 04.
    const char b[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                       static_cast<char>(value >> 8), static_cast<char>(value)};
    out_.append(b, 4);
}

void Encoder::opaque(std::string_view bytes)
{
    u32(static_cast<std::uint32_t>(bytes.size()));
    out_.append(bytes);
    // Pads to a multiple of 4 with zeros: 5 bytes get 3 padding bytes, 8 bytes get none.
    out_.append((4 - bytes.size() % 4) % 4, '\0');
}

bool Decoder::fail(std::string what)
{
    // Only the first failure is kept, with the offset where it happened; later failures return
    // false without changing it.
    if (error_.empty())
        error_ = "byte " + std::to_string(pos_) + ": " + what;
    return false;
}

bool Decoder::u32(std::uint32_t &value)
{
    if (!ok())
        return false;
    if (remaining() < 4)
        return fail("truncated: a 4-byte unit needs 4 bytes, " + std::to_string(remaining()) + " left");
    const auto *p = reinterpret_cast<const unsigned char *>(in_.data() + pos_);
    value = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    pos_ += 4;
    return true;
}

bool Decoder::i32(std::int32_t &value)
{
    std::uint32_t u = 0;
    if (!u32(u))
        return false;
    value = static_cast<std::int32_t>(u);
    return true;
}

bool Decoder::boolean(bool &value)
{
    std::uint32_t u = 0;
    if (!u32(u))
        return false;
    if (u > 1) {
        // pos_ is stepped back so the error's offset points at the bad field rather than past it.
        pos_ -= 4;
        return fail("a boolean is 0 or 1, not " + std::to_string(u));
    }
    value = u == 1;
    return true;
}

bool Decoder::opaque(std::string &bytes, std::size_t limit)
{
    std::uint32_t length = 0;
    if (!u32(length))
        return false;
    if (length > limit) {
        // Stepped back so the reported offset is that of the length word.
        pos_ -= 4;
        return fail("a length of " + std::to_string(length) + " bytes is over the limit of " +
                    std::to_string(limit));
    }
    // A length of 5 consumes 8 bytes of input; the padding bytes are skipped, not checked.
    const std::size_t padded = (std::size_t(length) + 3) / 4 * 4;
    if (remaining() < padded) {
        return fail("truncated: " + std::to_string(length) + " bytes announced (" +
                    std::to_string(padded) + " with padding), " + std::to_string(remaining()) +
                    " left");
    }
    bytes.assign(in_.substr(pos_, length));
    pos_ += padded;
    return true;
}

bool Decoder::finish()
{
    if (!ok())
        return false;
    if (remaining() != 0)
        return fail(std::to_string(remaining()) + " bytes left over after the last field");
    return true;
}

} // namespace cmdmod::xdr
