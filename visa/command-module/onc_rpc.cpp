/*
 * Implements the ONC RPC pieces declared in onc_rpc.h. frame splits a record into marked
 * fragments, and RecordReader rebuilds records from stream bytes. encodeCall and decodeReply are
 * the client's halves of a message; decodeCall and encodeReply are the server's. Client::call ties
 * them together: it frames an encoded call, sends it on its ByteStream, then feeds received bytes
 * to its RecordReader until a record decodes as a reply with the call's xid. A failed send or a
 * bad record closes the stream, because the bytes are then out of step with record boundaries.
 * getPort uses a short-lived Client to ask the portmapper for a program's TCP port.
 */
#include "visa/command-module/onc_rpc.h"

#include "visa/command-module/xdr.h"

#include <unistd.h>

namespace cmdmod::rpc {
namespace {

constexpr std::uint32_t msgCall = 0;
constexpr std::uint32_t msgReply = 1;
constexpr std::uint32_t rpcVersion = 2;
constexpr std::uint32_t authNone = 0;
// The most bytes a credentials or verifier body may hold when decoded; a longer one makes the
// decode fail.
constexpr std::size_t authBodyLimit = 400;

// Text for the accept_stat values 1 to 5, the same numbers as AcceptStat's refusals.
const char *acceptText(std::uint32_t stat)
{
    switch (stat) {
    case 1: return "the program is not served there";
    case 2: return "the program's version is not served there";
    case 3: return "the procedure is not served there";
    case 4: return "the server could not decode the arguments";
    case 5: return "the server failed";
    default: return "an unknown refusal";
    }
}

} // namespace

std::string frame(std::string_view record, std::size_t maxFragment)
{
    // A maximum of zero would never shrink the record and would loop forever, so it is raised to
    // 1.
    if (maxFragment == 0)
        maxFragment = 1;
    // The length must fit in the header's low 31 bits, because bit 31 is the last-fragment flag.
    if (maxFragment > 0x7FFFFFFF)
        maxFragment = 0x7FFFFFFF;
    std::string framed;
    // do-while, so an empty record still yields one empty last fragment. Example: 10 bytes with
    // maxFragment 4 give fragments of 4, 4 and 2, with headers 0x00000004, 0x00000004 and
    // 0x80000002.
    do {
        const std::size_t n = record.size() < maxFragment ? record.size() : maxFragment;
        const bool last = n == record.size();
        xdr::Encoder header;
        header.u32(static_cast<std::uint32_t>(n) | (last ? lastFragmentBit : 0));
        framed += header.bytes();
        framed.append(record.substr(0, n));
        record.remove_prefix(n);
        if (last)
            break;
    } while (true);
    return framed;
}

RecordReader::Result RecordReader::next(std::string &record, std::string &error)
{
    // Once bad, the reader stays bad; the fragment boundaries after an oversized header are
    // unknown.
    if (bad_) {
        error = "the stream is out of step after a bad record";
        return Result::Bad;
    }
    for (;;) {
        // buffer_ holds every byte fed; used_ counts those already consumed, so taking a fragment
        // does not erase from the front each time.
        const std::string_view rest = std::string_view(buffer_).substr(used_);
        if (rest.size() < 4)
            break;
        std::uint32_t header = 0;
        xdr::Decoder(rest.substr(0, 4)).u32(header);
        const std::size_t length = header & ~lastFragmentBit;
        // Checked before the fragment's bytes arrive, so an oversized header is refused without
        // buffering its body. The test is written as cap_ - length, after length <= cap_ is known,
        // so that partial_.size() + length cannot wrap.
        if (length > cap_ || partial_.size() > cap_ - length) {
            bad_ = true;
            error = "a record of more than " + std::to_string(cap_) + " bytes (a fragment of " +
                    std::to_string(length) + " after " + std::to_string(partial_.size()) + ")";
            return Result::Bad;
        }
        if (rest.size() - 4 < length)
            break;
        // Fragments without the last bit gather in partial_, across calls if need be.
        partial_.append(rest.substr(4, length));
        used_ += 4 + length;
        if (header & lastFragmentBit) {
            // A moved-from string is valid but unspecified, hence the clear.
            record = std::move(partial_);
            partial_.clear();
            // When everything fed has been consumed, the buffer is simply reset.
            if (used_ == buffer_.size()) {
                buffer_.clear();
                used_ = 0;
            }
            return Result::Record;
        }
    }
    // Compacts only once more than half the buffer is consumed, so erase costs stay amortized.
    // Example: with 100 bytes buffered, used_ 60 erases them and used_ 40 keeps them.
    if (used_ > 0 && used_ * 2 > buffer_.size()) {
        buffer_.erase(0, used_);
        used_ = 0;
    }
    return Result::NeedMore;
}

std::string encodeCall(std::uint32_t xid, std::uint32_t program, std::uint32_t version,
                       std::uint32_t procedure, std::string_view args)
{
    xdr::Encoder out;
    out.u32(xid);
    out.u32(msgCall);
    out.u32(rpcVersion);
    out.u32(program);
    out.u32(version);
    out.u32(procedure);
    out.u32(authNone); // credentials
    out.opaque({});
    out.u32(authNone); // verifier
    out.opaque({});
    std::string record = out.take();
    record.append(args);
    return record;
}

bool decodeCall(std::string_view record, Call &call, std::string &error)
{
    xdr::Decoder in(record);
    std::uint32_t type = 0, version = 0, flavor = 0;
    std::string body;
    // The xid and type are read first so that a message that is not a call is reported by its
    // type.
    if (!in.u32(call.xid) || !in.u32(type)) {
        error = "a call: " + in.error();
        return false;
    }
    if (type != msgCall) {
        error = "a call: message type " + std::to_string(type) + " where a call (0) was expected";
        return false;
    }
    // Credentials and verifier are both decoded into the same flavor and body and then discarded,
    // so any flavor is accepted. The RPC version is checked only after the whole header parses.
    if (!in.u32(version) || !in.u32(call.program) || !in.u32(call.version) ||
        !in.u32(call.procedure) || !in.u32(flavor) || !in.opaque(body, authBodyLimit) ||
        !in.u32(flavor) || !in.opaque(body, authBodyLimit)) {
        error = "a call: " + in.error();
        return false;
    }
    if (version != rpcVersion) {
        error = "a call of RPC version " + std::to_string(version) + " (2 is served)";
        return false;
    }
    // The arguments view the record's storage and are valid only while it lives.
    call.args = in.rest();
    return true;
}

std::string encodeReply(std::uint32_t xid, AcceptStat stat, std::string_view results)
{
    xdr::Encoder out;
    out.u32(xid);
    out.u32(msgReply);
    // reply_stat 0 (accepted), followed by an empty AUTH_NONE verifier.
    out.u32(0); // accepted
    out.u32(authNone);
    out.opaque({});
    out.u32(static_cast<std::uint32_t>(stat));
    std::string record = out.take();
    record.append(results);
    return record;
}

ViStatus decodeReply(std::string_view record, std::uint32_t &xid, bool &hasXid,
                     std::string_view &results, std::string &error)
{
    xdr::Decoder in(record);
    // hasXid is set from the first read alone, so the caller can recognise a stale reply even when
    // the rest of it is malformed.
    hasXid = in.u32(xid);
    std::uint32_t type = 0, replyStat = 0;
    if (!hasXid || !in.u32(type) || !in.u32(replyStat)) {
        error = "a malformed reply: " + in.error();
        return VI_ERROR_IO;
    }
    if (type != msgReply) {
        error = "a message of type " + std::to_string(type) + " where a reply (1) was expected";
        return VI_ERROR_IO;
    }
    // Denied: reject_stat 0 is a version mismatch carrying the lowest and highest version; any
    // other value is an authentication error carrying one auth_stat.
    if (replyStat == 1) { // denied
        std::uint32_t reject = 0, a = 0, b = 0;
        if (!in.u32(reject) || !in.u32(a) || (reject == 0 && !in.u32(b))) {
            error = "a malformed refusal: " + in.error();
            return VI_ERROR_IO;
        }
        error = reject == 0 ? "the server refused RPC version 2 (it takes " + std::to_string(a) +
                                  " to " + std::to_string(b) + ")"
                            : "the server refused the credentials (" + std::to_string(a) + ")";
        return VI_ERROR_IO;
    }
    if (replyStat != 0) {
        error = "a reply of status " + std::to_string(replyStat) + " (0 or 1 expected)";
        return VI_ERROR_IO;
    }
    std::uint32_t flavor = 0, stat = 0;
    std::string body;
    // The verifier is decoded and dropped; only accept_stat matters here.
    if (!in.u32(flavor) || !in.opaque(body, authBodyLimit) || !in.u32(stat)) {
        error = "a malformed reply: " + in.error();
        return VI_ERROR_IO;
    }
    if (stat != 0) {
        error = std::string("refused: ") + acceptText(stat) + " (" + std::to_string(stat) + ")";
        return VI_ERROR_IO;
    }
    results = in.rest();
    return VI_SUCCESS;
}

ViStatus Client::connect(const std::string &host, std::uint16_t port, unsigned timeoutMs,
                         std::string &error)
{
    // A fresh reader drops any bytes or bad state left from an earlier connection.
    reader_ = RecordReader(recordCap_);
    // The first xid is mixed from the clock and the process id, so it differs between connections
    // and processes.
    nextXid_ = static_cast<std::uint32_t>(Clock::now().time_since_epoch().count()) ^
               (static_cast<std::uint32_t>(::getpid()) << 16);
    return ByteStream::connectTcp(host, port, timeoutMs, stream_, error);
}

ViStatus Client::call(std::uint32_t program, std::uint32_t version, std::uint32_t procedure,
                      std::string_view args, std::string &results, unsigned timeoutMs,
                      std::string &error)
{
    if (!stream_.isOpen()) {
        error = "the connection is closed";
        return VI_ERROR_CONN_LOST;
    }
    // One deadline covers the send and all the waiting for the reply.
    const Deadline deadline = deadlineIn(timeoutMs);
    const std::uint32_t xid = nextXid_++;
    ViStatus status = stream_.send(frame(encodeCall(xid, program, version, procedure, args)),
                                   deadline, error);
    if (status != VI_SUCCESS) {
        // A call only half sent leaves the stream out of step.
        stream_.close();
        return status == VI_ERROR_TMO ? VI_ERROR_TMO : VI_ERROR_CONN_LOST;
    }
    for (;;) {
        std::string record;
        // The reader is asked first, because bytes from an earlier receive may already hold the
        // reply.
        const RecordReader::Result got = reader_.next(record, error);
        if (got == RecordReader::Result::Bad) {
            stream_.close();
            return VI_ERROR_IO;
        }
        if (got == RecordReader::Result::Record) {
            std::uint32_t replyXid = 0;
            bool hasXid = false;
            std::string_view view;
            status = decodeReply(record, replyXid, hasXid, view, error);
            // Any record whose xid was read but differs is skipped, even a malformed one. A record
            // with no readable xid ends the call with decodeReply's error.
            if (hasXid && replyXid != xid)
                continue; // the late reply to a call given up on
            // results is copied, because view points into record, which goes out of scope.
            if (status == VI_SUCCESS)
                results.assign(view);
            return status;
        }
        std::string bytes;
        status = stream_.receive(bytes, 65536, deadline, error);
        // A timeout leaves the stream open; if the late reply arrives, a later call drops it by
        // its xid.
        if (status == VI_ERROR_TMO) {
            error = "no reply within " + std::to_string(timeoutMs) + " ms";
            return status;
        }
        if (status != VI_SUCCESS) {
            stream_.close();
            return VI_ERROR_CONN_LOST;
        }
        reader_.feed(bytes);
    }
}

ViStatus getPort(const std::string &host, std::uint16_t portmapperPort, std::uint32_t program,
                 std::uint32_t version, std::uint16_t &port, unsigned timeoutMs,
                 std::string &error)
{
    // Portmapper replies are tiny, so a 1024-byte record cap is enough.
    Client client(1024);
    const std::string where = "the portmapper at " + host + ":" + std::to_string(portmapperPort);
    ViStatus status = client.connect(host, portmapperPort, timeoutMs, error);
    if (status != VI_SUCCESS) {
        error = where + ": " + error;
        return status;
    }
    // The portmapper's mapping arguments: program, version, protocol and a port, which is sent as
    // 0.
    xdr::Encoder args;
    args.u32(program);
    args.u32(version);
    args.u32(protocolTcp);
    args.u32(0);
    std::string results;
    status = client.call(portmapProgram, portmapVersion, portmapGetPort, args.bytes(), results,
                         timeoutMs, error);
    if (status != VI_SUCCESS) {
        error = where + ": " + error;
        return status;
    }
    xdr::Decoder in(results);
    std::uint32_t answer = 0;
    if (!in.u32(answer) || !in.finish()) {
        error = where + ": a malformed answer: " + in.error();
        return VI_ERROR_IO;
    }
    // The portmapper answers 0 for an unregistered program; a value above 65535 cannot be a TCP
    // port.
    if (answer == 0 || answer > 65535) {
        error = where + ": program " + std::to_string(program) + " version " +
                std::to_string(version) + " is not registered for TCP" +
                (answer ? " (port " + std::to_string(answer) + ")" : "");
        return VI_ERROR_RSRC_NFOUND;
    }
    port = static_cast<std::uint16_t>(answer);
    return VI_SUCCESS;
}

} // namespace cmdmod::rpc
