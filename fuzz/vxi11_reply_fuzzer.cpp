// What a VXI-11 gateway or its portmapper sends back, as the client reads
// it: the bytes of the stream are taken into records (with a cap), each
// record decoded as an RPC reply, and its results as each of the answers the
// client decodes. Nothing is read past its end, nothing grows without
// bound, and what decodes encodes back to as many bytes, which decode again.
#include "visa/command-module/onc_rpc.h"
#include "visa/command-module/prologix.h"
#include "visa/command-module/vxi11.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

template <typename Reply>
void decodeAs(std::string_view results)
{
    Reply reply;
    std::string error;
    if (cmdmod::vxi11::decode(results, reply, error)) {
        // Padding may come back as zeros where the input had other bytes.
        const std::string encoded = cmdmod::vxi11::encode(reply);
        Reply again;
        if (encoded.size() != results.size() || !cmdmod::vxi11::decode(encoded, again, error) ||
            cmdmod::vxi11::encode(again) != encoded)
            __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    // Fed in pieces of a size the first byte chooses, as a socket gives them.
    const std::size_t piece = size ? std::size_t(data[0] % 64) + 1 : 1;
    cmdmod::rpc::RecordReader reader(4096);
    for (std::size_t at = 0; at < input.size(); at += piece) {
        reader.feed(input.substr(at, piece));
        std::string record, error;
        cmdmod::rpc::RecordReader::Result result;
        while ((result = reader.next(record, error)) == cmdmod::rpc::RecordReader::Result::Record) {
            if (record.size() > 4096)
                __builtin_trap();
            std::uint32_t xid = 0;
            bool hasXid = false;
            std::string_view results;
            if (cmdmod::rpc::decodeReply(record, xid, hasXid, results, error) == VI_SUCCESS) {
                decodeAs<cmdmod::vxi11::CreateLinkReply>(results);
                decodeAs<cmdmod::vxi11::WriteReply>(results);
                decodeAs<cmdmod::vxi11::ReadReply>(results);
                decodeAs<cmdmod::vxi11::ErrorReply>(results);
            }
            cmdmod::rpc::Call call;
            (void)cmdmod::rpc::decodeCall(record, call, error);
        }
        if (result == cmdmod::rpc::RecordReader::Result::Bad)
            break;
        if (reader.pending() > 4096 + 4 + piece)
            __builtin_trap();
    }
    // The same bytes as an adapter's answer: its end, if any, is within it.
    const std::size_t end = cmdmod::prologixAnswerEnd(input);
    if (end != std::string_view::npos && (end == 0 || end > input.size() || input[end - 1] != '\n'))
        __builtin_trap();
    return 0;
}
