/*
 * Serves VXI-11 on loopback: a portmapper that gives out the core channel's port, and a core
 * channel that carries link, write, read, lock and unlock calls onto the gateway's Bus. start
 * opens both listeners on ports the kernel chooses. Each accepted connection runs in its own
 * detached thread, where serveRecords reassembles the record-marked RPC records, decodes each call
 * and sends back the framed reply. Links belong to the connection that made them; their ids come
 * from the server-wide nextLid_, and each buffers a message until a write carries End. The Faults
 * counters are shared by every connection, so they can end the process or silence replies after a
 * set number of calls.
 */
#include "tools/gateway/vxi11_server.h"

#include "visa/command-module/onc_rpc.h"
#include "visa/command-module/vxi11.h"
#include "visa/command-module/xdr.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace gateway {

using namespace cmdmod;

// Binds to port 0 so the kernel picks a free port, then reads the chosen port back into `port`
// with getsockname. Returns the listening descriptor, or -1 with `error` set.
int listenOnLoopback(std::uint16_t &port, std::string &error)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        error = std::string("listening on 127.0.0.1: ") + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// EINTR and ECONNABORTED are retried, and any other accept error ends the loop. TCP_NODELAY makes
// small replies go out without delay. Each connection gets its own detached thread.
void acceptInThreads(int listener, std::function<void(int)> serve)
{
    std::thread([listener, serve] {
        for (;;) {
            const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                return;
            }
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::thread(serve, fd).detach();
        }
    }).detach();
}

namespace {

// Serves RPC calls on one connection until it closes: `answer` gets each
// call and returns its reply record, or nothing to leave it unanswered.
template <typename Answer>
void serveRecords(int fd, Answer answer)
{
    ByteStream stream(fd);
    // Records larger than 2 MiB (2u << 20) are refused.
    rpc::RecordReader reader(2u << 20);
    // A deadline a year away, so receive and send wait as long as they need.
    const Deadline never = Clock::now() + std::chrono::hours(24 * 365);
    std::string error;
    for (;;) {
        std::string record;
        // Complete records are taken before more bytes are read. NeedMore reads up to 64 KiB. A
        // bad record, an undecodable call, or a failed receive or send ends the connection.
        const auto got = reader.next(record, error);
        if (got == rpc::RecordReader::Result::Bad)
            return;
        if (got == rpc::RecordReader::Result::NeedMore) {
            std::string bytes;
            if (stream.receive(bytes, 65536, never, error) != VI_SUCCESS)
                return;
            reader.feed(bytes);
            continue;
        }
        rpc::Call call;
        if (!rpc::decodeCall(record, call, error))
            return;
        // A call answered with nullopt gets no reply, and the client waits until its own timeout.
        const std::optional<std::string> reply = answer(call);
        if (reply && stream.send(rpc::frame(*reply), never, error) != VI_SUCCESS)
            return;
    }
}

// pad 5 with sad -1 gives "gpib0,5". With sad 96 it gives "gpib0,5,96".
std::string deviceName(int pad, int sad)
{
    std::string name = "gpib0," + std::to_string(pad);
    if (sad >= 0)
        name += "," + std::to_string(sad);
    return name;
}

// Only ASCII letters change, so "GPIB0,5" matches "gpib0,5".
std::string lowered(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

} // namespace

Vxi11Server::Vxi11Server(Bus &bus, Faults &faults, Vxi11Options options)
    : bus_(bus), faults_(faults), options_(options)
{
}

bool Vxi11Server::start(std::string &error)
{
    const int portmapper = listenOnLoopback(portmapperPort_, error);
    if (portmapper < 0)
        return false;
    const int core = listenOnLoopback(corePort_, error);
    if (core < 0)
        return false;
    // The threads keep `this`, so the server must outlive its connections.
    acceptInThreads(portmapper, [this](int fd) { servePortmapper(fd); });
    acceptInThreads(core, [this](int fd) { serveCore(fd); });
    return true;
}

void Vxi11Server::servePortmapper(int fd)
{
    serveRecords(fd, [this](const rpc::Call &call) -> std::optional<std::string> {
        // Only the portmapper program and version are served. Procedure 0 is the null call, and
        // GETPORT is the only other procedure.
        if (call.program != rpc::portmapProgram)
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProgUnavail);
        // ProgMismatch carries the lowest and highest versions served, and both are the one
        // version.
        if (call.version != rpc::portmapVersion) {
            xdr::Encoder range;
            range.u32(rpc::portmapVersion);
            range.u32(rpc::portmapVersion);
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProgMismatch, range.bytes());
        }
        if (call.procedure == 0)
            return rpc::encodeReply(call.xid, rpc::AcceptStat::Success);
        if (call.procedure != rpc::portmapGetPort)
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProcUnavail);
        xdr::Decoder in(call.args);
        std::uint32_t program = 0, version = 0, protocol = 0, port = 0;
        if (!in.u32(program) || !in.u32(version) || !in.u32(protocol) || !in.u32(port) ||
            !in.finish())
            return rpc::encodeReply(call.xid, rpc::AcceptStat::GarbageArgs);
        xdr::Encoder out;
        // GETPORT gives the core port only for the core program and version over TCP. For anything
        // else it gives 0.
        const bool core = program == vxi11::coreProgram && version == vxi11::coreVersion &&
                          protocol == rpc::protocolTcp;
        out.u32(core ? corePort_ : 0);
        return rpc::encodeReply(call.xid, rpc::AcceptStat::Success, out.bytes());
    });
}

