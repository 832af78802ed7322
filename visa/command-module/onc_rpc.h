// ONC RPC version 2 over TCP, as VXI-11 gateways and their portmapper speak
// it: record marking (a 4-byte header before each fragment, bit 31 marking
// the last one of a record), calls with AUTH_NONE, replies matched to their
// call by xid. Both sides: the client the back end uses, the message
// encoding and decoding that the test gateway's server shares.
#pragma once

#include "visa/command-module/stream.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cmdmod::rpc {

constexpr std::uint32_t lastFragmentBit = 0x80000000u;
constexpr std::uint32_t portmapProgram = 100000;
constexpr std::uint32_t portmapVersion = 2;
constexpr std::uint32_t portmapGetPort = 3;
constexpr std::uint32_t protocolTcp = 6;

// `record` in fragments of at most `maxFragment` bytes (at least 1), the last
// one marked; an empty record is one empty last fragment.
std::string frame(std::string_view record, std::size_t maxFragment = 0x7FFFFFFF);

// Reassembles records from the bytes of a stream as they come, refusing a
// record longer than its cap (counted over all its fragments).
class RecordReader {
public:
    explicit RecordReader(std::size_t cap) : cap_(cap) {}
    enum class Result { NeedMore, Record, Bad };
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole record, if the bytes fed so far hold one. After Bad the
    // stream is out of step and nothing more is taken from it.
    Result next(std::string &record, std::string &error);
    // Bytes fed and not yet taken into a record.
    std::size_t pending() const { return buffer_.size() - used_ + partial_.size(); }

private:
    std::size_t cap_;
    std::string buffer_;
    std::size_t used_ = 0;
    std::string partial_;
    bool bad_ = false;
};

enum class AcceptStat : std::uint32_t {
    Success = 0,
    ProgUnavail = 1,
    ProgMismatch = 2,
    ProcUnavail = 3,
    GarbageArgs = 4,
    SystemErr = 5,
};

// A call's record: xid, CALL, RPC version 2, program, version, procedure,
// AUTH_NONE credentials and verifier, then the arguments.
std::string encodeCall(std::uint32_t xid, std::uint32_t program, std::uint32_t version,
                       std::uint32_t procedure, std::string_view args);

struct Call {
    std::uint32_t xid = 0;
    std::uint32_t program = 0;
    std::uint32_t version = 0;
    std::uint32_t procedure = 0;
    std::string_view args; // within the record given to decodeCall
};
// The server's side: false, with what is wrong, for a record that is not a
// well-formed version-2 call (credentials of at most 400 bytes).
bool decodeCall(std::string_view record, Call &call, std::string &error);

// An accepted reply with its status and results (for ProgMismatch the
// results are the lowest and highest version, for the caller to encode).
std::string encodeReply(std::uint32_t xid, AcceptStat stat, std::string_view results = {});

// The client's side. `xid` gets the reply's xid whenever the record has one
// (hasXid), so that a stale reply can be told from a bad one. VI_SUCCESS
// with `results` viewing the record's results; VI_ERROR_IO with what the
// server refused or what is malformed.
ViStatus decodeReply(std::string_view record, std::uint32_t &xid, bool &hasXid,
                     std::string_view &results, std::string &error);

// One TCP connection to an RPC server. Calls are answered in turn; a reply
// for an earlier call that was given up on is recognised by its xid and
// dropped.
class Client {
public:
    explicit Client(std::size_t recordCap = 4u << 20) : recordCap_(recordCap) {}

    ViStatus connect(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                     std::string &error);
    // VI_ERROR_TMO when no reply comes within `timeoutMs`; VI_ERROR_CONN_LOST
    // when the connection is gone (then, and for every call after it);
    // VI_ERROR_IO for a refused call or a malformed reply.
    ViStatus call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                  std::string_view args, std::string &results, unsigned timeoutMs,
                  std::string &error);
    bool isConnected() const { return stream_.isOpen(); }
    void close() { stream_.close(); }

private:
    std::size_t recordCap_;
    ByteStream stream_;
    RecordReader reader_{recordCap_};
    std::uint32_t nextXid_ = 0;
};

// Asks the portmapper at HOST:PORT for the TCP port of a program and
// version. VI_ERROR_RSRC_NFOUND when nothing listens there or the program
// is not registered.
ViStatus getPort(const std::string &host, std::uint16_t portmapperPort, std::uint32_t program,
                 std::uint32_t version, std::uint16_t &port, unsigned timeoutMs,
                 std::string &error);

} // namespace cmdmod::rpc
