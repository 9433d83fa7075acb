// CurlHttp against a scripted HTTP server on 127.0.0.1.
#include "platform/desktop/CurlHttp.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/Fakes.h"

namespace {

namespace fs = std::filesystem;
using platform::CurlHttp;
using platform::HttpOptions;
using platform::HttpResult;
using testsupport::HttpReply;

// One canned reply for every connection. With holdOpen it keeps the connection silent
// after the reply until the client gives up, which is how a stalled body looks from the
// client side.
class ScriptedServer {
public:
    // The handler ignores what was asked and gives the same bytes each time. Stall and Send differ
    // only in what happens after those bytes, so the same reply can play a server that hangs or
    // one that hangs up.
    explicit ScriptedServer(std::string reply, bool holdOpen = false)
        : server_([reply = std::move(reply), holdOpen](const std::string&, const std::string&) {
              return HttpReply{reply, holdOpen ? HttpReply::Mode::Stall : HttpReply::Mode::Send};
          }) {}

    std::string url(const std::string& path = "/") const { return server_.url(path); }
    // The raw first request (headers and body) once it has been read; empty before.
    std::string request() const {
        auto all = server_.rawRequests();
        return all.empty() ? std::string() : all.front();
    }

private:
    testsupport::LocalHttpServer server_;
};

// The length is counted from the body, so the two always agree: "thanks" is announced as 6 bytes.
// Replies that must lie about their length, or leave it out, are written by hand in the cases.
std::string response(const std::string& statusLine, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// Pumps like a frame loop (about 1 ms apart) until the predicate holds or the bound
// runs out; returns how many pumps it took.
int pumpUntil(CurlHttp& http, const std::function<bool()>& done, int maxPumps = 5000) {
    int pumps = 0;
    // The condition is checked before the first pump, so one that already holds costs none. At 1
    // ms or more a pump, the default bound waits at least 5 s, as long as the usual total timeout
    // in these tests.
    while (!done() && pumps < maxPumps) {
        http.pump();
        ++pumps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pumps;
}

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the X's, so this has to be a writable array and not a
        // pointer to a literal.
        char templ[] = "/tmp/quillop_http_XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
        dest_ = dir_ / "data.json";
        // The file starts with known content, so a failed download can be seen to leave it as it
        // was.
        std::ofstream(dest_, std::ios::binary) << "previous";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Names of everything in the folder, to catch leftover temporary files.
    std::vector<std::string> folder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        // A directory iterator gives the entries in no set order, so they are sorted before being
        // compared.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    fs::path dest_;
};

// One row of the download table: what the server sends, the limits, and what must then be reported
// and stand in the file. For a failure fileAfter is "previous", the content from SetUp.
struct GetCase {
    const char* name;
    std::string reply;
    bool holdOpen;
    HttpOptions opts;
    bool ok;
    long status;
    std::string error;  // empty: any non-empty reason will do (failures only)
    std::string fileAfter;
    int minPumps;       // a report that needs time must arrive across many pumps
};

// Failure messages name the row instead of dumping its bytes.
void PrintTo(const GetCase& c, std::ostream* os) { *os << c.name; }

HttpOptions limits(long totalMs, std::int64_t maxBytes) {
    HttpOptions o;
    o.connectTimeoutMs = 2000;
    o.totalTimeoutMs = totalMs;
    o.maxBytes = maxBytes;
    return o;
}

// Twice the cap of 1024 bytes that the cases use, while kAtCap is exactly as long as the cap.
// Together they show that the limit itself is still allowed.
const std::string kBig(2048, 'x');
const std::string kAtCap(1024, 'y');

class HttpGetTest : public HttpTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(HttpGetTest, ReportsAndReplacesFileOnlyOnSuccess) {
    const GetCase& c = GetParam();
    ScriptedServer server(c.reply, c.holdOpen);
    CurlHttp http;
    std::optional<HttpResult> result;
    http.get(server.url("/levels.json"), dest_.string(), [&](const HttpResult& r) { result = r; }, c.opts);
    EXPECT_EQ(http.pending(), 1);

    const int pumps = pumpUntil(http, [&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value()) << "no report after " << pumps << " pumps";
    // Only the stalled case asks for more than one pump. Its timeout is 300 ms, so if pump()
    // waited for the network, the report would come after very few pumps. At least 20 shows that
    // the frame loop keeps running meanwhile.
    EXPECT_GE(pumps, c.minPumps);
    EXPECT_EQ(http.pending(), 0);
    EXPECT_EQ(result->ok, c.ok) << result->error;
    EXPECT_EQ(result->status, c.status);
    if (c.ok) {
        EXPECT_EQ(result->error, "");
    } else if (c.error.empty()) {
        EXPECT_NE(result->error, "");
    } else {
        EXPECT_EQ(result->error, c.error);
    }
    EXPECT_EQ(testsupport::readFile(dest_.string()), c.fileAfter);
    // Whether it succeeded or failed, the download may leave no temporary file beside the target.
    EXPECT_EQ(folder(), std::vector<std::string>{"data.json"});
    // With 0 as its start, rfind can only match at the very beginning, so this checks for a
    // prefix.
    EXPECT_EQ(server.request().rfind("GET /levels.json HTTP/1.1\r\n", 0), 0u) << server.request();
}

// Announces 100 bytes and sends 10. If the server then holds the connection open, the request must
// end in a timeout; if it closes, in a failure at once. In both cases the 10 bytes must not reach
// the target file.
const std::string kPartialBody = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789";

// The status is what the server answered even when the download fails, so a reply over the cap
// gives 200 with "too large", and the refused redirect gives 302. A 204 is a success, and its
// empty body replaces the old content. The row names become part of the test names, so they must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpGetTest,
    ::testing::Values(
        GetCase{"Body", response("200 OK", "{\"levels\":[1,2]}"), false, limits(5000, 1024), true, 200, "",
                "{\"levels\":[1,2]}", 1},
        // HTTP hands over bytes; judging them is the caller's job.
        GetCase{"NotJson", response("200 OK", "<html>oops{"), false, limits(5000, 1024), true, 200, "",
                "<html>oops{", 1},
        GetCase{"EmptyBody", response("204 No Content", ""), false, limits(5000, 1024), true, 204, "", "", 1},
        GetCase{"ExactlyAtCap", response("200 OK", kAtCap), false, limits(5000, 1024), true, 200, "", kAtCap, 1},
        GetCase{"NotFound", response("404 Not Found", "missing"), false, limits(5000, 1024), false, 404,
                "http 404", "previous", 1},
        GetCase{"StallsPastTimeout", kPartialBody, true, limits(300, 1024), false, 200, "timeout", "previous",
                20},
        GetCase{"OverCap", response("200 OK", kBig), false, limits(5000, 1024), false, 200, "too large",
                "previous", 1},
        // No length up front: only counting the bytes as they arrive can catch it.
        GetCase{"OverCapWithoutLength", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + kBig, false,
                limits(5000, 1024), false, 200, "too large", "previous", 1},
        GetCase{"DroppedMidBody", kPartialBody, false, limits(5000, 1024), false, 200, "", "previous", 1},
        GetCase{"RedirectToFileScheme",
                "HTTP/1.1 302 Found\r\nLocation: file:///etc/passwd\r\nContent-Length: 0\r\n\r\n", false,
                limits(5000, 1024), false, 302, "unsupported scheme", "previous", 1}),
    [](const ::testing::TestParamInfo<GetCase>& info) { return std::string(info.param.name); });

struct PostCase {
    const char* name;
    std::string reply;
    bool ok;
    std::string error;
};

void PrintTo(const PostCase& c, std::ostream* os) { *os << c.name; }

class HttpPostTest : public HttpTest, public ::testing::WithParamInterface<PostCase> {};

TEST_P(HttpPostTest, SendsEmptyPostAndCapsReply) {
    const PostCase& c = GetParam();
    ScriptedServer server(c.reply);
    CurlHttp http;
    std::optional<HttpResult> result;
    http.post(server.url("/score"), [&](const HttpResult& r) { result = r; }, limits(5000, 1024));
    pumpUntil(http, [&] { return result.has_value(); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ok, c.ok);
    // Holds for both rows: the reply over the cap came with a 200 too, and only ok and error tell
    // that it was refused.
    EXPECT_EQ(result->status, 200);
    EXPECT_EQ(result->error, c.error);

    const std::string req = server.request();
    EXPECT_EQ(req.rfind("POST /score HTTP/1.1\r\n", 0), 0u) << req;
    EXPECT_NE(req.find("\r\nContent-Length: 0\r\n"), std::string::npos) << req;
    const auto headEnd = req.find("\r\n\r\n");
    ASSERT_NE(headEnd, std::string::npos);
    // No body and no extra headers: only what HTTP/1.1 needs for an empty POST.
    std::vector<std::string> names;
    std::istringstream head(req.substr(0, headEnd));
    std::string line;
    // Skips the request line, so that only headers are left. Each later line still ends in a
    // carriage return, but the name is cut at the colon and doesn't carry it.
    std::getline(head, line);
    while (std::getline(head, line)) names.push_back(line.substr(0, line.find(':')));
    std::sort(names.begin(), names.end());
    // libcurl adds headers such as Accept and a form Content-Type to a POST by itself, so the
    // exact list fails if one of them slips through.
    EXPECT_EQ(names, (std::vector<std::string>{"Content-Length", "Host"})) << req;
    // headEnd is where the blank line's four characters begin, so a request without a body ends
    // right after them.
    EXPECT_EQ(req.size(), headEnd + 4) << "request carried a body";
    EXPECT_EQ(folder(), std::vector<std::string>{"data.json"});
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpPostTest,
                         ::testing::Values(PostCase{"Ok", response("200 OK", "thanks"), true, ""},
                                           // The discarded reply still counts against the cap.
                                           PostCase{"ReplyOverCap", response("200 OK", kBig), false, "too large"}),
                         [](const ::testing::TestParamInfo<PostCase>& info) { return std::string(info.param.name); });

// A port that was just free: nothing listens there.
int closedPort() {
    // The address is zeroed, so the port asked for is 0 and the system picks a free one.
    // getsockname then reads which one it was, and closing the socket gives it back. As listen()
    // is never called, a connection to it is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

TEST_F(HttpTest, RefusesOtherSchemesAndReportsConnectFailure) {
    const struct {
        std::string url;
        std::string error;
    } cases[] = {
        {"file:///etc/passwd", "unsupported scheme"},
        {"ftp://127.0.0.1:1/x", "unsupported scheme"},
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/", "connect failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        CurlHttp http;
        std::vector<HttpResult> results;
        http.get(c.url, dest_.string(), [&](const HttpResult& r) { results.push_back(r); }, limits(5000, 1024));
        http.post(c.url, [&](const HttpResult& r) { results.push_back(r); }, limits(5000, 1024));
        // Even a scheme that can be refused without any network is reported later, from pump(), so
        // a callback never runs inside get() or post().
        EXPECT_TRUE(results.empty()) << "reports come only from pump()";
        pumpUntil(http, [&] { return results.size() == 2; });
        ASSERT_EQ(results.size(), 2u);
        for (const HttpResult& r : results) {
            EXPECT_FALSE(r.ok);
            // No HTTP answer was ever received, neither for a refused scheme nor for a failed
            // connection, and 0 stands for that.
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.error, c.error);
        }
        EXPECT_EQ(testsupport::readFile(dest_.string()), "previous");
        EXPECT_EQ(folder(), std::vector<std::string>{"data.json"});
    }
}

TEST_F(HttpTest, CallbackMayStartTheNextRequest) {
    ScriptedServer first(response("200 OK", "manifest"));
    ScriptedServer second(response("200 OK", ""));
    CurlHttp http;
    std::optional<HttpResult> got, posted;
    // Starts at a value that pending() wouldn't give, so a callback that never ran can't pass for
    // a count.
    int pendingInside = -1;
    // This callback runs inside pump() and starts a request on the same object, so pump() has to
    // cope with its requests changing while it reports. Waiting for the POST alone is enough
    // below, since it only starts once the GET has been reported.
    http.get(first.url(), dest_.string(), [&](const HttpResult& r) {
        got = r;
        http.post(second.url(), [&](const HttpResult& p) { posted = p; }, limits(5000, 1024));
        pendingInside = http.pending();  // the finished GET no longer counts, the new POST does
    }, limits(5000, 1024));

    pumpUntil(http, [&] { return posted.has_value(); });
    ASSERT_TRUE(got && posted);
    EXPECT_TRUE(got->ok) << got->error;
    EXPECT_TRUE(posted->ok) << posted->error;
    EXPECT_EQ(pendingInside, 1);
    EXPECT_EQ(http.pending(), 0);
    EXPECT_EQ(testsupport::readFile(dest_.string()), "manifest");
}

TEST_F(HttpTest, DestructionCancelsSilentlyAndCleansUp) {
    ScriptedServer server(kPartialBody, /*holdOpen=*/true);
    bool called = false;
    {
        CurlHttp http;
        http.get(server.url(), dest_.string(), [&](const HttpResult&) { called = true; }, limits(5000, 1024));
        // Run until the server has the request, then a little longer so the partial
        // body has been received into the temporary file.
        pumpUntil(http, [&] { return !server.request().empty(); });
        int more = 0;
        // The counter goes up each time the condition is checked, and the 51st check ends the
        // loop, which makes 50 more pumps, or at least 50 ms.
        pumpUntil(http, [&] { return ++more > 50; });
        EXPECT_EQ(http.pending(), 1);
        EXPECT_EQ(folder().size(), 2u) << "expected the temporary file to exist mid-download";
    }
    // Checked after the block, when the client has been destroyed in mid-download: the callback
    // must not have run, and the temporary file counted above must be gone.
    EXPECT_FALSE(called);
    EXPECT_EQ(testsupport::readFile(dest_.string()), "previous");
    EXPECT_EQ(folder(), std::vector<std::string>{"data.json"});
}

}  // namespace

namespace {

// A request with a method, headers and a body, answered whole in memory: what the online
// boards speak. Its answer's body and Retry-After come back for a refusal too.
TEST(HttpSend, MethodHeadersAndBodyGoOutAndTheWholeAnswerComesBack) {
    ScriptedServer server("HTTP/1.1 429 Too Many Requests\r\nContent-Type: application/json\r\nRetry-After: 7\r\n"
                          "Content-Length: 24\r\nConnection: close\r\n\r\n{\"error\":\"rate-limited\"}");
    // Unlike get(), send() hands the answer's body to the callback. A 429 still makes ok false,
    // but the body and the 7 seconds to wait must come through, so the caller can read the reason
    // and knows when to try again.
    CurlHttp http;
    platform::HttpRequest req;
    req.method = "PATCH";
    req.url = server.url("/v1/players/me");
    req.headers = {{"Authorization", "Bearer abc"}, {"Content-Type", "application/json"}};
    req.body = R"({"name":"Bob"})";
    std::optional<platform::HttpAnswer> got;
    http.send(req, [&](const platform::HttpAnswer& a) { got = a; });
    pumpUntil(http, [&] { return got.has_value(); });
    ASSERT_TRUE(got) << "no answer within the pumps";
    EXPECT_FALSE(got->result.ok);
    EXPECT_EQ(got->result.status, 429);
    EXPECT_EQ(got->body, "{\"error\":\"rate-limited\"}");
    EXPECT_EQ(got->retryAfterSeconds, 7);
    const std::string raw = server.request();
    EXPECT_EQ(raw.rfind("PATCH /v1/players/me HTTP/1.1\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("\r\nAuthorization: Bearer abc\r\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("\r\n\r\n{\"name\":\"Bob\"}"), std::string::npos) << raw;
    // libcurl can announce a body with Expect: 100-continue and hold it back until the server
    // agrees. The header must not appear here.
    EXPECT_EQ(raw.find("Expect:"), std::string::npos) << raw;
}

TEST(HttpSend, ABodyOverTheCapIsRefusedAndNoAnswerMeansStatusZero) {
    ScriptedServer big(response("200 OK", std::string(5000, 'x')));
    CurlHttp http;
    platform::HttpRequest req;
    req.url = big.url("/v1/boards/normal/all?top=10");
    HttpOptions small;
    // The body is 5000 bytes, five times this cap. The limit therefore applies to answers kept in
    // memory as it does to downloads into a file.
    small.maxBytes = 1000;
    std::optional<platform::HttpAnswer> got;
    http.send(req, [&](const platform::HttpAnswer& a) { got = a; }, small);
    pumpUntil(http, [&] { return got.has_value(); });
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->result.ok);
    EXPECT_EQ(got->result.error, "too large");

    // A port nobody listens on any more.
    std::string closed;
    {
        ScriptedServer gone(response("200 OK", "{}"));
        closed = gone.url("/v1/runs");
    }
    // Without this the old answer would still be there, pumpUntil would stop before its first
    // pump, and the checks below would look at the first request's result.
    got.reset();
    req.method = "POST";
    req.url = closed;
    req.body = "replay";
    http.send(req, [&](const platform::HttpAnswer& a) { got = a; });
    pumpUntil(http, [&] { return got.has_value(); });
    ASSERT_TRUE(got);
    // A status of 0 together with a reason is how a caller tells that no server answered, as
    // against a refusal, which carries a real HTTP status.
    EXPECT_EQ(got->result.status, 0);
    EXPECT_FALSE(got->result.error.empty());
}

}  // namespace
