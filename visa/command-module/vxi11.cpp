/*
 * Implements the client side of the VXI-11 core channel. It provides XDR encoders and decoders for
 * each call's arguments and answer, turns the gateway's error codes into VISA statuses and text,
 * and defines Link, which holds one rpc::Client connection and one link id. Link::open must
 * succeed before write, read, lock or unlock. Each of these encodes its arguments, goes through
 * call, decodes the answer, and turns a nonzero gateway error into a status and a line in `error`.
 * A lost connection clears open_, so every later call fails at once with VI_ERROR_CONN_LOST until
 * open is called again.
 */
#include "visa/command-module/vxi11.h"

#include "visa/command-module/xdr.h"

#include <unistd.h>

namespace cmdmod::vxi11 {

// Codes with no closer VISA status fall to VI_ERROR_IO. A gateway that cannot reach the device and
// an address it rejects both map to resource not found.
ViStatus toStatus(std::int32_t error)
{
    switch (error) {
    case NoError: return VI_SUCCESS;
    case DeviceNotAccessible:
    case InvalidAddress: return VI_ERROR_RSRC_NFOUND;
    case InvalidLink:
    case ChannelNotEstablished: return VI_ERROR_CONN_LOST;
    case ParameterError: return VI_ERROR_INV_PARAMETER;
    case OperationNotSupported: return VI_ERROR_NSUP_OPER;
    case OutOfResources: return VI_ERROR_ALLOC;
    case LockedByAnother: return VI_ERROR_RSRC_LOCKED;
    case NoLockHeld: return VI_ERROR_SESN_NLOCKED;
    case IoTimeout: return VI_ERROR_TMO;
    case Abort: return VI_ERROR_ABORT;
    default: return VI_ERROR_IO; // 1 syntax, 17 I/O, 29 channel already established, unknown
    }
}

// The numeric code is appended to its meaning so unknown codes stay traceable: 15 gives "I/O
// timeout (15)" and 42 gives "an unknown error (42)".
std::string errorText(std::int32_t error)
{
    const char *text = "an unknown error";
    switch (error) {
    case NoError: text = "no error"; break;
    case SyntaxError: text = "syntax error"; break;
    case DeviceNotAccessible: text = "device not accessible"; break;
    case InvalidLink: text = "invalid link identifier"; break;
    case ParameterError: text = "parameter error"; break;
    case ChannelNotEstablished: text = "channel not established"; break;
    case OperationNotSupported: text = "operation not supported"; break;
    case OutOfResources: text = "out of resources"; break;
    case LockedByAnother: text = "device locked by another link"; break;
    case NoLockHeld: text = "no lock held by this link"; break;
    case IoTimeout: text = "I/O timeout"; break;
    case IoError: text = "I/O error"; break;
    case InvalidAddress: text = "invalid address"; break;
    case Abort: text = "abort"; break;
    case ChannelAlreadyEstablished: text = "channel already established"; break;
    }
    return std::string(text) + " (" + std::to_string(error) + ")";
}

// Fields are written in wire order, and each encoder must list its fields in the same order as the
// matching decode below.
std::string encode(const CreateLinkArgs &a)
{
    xdr::Encoder out;
    out.i32(a.clientId);
    out.boolean(a.lockDevice);
    out.u32(a.lockTimeout);
    out.string(a.device);
    return out.take();
}
std::string encode(const CreateLinkReply &r)
{
    xdr::Encoder out;
    out.i32(r.error);
    out.i32(r.lid);
    out.u32(r.abortPort);
    out.u32(r.maxRecvSize);
    return out.take();
}
std::string encode(const WriteArgs &a)
{
    xdr::Encoder out;
    out.i32(a.lid);
    out.u32(a.ioTimeout);
    out.u32(a.lockTimeout);
    out.u32(a.flags);
    out.opaque(a.data);
    return out.take();
}
std::string encode(const WriteReply &r)
{
    xdr::Encoder out;
    out.i32(r.error);
    out.u32(r.size);
    return out.take();
}
std::string encode(const ReadArgs &a)
{
    xdr::Encoder out;
    out.i32(a.lid);
    out.u32(a.requestSize);
    out.u32(a.ioTimeout);
    out.u32(a.lockTimeout);
    out.u32(a.flags);
    out.i32(a.termChar);
    return out.take();
}
std::string encode(const ReadReply &r)
{
    xdr::Encoder out;
    out.i32(r.error);
    out.u32(r.reason);
    out.opaque(r.data);
    return out.take();
}
std::string encode(const LockArgs &a)
{
    xdr::Encoder out;
    out.i32(a.lid);
    out.u32(a.flags);
    out.u32(a.lockTimeout);
    return out.take();
}
std::string encode(const LinkArgs &a)
{
    xdr::Encoder out;
    out.i32(a.lid);
    return out.take();
}
std::string encode(const ErrorReply &r)
{
    xdr::Encoder out;
    out.i32(r.error);
    return out.take();
}

namespace {

// Runs after a chain of reads. finish fails both when an earlier read failed and when bytes are
// left over, and the decoder's first error is prefixed with which message it was.
bool done(xdr::Decoder &in, const char *what, std::string &error)
{
    if (in.finish())
        return true;
    error = std::string(what) + ": " + in.error();
    return false;
}

} // namespace

// The reads are chained with && so the first failure stops the rest. The chain's result is
// discarded because done reports it. The device name is capped at deviceNameLimit bytes.
bool decode(std::string_view bytes, CreateLinkArgs &a, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(a.clientId) && in.boolean(a.lockDevice) && in.u32(a.lockTimeout) &&
        in.string(a.device, deviceNameLimit);
    return done(in, "create_link's arguments", error);
}
bool decode(std::string_view bytes, CreateLinkReply &r, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(r.error) && in.i32(r.lid) && in.u32(r.abortPort) && in.u32(r.maxRecvSize);
    return done(in, "create_link's answer", error);
}
bool decode(std::string_view bytes, WriteArgs &a, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(a.lid) && in.u32(a.ioTimeout) && in.u32(a.lockTimeout) && in.u32(a.flags) &&
        in.opaque(a.data, dataLimit);
    return done(in, "device_write's arguments", error);
}
bool decode(std::string_view bytes, WriteReply &r, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(r.error) && in.u32(r.size);
    return done(in, "device_write's answer", error);
}
bool decode(std::string_view bytes, ReadArgs &a, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(a.lid) && in.u32(a.requestSize) && in.u32(a.ioTimeout) && in.u32(a.lockTimeout) &&
        in.u32(a.flags) && in.i32(a.termChar);
    return done(in, "device_read's arguments", error);
}
bool decode(std::string_view bytes, ReadReply &r, std::string &error)
{
    xdr::Decoder in(bytes);
    // Read data is capped at dataLimit (1 MiB), so a larger announced length fails before any
    // bytes are copied.
    in.i32(r.error) && in.u32(r.reason) && in.opaque(r.data, dataLimit);
    return done(in, "device_read's answer", error);
}
bool decode(std::string_view bytes, LockArgs &a, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(a.lid) && in.u32(a.flags) && in.u32(a.lockTimeout);
    return done(in, "device_lock's arguments", error);
}
bool decode(std::string_view bytes, LinkArgs &a, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(a.lid);
    return done(in, "a link's arguments", error);
}
bool decode(std::string_view bytes, ErrorReply &r, std::string &error)
{
    xdr::Decoder in(bytes);
    in.i32(r.error);
    return done(in, "the gateway's answer", error);
}

// Every call passes through here so that a VI_ERROR_CONN_LOST from the client marks the link
// closed, and the next call then fails without touching the network.
ViStatus Link::call(std::uint32_t procedure, const std::string &args, std::string &results,
                    unsigned waitMs, std::string &error)
{
    if (!open_) {
        error = "the link is not open";
        return VI_ERROR_CONN_LOST;
    }
    const ViStatus status =
        client_.call(coreProgram, coreVersion, procedure, args, results, waitMs, error);
    if (status == VI_ERROR_CONN_LOST)
        open_ = false;
    return status;
}

ViStatus Link::open(const std::string &host, std::uint16_t portmapperPort,
                    const std::string &device, unsigned timeoutMs, std::string &error)
{
    // Any earlier link is destroyed first, so open can be called again to reconnect.
    close();
    std::uint16_t port = 0;
    // The core channel's port is looked up through the portmapper at portmapperPort rather than
    // fixed here.
    ViStatus status = rpc::getPort(host, portmapperPort, coreProgram, coreVersion, port,
                                   timeoutMs, error);
    if (status != VI_SUCCESS)
        return status;
    status = client_.connect(host, port, timeoutMs, error);
    if (status != VI_SUCCESS) {
        error = "the gateway's core channel at " + host + ":" + std::to_string(port) + ": " + error;
        return status;
    }
    // Set before create_link because call refuses to run while open_ is false.
    open_ = true;
    CreateLinkArgs args;
    // The process id serves as the client id sent with create_link.
    args.clientId = static_cast<std::int32_t>(::getpid());
    args.device = device;
    std::string results;
    // The reply wait is the caller's timeout plus replyMarginMs, for example 2000 + 500 = 2500 ms.
    status = call(CreateLink, encode(args), results, timeoutMs + replyMarginMs, error);
    CreateLinkReply reply;
    if (status == VI_SUCCESS && !decode(results, reply, error))
        status = VI_ERROR_IO;
    if (status == VI_SUCCESS && reply.error != NoError) {
        error = "the gateway refused the device \"" + device + "\": " + errorText(reply.error);
        status = toStatus(reply.error);
    }
    // On any failure the connection is closed directly rather than through close(), so no
    // destroy_link is sent for a link that was never made.
    if (status != VI_SUCCESS) {
        open_ = false;
        client_.close();
        return status;
    }
    lid_ = reply.lid;
    maxRecvSize_ = reply.maxRecvSize;
    return VI_SUCCESS;
}

ViStatus Link::write(std::string_view message, unsigned ioTimeoutMs, std::string &error)
{
    // A maxRecvSize of 0 falls back to 1024-byte chunks. For example, 2500 bytes with maxRecvSize
    // 1024 go as 1024, 1024 and 452 bytes.
    const std::size_t chunk = maxRecvSize_ >= 1 ? maxRecvSize_ : 1024;
    do {
        WriteArgs args;
        args.lid = lid_;
        args.ioTimeout = ioTimeoutMs;
        const std::size_t n = message.size() < chunk ? message.size() : chunk;
        // End is set only when this chunk reaches the end of what remains of the message.
        args.flags = n == message.size() ? std::uint32_t(End) : 0u;
        args.data.assign(message.substr(0, n));
        std::string results;
        ViStatus status = call(DeviceWrite, encode(args), results, ioTimeoutMs + replyMarginMs, error);
        WriteReply reply;
        if (status == VI_SUCCESS && !decode(results, reply, error))
            status = VI_ERROR_IO;
        if (status != VI_SUCCESS)
            return status;
        if (reply.error != NoError) {
            error = "device_write: " + errorText(reply.error);
            return toStatus(reply.error);
        }
        // A size of 0 would loop forever, and one above n would skip bytes never sent, so both are
        // refused. A partial take leaves the rest for the next round.
        if (reply.size == 0 || reply.size > n) {
            error = "device_write: the gateway took " + std::to_string(reply.size) + " of " +
                    std::to_string(n) + " bytes";
            return VI_ERROR_IO;
        }
        message.remove_prefix(reply.size);
    } while (!message.empty());
    return VI_SUCCESS;
}

ViStatus Link::read(std::string &answer, std::size_t limit, unsigned ioTimeoutMs, std::string &error)
{
    // How much more than `limit` is read (and dropped) looking for the END of
    // an answer too long, and how many answers in a row may bring nothing.
    constexpr std::size_t overflowCap = 16u << 20;
    constexpr int emptyAnswersCap = 100;
    answer.clear();
    std::size_t total = 0;
    int empty = 0;
    for (;;) {
        ReadArgs args;
        args.lid = lid_;
        args.ioTimeout = ioTimeoutMs;
        // Once the kept bytes fill limit, want is 0 but the request below still asks 65536 bytes,
        // so an over-long answer keeps being drained toward its END.
        const std::size_t want = total < limit ? limit - total : 0;
        // The request size is held between 64 KiB and dataLimit: limit 100 asks 65536, while limit
        // 3 MiB asks 1048576 on the first round.
        args.requestSize = static_cast<std::uint32_t>(
            want < 65536 ? 65536 : (want > dataLimit ? dataLimit : want));
        std::string results;
        ViStatus status = call(DeviceRead, encode(args), results, ioTimeoutMs + replyMarginMs, error);
        ReadReply reply;
        if (status == VI_SUCCESS && !decode(results, reply, error))
            status = VI_ERROR_IO;
        if (status != VI_SUCCESS)
            return status;
        if (reply.error != NoError) {
            error = "device_read: " + errorText(reply.error);
            return toStatus(reply.error);
        }
        // Only the part that still fits under limit is kept, while total counts every byte
        // received, kept or dropped.
        if (total < limit)
            answer.append(reply.data.substr(0, limit - total));
        total += reply.data.size();
        // END ends the loop even if this reply crossed the limit; the check after the loop then
        // refuses the answer.
        if (reply.reason & ReasonEnd)
            break;
        // Reading past limit continues only until more than overflowCap (16 MiB) beyond it has
        // arrived, which bounds the loop for a device that keeps sending data without END.
        if (total > limit && total - limit > overflowCap) {
            error = "device_read: no END after " + std::to_string(total) + " bytes";
            return VI_ERROR_IO;
        }
        // The counter resets on any reply carrying data, so it takes 101 empty replies in a row to
        // fail.
        empty = reply.data.empty() ? empty + 1 : 0;
        if (empty > emptyAnswersCap) {
            error = "device_read: the gateway keeps answering nothing without END";
            return VI_ERROR_IO;
        }
    }
    // answer still holds the first limit bytes here, but the status refuses the whole answer.
    if (total > limit) {
        error = "an answer of " + std::to_string(total) + " bytes, over the limit of " +
                std::to_string(limit);
        return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus Link::lock(unsigned lockTimeoutMs, std::string &error)
{
    LockArgs args;
    args.lid = lid_;
    // WaitLock makes the gateway wait up to lockTimeout for another link's lock, which is why the
    // reply wait adds replyMarginMs to lockTimeoutMs.
    args.flags = WaitLock;
    args.lockTimeout = lockTimeoutMs;
    std::string results;
    ViStatus status = call(DeviceLock, encode(args), results, lockTimeoutMs + replyMarginMs, error);
    ErrorReply reply;
    if (status == VI_SUCCESS && !decode(results, reply, error))
        status = VI_ERROR_IO;
    if (status == VI_SUCCESS && reply.error != NoError) {
        error = "device_lock: " + errorText(reply.error);
        status = toStatus(reply.error);
    }
    return status;
}

ViStatus Link::unlock(std::string &error)
{
    std::string results;
    // unlock takes no timeout from the caller; its reply is waited for 2000 ms plus the margin.
    ViStatus status = call(DeviceUnlock, encode(LinkArgs{lid_}), results, 2000 + replyMarginMs, error);
    ErrorReply reply;
    if (status == VI_SUCCESS && !decode(results, reply, error))
        status = VI_ERROR_IO;
    if (status == VI_SUCCESS && reply.error != NoError) {
        error = "device_unlock: " + errorText(reply.error);
        status = toStatus(reply.error);
    }
    return status;
}

void Link::close()
{
    // destroy_link is sent only on an open link, waits just replyMarginMs, and its error is
    // ignored. The connection is closed either way.
    if (open_) {
        std::string results, ignored;
        call(DestroyLink, encode(LinkArgs{lid_}), results, replyMarginMs, ignored);
    }
    open_ = false;
    client_.close();
}

} // namespace cmdmod::vxi11
