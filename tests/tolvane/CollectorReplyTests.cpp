// The crash id taken from each shape of reply the collectors teams use send, and from
// replies that are huge, binary or cut off.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "CollectorReply.h"

namespace {

std::string IdOf(const std::string& reply)
{
    char szId[kCrashIdLength + 1];
    memset(szId, 'Z', sizeof(szId));
    TakeCrashId(reply.data(), static_cast<int>(reply.size()), szId);
    return szId;
}

TEST(CollectorReply, EachCollectorsShapeGivesItsId)
{
    struct ReplyCase {
        const char* pszName;
        std::string reply;
        std::string id;
    } cases[] = {
        {"a Breakpad-style line", "CrashID=bp-6fa6c5b0-1e0a-4b42-9ec4-3f4b8b061225\n",
         "CrashID=bp-6fa6c5b0-1e0a-4b42-9ec4-3f4b8b061225"},
        {"Sentry's UUID", "9b2a3c7e4f1d4d2a8f0e6b5c4a3d2e1f", "9b2a3c7e4f1d4d2a8f0e6b5c4a3d2e1f"},
        {"a line with a carriage return, then more", "crash-7\r\nsecond\r\n", "crash-7"},
        {"Backtrace", "{\"response\":\"ok\",\"_rxid\":\"0c000000-3cd5-5c22-0000-000000000000\"}",
         "0c000000-3cd5-5c22-0000-000000000000"},
        {"BugSplat's number", "{\"status\":\"success\",\"current_server_time\":1766640000,"
                              "\"message\":\"Crash successfully uploaded\",\"crash_id\":40321,"
                              "\"url\":\"https://app.bugsplat.com/v2/crash?id=40321\"}",
         "40321"},
        {"a plain id", "{ \"id\" : \"ev-12\" }", "ev-12"},
        {"_rxid before crash_id before id, wherever they stand",
         "{\"id\":\"c\",\"crash_id\":\"b\",\"_rxid\":\"a\"}", "a"},
        {"crash_id before id", "{\"id\":3,\"crash_id\":2}", "2"},
        {"ids inside nested values are not the reply's",
         "{\"meta\":{\"_rxid\":\"inner\",\"list\":[{\"id\":1},\"}\"]},\"id\":\"outer\"}", "outer"},
        {"escapes undone, control characters shown as ?", "{\"_rxid\":\"a\\\"b\\\\c\\u0041\\td\"}", "a\"b\\c??d"},
        {"blanks before the object", "\r\n  {\"id\":\"x1\"}", "x1"},
        {"an object without an id", "{\"status\":\"success\"}", ""},
        {"an id that is neither string nor number", "{\"id\":null,\"crash_id\":true}", ""},
        {"an empty reply", "", ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.id, IdOf(c.reply));
    }
}

TEST(CollectorReply, HugeBinaryAndCutOffRepliesGiveABoundedIdOrNone)
{
    std::string binary;
    for (int i = 0; i < 300; ++i)
        binary += static_cast<char>(i * 37);
    const std::string huge = std::string(50 * 1000 * 1000, 'h');
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "[";
    struct ReplyCase {
        const char* pszName;
        std::string reply;
        std::string id;
    } cases[] = {
        {"a huge line", huge, std::string(kCrashIdLength, 'h')},
        {"NUL and control bytes", std::string("ab\0c\x01\x7f" "d\n", 8), "ab?c??d"},
        {"an object cut off in the id's value", "{\"_rxid\":\"0c00", ""},
        {"an object cut off in a number", "{\"crash_id\":4032", ""},
        {"an object cut off after the id", "{\"_rxid\":\"r1\",\"other\":\"x", "r1"},
        {"an object cut off before a preferred id", "{\"id\":\"i1\",\"_rxid\":\"r", "i1"},
        {"an id member far behind the part that is read", "{\"pad\":\"" + std::string(kReplyReadSize, 'p') +
                                                              "\",\"id\":\"late\"}", ""},
        {"an id longer than is shown", "{\"id\":\"" + std::string(500, 'i') + "\"}",
         std::string(kCrashIdLength, 'i')},
        {"nesting deeper than is followed", "{\"a\":" + deep + ",\"id\":\"x\"}", ""},
        {"a member name that is not a string", "{id:\"x\"}", ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.pszName);
        EXPECT_EQ(c.id, IdOf(c.reply));
    }
    // Binary: the bytes before its first line feed, cut, every control byte shown as '?'.
    std::string id = IdOf(binary);
    EXPECT_EQ(std::min<size_t>(binary.find('\n'), kCrashIdLength), id.size());
    for (size_t i = 0; i < id.size(); ++i) {
        unsigned char ch = static_cast<unsigned char>(binary[i]);
        EXPECT_EQ(ch < 0x20 || ch == 0x7F ? '?' : binary[i], id[i]) << i;
    }
}

}  // namespace
