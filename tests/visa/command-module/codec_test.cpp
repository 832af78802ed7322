// The wire's encodings without a peer: XDR, ONC RPC's record marking and
// replies, VXI-11's messages and error codes, a Prologix adapter's escaping
// and the end of a device's answer.
#include "visa/command-module/onc_rpc.h"
#include "visa/command-module/prologix.h"
#include "visa/command-module/vxi11.h"
#include "visa/command-module/xdr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace cmdmod;
using namespace std::string_literals;

namespace {

// Encodes one u32 through the XDR encoder, giving its four bytes most significant first: 0x0607AF
// becomes 00 06 07 AF.
std::string be32(std::uint32_t v)
{
    xdr::Encoder e;
    e.u32(v);
    return e.bytes();
}

TEST(Xdr, ValuesComeBackAsTheyWentAndOpaquesArePaddedToFourBytes)
{
    // Lengths 0 to 5 cover every amount of padding; the NUL byte, bytes with the high bit set and
    // 1021 bytes check that content and size pass unchanged.
    const std::vector<std::string> opaques = {""s, "a"s, "ab"s, "abc"s, "abcd"s, "abcde"s,
                                              std::string(1, '\0'), "\x00\xff\x7f\x80"s,
                                              std::string(1021, 'x')};
    for (const std::string &bytes : opaques) {
        xdr::Encoder e;
        e.u32(0xDEADBEEF);
        e.opaque(bytes);
        e.i32(-4);
        e.boolean(true);
        const std::string &out = e.bytes();
        ASSERT_EQ(out.size() % 4, 0u) << bytes.size();
        // A u32, the opaque's length word, its data rounded up to a multiple of four, an i32 and a
        // boolean: 5 bytes of data give 4 + 4 + 8 + 4 + 4 = 24, and 1021 give 1040.
        ASSERT_EQ(out.size(), 4 + 4 + (bytes.size() + 3) / 4 * 4 + 4 + 4);
        xdr::Decoder d(out);
        std::uint32_t u = 0;
        std::int32_t i = 0;
        bool b = false;
        std::string got;
        // 4096 is the opaque's size limit, above every length here; finish fails if any byte is
        // left unread.
        ASSERT_TRUE(d.u32(u) && d.opaque(got, 4096) && d.i32(i) && d.boolean(b) && d.finish())
            << d.error();
        EXPECT_EQ(u, 0xDEADBEEFu);
        EXPECT_EQ(got, bytes);
        EXPECT_EQ(i, -4);
        EXPECT_TRUE(b);
    }
    EXPECT_EQ(be32(0x0607AF), "\x00\x06\x07\xAF"s);
}

TEST(Xdr, MalformedInputIsRefusedWithWhereAndWhat)
{
    struct Case {
        const char *name;
        std::string input;
        std::size_t limit;
        const char *error;
    };
    // Each case fails the opaque read: a length word cut short, a length over the caller's limit,
    // or data and padding short of what the length asks. A length of 5 needs 8 bytes with padding
    // while only 5 remain.
    const Case cases[] = {
        {"empty", "", 16, "byte 0: truncated"},
        {"three bytes of a length", "\0\0\0"s, 16, "byte 0: truncated"},
        {"length over the limit", be32(17) + std::string(20, 'x'), 16, "over the limit of 16"},
        {"length near 2^32", be32(0xFFFFFFFF), 0xFFFFFFFFu, "truncated: 4294967295 bytes"},
        {"data short of the length", be32(5) + "abcde"s, 16, "(8 with padding), 5 left"},
        {"padding missing", be32(1) + "a"s, 16, "truncated"},
    };
    for (const Case &c : cases) {
        xdr::Decoder d(c.input);
        std::string out;
        EXPECT_FALSE(d.opaque(out, c.limit)) << c.name;
        EXPECT_NE(d.error().find(c.error), std::string::npos) << c.name << ": " << d.error();
        // Once failed, it reads nothing more and keeps the first reason.
        const std::string first = d.error();
        std::uint32_t u = 0;
        EXPECT_FALSE(d.u32(u)) << c.name;
        EXPECT_EQ(d.error(), first) << c.name;
    }
    // The decoder reads the caller's bytes in place: they outlive it.
    const std::string two = be32(2);
    xdr::Decoder notBool(two);
    bool b = false;
    // A boolean is a u32 that must be 0 or 1, so 2 is refused.
    EXPECT_FALSE(notBool.boolean(b));
    EXPECT_NE(notBool.error().find("a boolean is 0 or 1, not 2"), std::string::npos);
    const std::string oneTwo = be32(1) + be32(2);
    xdr::Decoder leftOver(oneTwo);
    std::uint32_t u = 0;
    EXPECT_TRUE(leftOver.u32(u));
    // finish fails while bytes remain: of 8 bytes one u32 is read, leaving 4 over.
    EXPECT_FALSE(leftOver.finish());
    EXPECT_NE(leftOver.error().find("4 bytes left over"), std::string::npos);
}

TEST(RecordMarking, RecordsSurviveAnyFragmentingAndAnyWayOfArriving)
{
    // An empty record, one byte, one that spans fragments, and one whose content looks like a
    // fragment header with bit 31 set, which must still be read as data.
    const std::vector<std::string> records = {""s, "x"s, std::string(1000, 'r'),
                                              "\x80\x00\x00\x01"s};
    // Each record is framed in fragments of this size: the 1000-byte one makes 1000 fragments of
    // 1, 334 of 3, 250 of 4, 2 of 999 and 1 of 4096.
    for (std::size_t fragment : {1u, 3u, 4u, 999u, 4096u}) {
        std::string stream;
        for (const std::string &r : records)
            stream += rpc::frame(r, fragment);
        // Fed a byte at a time, seven at a time, or whole, so headers and data are split across
        // feeds at every point.
        for (std::size_t piece : {std::size_t(1), std::size_t(7), stream.size()}) {
            rpc::RecordReader reader(4096);
            std::vector<std::string> got;
            std::string record, error;
            for (std::size_t at = 0; at < stream.size(); at += piece) {
                reader.feed(std::string_view(stream).substr(at, piece));
                rpc::RecordReader::Result result;
                // Every complete record is drained after each feed; a Bad result at any point
                // fails the case with its reason.
                while ((result = reader.next(record, error)) == rpc::RecordReader::Result::Record)
                    got.push_back(record);
                ASSERT_NE(result, rpc::RecordReader::Result::Bad) << error;
            }
            EXPECT_EQ(got, records) << "fragments of " << fragment << ", pieces of " << piece;
            // No bytes stay buffered once the last record is taken.
            EXPECT_EQ(reader.pending(), 0u);
        }
    }
    // The header marks the last fragment with bit 31.
    EXPECT_EQ(rpc::frame("abcde", 3), be32(3) + "abc" + be32(0x80000002) + "de");
}

TEST(RecordMarking, ARecordOverTheCapIsRefusedBeforeItArrives)
{
    struct Case {
        const char *name;
        std::string stream;
    };
    // 0xFFFFFFFF is a last fragment claiming 2^31 - 1 bytes; 101 is one byte over the cap of 100;
    // 150 bytes in fragments of 60 go over the cap once the second header brings the total to 120.
    const Case cases[] = {
        {"one fragment announcing 2 GB", be32(0xFFFFFFFF)},
        {"one fragment a byte over", be32(0x80000000 | 101)},
        {"fragments adding up over", rpc::frame(std::string(150, 'f'), 60)},
    };
    for (const Case &c : cases) {
        rpc::RecordReader reader(100);
        reader.feed(c.stream);
        std::string record, error;
        // Refused from the headers alone: the first two streams carry no data at all.
        EXPECT_EQ(reader.next(record, error), rpc::RecordReader::Result::Bad) << c.name;
        EXPECT_NE(error.find("more than 100 bytes"), std::string::npos) << c.name << ": " << error;
        // A refused reader stays refused.
        EXPECT_EQ(reader.next(record, error), rpc::RecordReader::Result::Bad) << c.name;
    }
}

TEST(RpcMessages, ACallDecodesAsItWasMadeAndRepliesCarryTheirResults)
{
    rpc::Call call;
    std::string error;
    // Arguments: xid 77, the VXI-11 core program, version 1, the device-read procedure and the
    // procedure's argument bytes.
    const std::string record = rpc::encodeCall(77, vxi11::coreProgram, 1, vxi11::DeviceRead, "ARGS");
    ASSERT_TRUE(rpc::decodeCall(record, call, error)) << error;
    EXPECT_EQ(call.xid, 77u);
    EXPECT_EQ(call.program, vxi11::coreProgram);
    EXPECT_EQ(call.version, 1u);
    EXPECT_EQ(call.procedure, std::uint32_t(vxi11::DeviceRead));
    EXPECT_EQ(call.args, "ARGS");

    std::uint32_t xid = 0;
    bool hasXid = false;
    // Points into reply, so reply must stay alive while results is read.
    std::string_view results; // within the reply
    const std::string reply = rpc::encodeReply(78, rpc::AcceptStat::Success, "RES");
    EXPECT_EQ(rpc::decodeReply(reply, xid, hasXid, results, error), VI_SUCCESS);
    EXPECT_EQ(xid, 78u);
    EXPECT_EQ(results, "RES");
}

TEST(RpcMessages, RefusedAndMalformedRepliesSayWhy)
{
    const std::string head = be32(5) + be32(1); // xid 5, a reply
    struct Case {
        const char *name;
        std::string record;
        bool hasXid;
        const char *error;
    };
    // hasXid is false only for the empty record, where not even the xid can be read. The
    // hand-built records continue after the reply status word: 1 then 0 refuses the RPC version
    // with the range 3 to 4; 1 then 1 refuses the credentials with reason 2; 0 with a verifier of
    // flavour 0 and length 401 exceeds the 400-byte limit; an empty verifier with nothing after it
    // is cut short.
    const Case cases[] = {
        {"empty", "", false, "malformed reply"},
        {"a call", rpc::encodeCall(5, 1, 1, 1, ""), true, "where a reply (1) was expected"},
        {"program unavailable", rpc::encodeReply(5, rpc::AcceptStat::ProgUnavail), true,
         "the program is not served there (1)"},
        {"procedure unavailable", rpc::encodeReply(5, rpc::AcceptStat::ProcUnavail), true,
         "the procedure is not served there (3)"},
        {"garbage arguments", rpc::encodeReply(5, rpc::AcceptStat::GarbageArgs), true,
         "could not decode the arguments"},
        {"RPC version refused", head + be32(1) + be32(0) + be32(3) + be32(4), true,
         "refused RPC version 2 (it takes 3 to 4)"},
        {"credentials refused", head + be32(1) + be32(1) + be32(2), true, "refused the credentials (2)"},
        {"reply status 2", head + be32(2), true, "a reply of status 2"},
        {"verifier over 400 bytes", head + be32(0) + be32(0) + be32(401) + std::string(404, 'v'),
         true, "over the limit of 400"},
        {"cut after the verifier", head + be32(0) + be32(0) + be32(0), true, "truncated"},
    };
    for (const Case &c : cases) {
        std::uint32_t xid = 0;
        bool hasXid = false;
        std::string_view results;
        std::string error;
        // Every refusal and every malformed reply is the one status VI_ERROR_IO; only the error
        // text tells them apart.
        EXPECT_EQ(rpc::decodeReply(c.record, xid, hasXid, results, error), VI_ERROR_IO) << c.name;
        EXPECT_EQ(hasXid, c.hasXid) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

TEST(Vxi11Messages, RepliesRoundTripAndShortOrLongOnesAreRefused)
{
    vxi11::ReadReply read;
    read.error = 0;
    read.reason = vxi11::ReasonEnd;
    read.data = "+1.5\n"s;
    vxi11::ReadReply back;
    std::string error;
    // Encoded, then decoded back: the reason word and the data must both survive.
    ASSERT_TRUE(vxi11::decode(vxi11::encode(read), back, error)) << error;
    EXPECT_EQ(back.reason, std::uint32_t(vxi11::ReasonEnd));
    EXPECT_EQ(back.data, read.data);

    // Four words, 16 bytes: cut to 12 the fourth word is missing, and with one word added 4 bytes
    // are left over.
    vxi11::CreateLinkReply link{0, 7, 0, 1024};
    vxi11::CreateLinkReply linkBack;
    const std::string bytes = vxi11::encode(link);
    ASSERT_TRUE(vxi11::decode(bytes, linkBack, error));
    EXPECT_EQ(linkBack.lid, 7);
    EXPECT_EQ(linkBack.maxRecvSize, 1024u);
    EXPECT_FALSE(vxi11::decode(bytes.substr(0, 12), linkBack, error));
    EXPECT_NE(error.find("create_link's answer: byte 12: truncated"), std::string::npos) << error;
    EXPECT_FALSE(vxi11::decode(bytes + be32(0), linkBack, error));
    EXPECT_NE(error.find("left over"), std::string::npos) << error;
    // A read reply whose data length is one over dataLimit is refused from the length word, before
    // any data is read.
    EXPECT_FALSE(vxi11::decode(be32(0) + be32(4) + be32(vxi11::dataLimit + 1), back, error));
    EXPECT_NE(error.find("over the limit"), std::string::npos) << error;
}

TEST(Vxi11Messages, TheGatewaysErrorsBecomeVisaStatuses)
{
    // Codes without a mapping of their own, among them -1 and 999, fall back to VI_ERROR_IO.
    const std::pair<std::int32_t, ViStatus> cases[] = {
        {0, VI_SUCCESS},
        {1, VI_ERROR_IO},
        {3, VI_ERROR_RSRC_NFOUND},
        {4, VI_ERROR_CONN_LOST},
        {5, VI_ERROR_INV_PARAMETER},
        {6, VI_ERROR_CONN_LOST},
        {8, VI_ERROR_NSUP_OPER},
        {9, VI_ERROR_ALLOC},
        {11, VI_ERROR_RSRC_LOCKED},
        {12, VI_ERROR_SESN_NLOCKED},
        {15, VI_ERROR_TMO},
        {17, VI_ERROR_IO},
        {21, VI_ERROR_RSRC_NFOUND},
        {23, VI_ERROR_ABORT},
        {29, VI_ERROR_IO},
        {-1, VI_ERROR_IO},
        {999, VI_ERROR_IO},
    };
    for (const auto &[code, status] : cases)
        EXPECT_EQ(vxi11::toStatus(code), status) << code;
    // Known codes get their text and others a generic one; both end with the code in parentheses.
    EXPECT_EQ(vxi11::errorText(11), "device locked by another link (11)");
    EXPECT_EQ(vxi11::errorText(42), "an unknown error (42)");
}

TEST(Prologix, EscapingMarksExactlyCrLfEscAndPlus)
{
    // ESC goes before each CR, LF, ESC and '+', so '++ver' cannot pass as an adapter command;
    // every other byte, NUL and 0xFF among them, goes as it is.
    const std::pair<std::string, std::string> cases[] = {
        {"*IDN?", "*IDN?"},
        {"A+B", "A\x1b+B"},
        {"++ver", "\x1b+\x1b+ver"},
        {"\r\n", "\x1b\r\x1b\n"},
        {"\x1b", "\x1b\x1b"},
        {std::string("\0\x7f\xff", 3), std::string("\0\x7f\xff", 3)},
    };
    for (const auto &[message, line] : cases)
        EXPECT_EQ(prologixEscape(message), line) << message;
}

TEST(Prologix, AnAnswerEndsAtItsLfButNotInsideABlock)
{
    const auto npos = std::string_view::npos;
    // The end is the index just past the answer's closing LF, or npos while the answer is
    // incomplete. A block is '#', one digit giving how many length digits follow, then the length:
    // in '#15a\nb\nc\n' the 5-byte block ends at index 7, so the LF at 8 gives 9. '#210abc' wants
    // 10 bytes and has 3; '#0' starts a block that ends at the next LF.
    const std::pair<std::string, std::size_t> cases[] = {
        {"", npos},
        {"+0,\"No error\"", npos},
        {"+0,\"No error\"\n", 14},
        {"#15a\nb\nc\n", 9},  // five bytes with LFs in them, then the end
        {"#15a\nb\n", npos},  // the block not all there
        {"#2", npos},
        {"#210abc", npos},
        {"+5;#13\n\n\n\n", 10},
        {"#0\n", 3},          // an indefinite block ends with its LF
        {"12#13x\n", 7},      // '#' inside a number is no block
        {"#1x\n", 4},         // no digits of length: no block
    };
    for (const auto &[received, end] : cases)
        EXPECT_EQ(prologixAnswerEnd(received), end) << received;
}

} // namespace
