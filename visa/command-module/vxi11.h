// VXI-11's core channel (program 0x0607AF, version 1) as a LAN/GPIB gateway
// serves it: the calls' arguments and answers in XDR, shared by the client
// here and the test gateway's server, the gateway's error codes as VISA
// statuses, and a link to one device behind a gateway.
#pragma once

#include "visa/command-module/onc_rpc.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace cmdmod::vxi11 {

constexpr std::uint32_t coreProgram = 0x0607AF;
constexpr std::uint32_t coreVersion = 1;

enum Procedure : std::uint32_t {
    CreateLink = 10,
    DeviceWrite = 11,
    DeviceRead = 12,
    DeviceLock = 18,
    DeviceUnlock = 19,
    DestroyLink = 23,
};

enum Flags : std::uint32_t { WaitLock = 0x01, End = 0x08, TermCharSet = 0x80 };
enum Reason : std::uint32_t { ReasonRequestCount = 1, ReasonTermChar = 2, ReasonEnd = 4 };

enum Error : std::int32_t {
    NoError = 0,
    SyntaxError = 1,
    DeviceNotAccessible = 3,
    InvalidLink = 4,
    ParameterError = 5,
    ChannelNotEstablished = 6,
    OperationNotSupported = 8,
    OutOfResources = 9,
    LockedByAnother = 11,
    NoLockHeld = 12,
    IoTimeout = 15,
    IoError = 17,
    InvalidAddress = 21,
    Abort = 23,
    ChannelAlreadyEstablished = 29,
};

// The VISA status of a gateway's error code, and the code's meaning.
ViStatus toStatus(std::int32_t error);
std::string errorText(std::int32_t error);

// The longest device name taken; the most data one answer may carry.
constexpr std::size_t deviceNameLimit = 256;
constexpr std::size_t dataLimit = 1u << 20;

struct CreateLinkArgs {
    std::int32_t clientId = 0;
    bool lockDevice = false;
    std::uint32_t lockTimeout = 0;
    std::string device;
};
struct CreateLinkReply {
    std::int32_t error = 0;
    std::int32_t lid = 0;
    std::uint32_t abortPort = 0;
    std::uint32_t maxRecvSize = 0;
};
struct WriteArgs {
    std::int32_t lid = 0;
    std::uint32_t ioTimeout = 0;
    std::uint32_t lockTimeout = 0;
    std::uint32_t flags = 0;
    std::string data;
};
struct WriteReply {
    std::int32_t error = 0;
    std::uint32_t size = 0;
};
struct ReadArgs {
    std::int32_t lid = 0;
    std::uint32_t requestSize = 0;
    std::uint32_t ioTimeout = 0;
    std::uint32_t lockTimeout = 0;
    std::uint32_t flags = 0;
    std::int32_t termChar = 0;
};
struct ReadReply {
    std::int32_t error = 0;
    std::uint32_t reason = 0;
    std::string data;
};
struct LockArgs {
    std::int32_t lid = 0;
    std::uint32_t flags = 0;
    std::uint32_t lockTimeout = 0;
};
// device_unlock and destroy_link take the link alone; they, and device_lock,
// answer an error code alone.
struct LinkArgs {
    std::int32_t lid = 0;
};
struct ErrorReply {
    std::int32_t error = 0;
};

std::string encode(const CreateLinkArgs &);
std::string encode(const CreateLinkReply &);
std::string encode(const WriteArgs &);
std::string encode(const WriteReply &);
std::string encode(const ReadArgs &);
std::string encode(const ReadReply &);
std::string encode(const LockArgs &);
std::string encode(const LinkArgs &);
std::string encode(const ErrorReply &);

// Each decoder takes the whole of `in` and nothing more; false with what is
// wrong ("device_read's answer: byte 8: ...").
bool decode(std::string_view in, CreateLinkArgs &, std::string &error);
bool decode(std::string_view in, CreateLinkReply &, std::string &error);
bool decode(std::string_view in, WriteArgs &, std::string &error);
bool decode(std::string_view in, WriteReply &, std::string &error);
bool decode(std::string_view in, ReadArgs &, std::string &error);
bool decode(std::string_view in, ReadReply &, std::string &error);
bool decode(std::string_view in, LockArgs &, std::string &error);
bool decode(std::string_view in, LinkArgs &, std::string &error);
bool decode(std::string_view in, ErrorReply &, std::string &error);

// A link to one device behind a gateway: the portmapper asked for the core
// channel's port, the channel connected, create_link. Each call waits for
// its answer the I/O timeout (the gateway's own), the lock timeout and a
// margin for the network.
class Link {
public:
    Link() = default;
    ~Link() { close(); }
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;

    // The margin over the gateway's own timeouts that a call waits.
    static constexpr unsigned replyMarginMs = 500;

    ViStatus open(const std::string &host, std::uint16_t portmapperPort,
                  const std::string &device, unsigned timeoutMs, std::string &error);
    // One whole message, in chunks of at most the gateway's maxRecvSize, END
    // with the last.
    ViStatus write(std::string_view message, unsigned ioTimeoutMs, std::string &error);
    // device_read until the gateway reports END. At most `limit` bytes are
    // kept; a longer answer is read to its end (up to a cap) and refused
    // with VI_ERROR_IO.
    ViStatus read(std::string &answer, std::size_t limit, unsigned ioTimeoutMs, std::string &error);
    // device_lock, waiting at most `lockTimeoutMs` for another link's lock.
    ViStatus lock(unsigned lockTimeoutMs, std::string &error);
    ViStatus unlock(std::string &error);
    // destroy_link (best effort) and the connection closed.
    void close();

    bool isOpen() const { return open_; }
    std::uint32_t maxRecvSize() const { return maxRecvSize_; }

private:
    ViStatus call(std::uint32_t procedure, const std::string &args, std::string &results,
                  unsigned waitMs, std::string &error);

    rpc::Client client_;
    bool open_ = false;
    std::int32_t lid_ = 0;
    std::uint32_t maxRecvSize_ = 0;
};

} // namespace cmdmod::vxi11