void Vxi11Server::serveCore(int fd)
{
    using namespace vxi11;
    // The links made on this connection, with the message being written.
    std::map<std::int32_t, std::string> links;
    const std::string served = deviceName(bus_.pad(), bus_.sad());
    const auto answer = [&](const rpc::Call &call) -> std::optional<std::string> {
        // The call count is shared by every connection. dieAfter ends the whole process with
        // status 3 at once. muteAfter sets mute for good: with muteAfter 2, the third call and
        // every later one go unanswered.
        const long n = ++faults_.calls;
        if (faults_.dieAfter >= 0 && n > faults_.dieAfter)
            ::_exit(3);
        if (faults_.muteAfter >= 0 && n > faults_.muteAfter)
            faults_.mute = true;
        if (faults_.mute)
            return std::nullopt;
        if (call.program != coreProgram)
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProgUnavail);
        if (call.version != coreVersion) {
            xdr::Encoder range;
            range.u32(coreVersion);
            range.u32(coreVersion);
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProgMismatch, range.bytes());
        }
        const auto reply = [&](const std::string &results) {
            return rpc::encodeReply(call.xid, rpc::AcceptStat::Success, results);
        };
        const auto garbage = [&] { return rpc::encodeReply(call.xid, rpc::AcceptStat::GarbageArgs); };
        // A read or write waits for a lock at most this long, whatever it asks.
        const auto capped = [](std::uint32_t ms) { return ms < 60000 ? ms : 60000u; };
        std::string error;
        switch (call.procedure) {
        case 0:
            return reply({});
        case CreateLink: {
            CreateLinkArgs args;
            if (!decode(call.args, args, error))
                return garbage();
            CreateLinkReply r;
            // The device name is compared case-insensitively with the bus's own address.
            if (lowered(args.device) != served) {
                r.error = DeviceNotAccessible;
                return reply(encode(r));
            }
            r.lid = nextLid_++;
            // The lid is taken from the counter even when the lock fails, but the reply then
            // carries lid 0 and no link is kept.
            if (args.lockDevice && !bus_.lock(r.lid, capped(args.lockTimeout))) {
                r.error = LockedByAnother;
                r.lid = 0;
                return reply(encode(r));
            }
            // Creates the link with an empty pending message.
            links[r.lid];
            r.maxRecvSize = options_.maxRecvSize;
            return reply(encode(r));
        }
        case DeviceWrite: {
            WriteArgs args;
            if (!decode(call.args, args, error))
                return garbage();
            WriteReply r;
            const auto link = links.find(args.lid);
            // Chunks are appended to the link's pending message, and only a chunk with End sends
            // the whole message on the bus. size counts this chunk's bytes. A chunk larger than
            // maxRecvSize is refused.
            if (link == links.end())
                r.error = InvalidLink;
            else if (args.data.size() > options_.maxRecvSize)
                r.error = ParameterError;
            else if (!bus_.mayUse(args.lid, args.flags & WaitLock ? capped(args.lockTimeout) : 0))
                r.error = LockedByAnother;
            else {
                link->second += args.data;
                if (args.flags & End) {
                    bus_.write(link->second);
                    link->second.clear();
                }
                r.size = static_cast<std::uint32_t>(args.data.size());
            }
            return reply(encode(r));
        }
        case DeviceRead: {
            ReadArgs args;
            if (!decode(call.args, args, error))
                return garbage();
            ReadReply r;
            bool end = false;
            // With requestSize 100 and maxRecvSize 50, most is 50, so a 50-byte chunk without END
            // gets reason 0, because 50 differs from 100. A requestSize of 0 gives ParameterError.
            std::size_t most = args.requestSize < options_.maxRecvSize ? args.requestSize
                                                                       : options_.maxRecvSize;
            if (links.find(args.lid) == links.end())
                r.error = InvalidLink;
            else if (!bus_.mayUse(args.lid, args.flags & WaitLock ? capped(args.lockTimeout) : 0))
                r.error = LockedByAnother;
            else if (most == 0)
                r.error = ParameterError;
            else if (!bus_.read(r.data, most, end, capped(args.ioTimeout)))
                r.error = IoTimeout;
            else
                r.reason = end ? std::uint32_t(ReasonEnd)
                               : (r.data.size() == args.requestSize ? std::uint32_t(ReasonRequestCount) : 0u);
            return reply(encode(r));
        }
        case DeviceLock: {
            LockArgs args;
            if (!decode(call.args, args, error))
                return garbage();
            ErrorReply r;
            // The lock waits only when the call sets WaitLock, and then for at most 60 s.
            if (links.find(args.lid) == links.end())
                r.error = InvalidLink;
            else if (!bus_.lock(args.lid, args.flags & WaitLock ? capped(args.lockTimeout) : 0))
                r.error = LockedByAnother;
            return reply(encode(r));
        }
        case DeviceUnlock:
        case DestroyLink: {
            LinkArgs args;
            if (!decode(call.args, args, error))
                return garbage();
            ErrorReply r;
            // Unlock fails with NoLockHeld when the bus does not release the lock. DestroyLink
            // unlocks without checking and drops any message still being written.
            if (links.find(args.lid) == links.end())
                r.error = InvalidLink;
            else if (call.procedure == DeviceUnlock && !bus_.unlock(args.lid))
                r.error = NoLockHeld;
            else if (call.procedure == DestroyLink) {
                bus_.unlock(args.lid);
                links.erase(args.lid);
            }
            return reply(encode(r));
        }
        default:
            return rpc::encodeReply(call.xid, rpc::AcceptStat::ProcUnavail);
        }
    };
    // Returns once the connection ends.
    serveRecords(fd, answer);
    // A connection that closes takes its links, and their lock, with it.
    for (const auto &link : links)
        bus_.unlock(link.first);
}

} // namespace gateway
