// The browser build's HTTP on the host: the browser's fetch is played by the test, so the size
// cap, the error texts, the file replaced only when whole and the reports from pump() are held
// to what the desktop's HTTP does, and every transfer is closed exactly once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/FakeBrowser.h"
#include "platform/web/WebHttp.h"

namespace {

namespace fs = std::filesystem;
using fakebrowser::browser;
using platform::HttpOptions;
using platform::HttpResult;
using platform::WebHttp;

// Holds one WebHttp with the file it downloads to. A test asks with get(), answers the last
// transfer through the fake browser, calls pump() and reads results.
class WebHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakebrowser::reset();
        dir = fs::temp_directory_path() / ("quillop-webhttp-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        dest = (dir / "config.json").string();
        // A known earlier content, so a failed download can be shown to leave it. The unnamed
        // stream is closed at the end of the statement, so the text is on disk before the test
        // starts.
        std::ofstream(dest) << "old";
    }
    void TearDown() override {
        // Checked after each test of the fixture. The member http is destroyed later than this, so
        // a test about closing on destruction needs a WebHttp of its own.
        EXPECT_EQ(browser().misuse, 0) << "a transfer closed twice, or closed again inside its own close";
        fs::remove_all(dir);
    }
    // A GET into dest whose reports are collected.
    void get(const std::string& url = "https://example.test/config.json", HttpOptions o = {}) {
        http.get(url, dest, [this](const HttpResult& r) { results.push_back(r); }, o);
    }
    std::string destText() {
        std::ifstream in(dest);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Files of the folder other than dest: left-over parts of a download.
    int strays() {
        int n = 0;
        for (auto& e : fs::directory_iterator(dir)) n += e.path().string() != dest;
        return n;
    }
    // Also true when no transfer was made, so a test needs another check beside it.
    bool allClosed() {
        for (auto& t : browser().transfers)
            if (!t->closed) return false;
        return true;
    }

    fs::path dir;
    std::string dest;
    // Declared before results and so destroyed after it: its destructor must not report, which
    // GoingAwayClosesEveryTransferOnceAndReportsNothing holds it to.
    WebHttp http;
    std::vector<HttpResult> results;
};

TEST_F(WebHttpTest, AWholeBodyReplacesTheFileAndIsReportedFromPumpOnly) {
    int replaced = 0;
    // Static, so the lambda below can reach it without a capture. It points at a local of this
    // test, so the hook must not run once the test has returned.
    static int* counter = nullptr;
    counter = &replaced;
    http.onFileReplaced = [] { ++*counter; };
    get();
    ASSERT_EQ(browser().transfers.size(), 1u);
    EXPECT_EQ(fakebrowser::last().method, "GET");
    EXPECT_EQ(fakebrowser::last().timeoutMs, 30000u);
    EXPECT_EQ(http.pending(), 1);
    fakebrowser::succeed(fakebrowser::last(), 200, "{\"ios\":{}}");
    EXPECT_TRUE(results.empty()) << "never from the browser's callback";
    // The file is replaced as soon as the body is whole; the report alone waits for pump().
    EXPECT_EQ(destText(), "{\"ios\":{}}");
    EXPECT_EQ(replaced, 1);
    EXPECT_TRUE(allClosed());
    http.pump();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].status, 200);
    EXPECT_EQ(results[0].error, "");
    EXPECT_EQ(http.pending(), 0);
    EXPECT_EQ(strays(), 0);
    http.pump();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(WebHttpTest, FailuresLeaveTheFileAndSayWhy) {
    struct Case {
        const char* name;
        std::function<void(fakebrowser::Transfer&)> answer;
        long status;
        const char* error;
    };
    // The statuses tell the cases apart except at 0, where the error does: "connect failed" or
    // "timeout". 2 << 20 is 2 MiB, more than the cap that holds without options.
    const Case cases[] = {
        {"not found", [](auto& t) { fakebrowser::fail(t, 404); }, 404, "http 404"},
        {"a redirect answered as success", [](auto& t) { fakebrowser::succeed(t, 304, ""); }, 304, "http 304"},
        {"server error with a body", [](auto& t) { fakebrowser::succeed(t, 500, "oops"); }, 500, "http 500"},
        {"no answer", [](auto& t) { fakebrowser::fail(t, 0); }, 0, "connect failed"},
        {"out of time",
         [](auto& t) {
             // The clock moves by the whole default limit, from 1000 to 31000, before the failure.
             // The answer is otherwise that of the case before, so the time passed is what makes
             // it a timeout.
             browser().now += 30000;
             fakebrowser::fail(t, 0);
         },
         0, "timeout"},
        {"body over the cap at the end", [](auto& t) { fakebrowser::succeed(t, 200, std::string(2 << 20, 'x')); }, 200,
         "too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        get();
        c.answer(fakebrowser::last());
        http.pump();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(results[0].status, c.status);
        EXPECT_EQ(results[0].error, c.error);
        EXPECT_EQ(destText(), "old");
        EXPECT_EQ(strays(), 0);
    }
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(http.pending(), 0);
}

TEST_F(WebHttpTest, ABodyGrowingPastTheCapIsReportedOnceAndClosedFromPump) {
    HttpOptions o;
    o.maxBytes = 1000;
    // After the cap is passed the transfer can go two ways: pump() closes it while it runs, and
    // the close reports an abort to onerror, or it ends by itself first and a success comes in for
    // a body already refused. Both must give one report.
    for (bool endsBeforePump : {false, true}) {
        SCOPED_TRACE(endsBeforePump ? "the transfer ends before the next pump" : "closed by the next pump");
        results.clear();
        get("https://example.test/config.json", o);
        auto& t = fakebrowser::last();
        // With a total of 0 the received bytes decide. 400 and 1000 are within the cap of 1000,
        // 1001 is the first number over it.
        fakebrowser::progress(t, 400, 0);   // no length announced yet
        fakebrowser::progress(t, 1000, 0);
        EXPECT_FALSE(t.closed);
        fakebrowser::progress(t, 1001, 0);
        EXPECT_FALSE(t.closed) << "not closed inside the browser's own callback";
        fakebrowser::progress(t, 1500, 0);   // more arrives before the pump
        if (endsBeforePump) fakebrowser::succeed(t, 200, std::string(1600, 'x'));
        EXPECT_TRUE(results.empty());
        http.pump();
        EXPECT_TRUE(t.closed);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(results[0].error, "too large");
        http.pump();
        EXPECT_EQ(results.size(), 1u) << "the abort of the close is nobody's report";
        EXPECT_EQ(destText(), "old");
        EXPECT_EQ(http.pending(), 0);
    }
    // An announced length over the cap is enough.
    results.clear();
    get("https://example.test/config.json", o);
    fakebrowser::progress(fakebrowser::last(), 10, 5000);
    http.pump();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error, "too large");
    EXPECT_TRUE(allClosed());
}

// The configuration's cap, 64 KiB: a body of exactly that much is taken, one byte more is not,
// whether the size shows while it arrives, in an announced length or only at the end.
TEST_F(WebHttpTest, ABodyOfExactlyTheCapIsTakenAndOneByteMoreIsNot) {
    constexpr std::size_t cap = 64 * 1024;
    HttpOptions o;
    o.maxBytes = cap;
    struct Case {
        const char* name;
        std::size_t size;
        bool announced;   // the length is known from the start
        bool ok;
    };
    // The cap is 65536 bytes, so the larger size is 65537. The unannounced cases send a total of 0
    // and can be judged by what arrives.
    const Case cases[] = {
        {"exactly the cap", cap, false, true},
        {"exactly the cap, announced", cap, true, true},
        {"one byte more", cap + 1, false, false},
        {"one byte more, announced", cap + 1, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        // A case that was taken leaves its own bytes in dest, so the old text is put back.
        std::ofstream(dest) << "old";
        get("https://example.test/config.json", o);
        auto& t = fakebrowser::last();
        fakebrowser::progress(t, c.size / 2, c.announced ? c.size : 0);
        fakebrowser::progress(t, c.size, c.announced ? c.size : 0);
        // The transfer is still open here even when the cap was passed, since its close waits for
        // pump(); a closed one would count as misuse.
        fakebrowser::succeed(t, 200, std::string(c.size, 'x'));
        http.pump();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].ok, c.ok) << results[0].error;
        EXPECT_EQ(results[0].error, c.ok ? "" : "too large");
        EXPECT_EQ(destText(), c.ok ? std::string(c.size, 'x') : std::string("old"));
        EXPECT_EQ(strays(), 0);
        http.pump();
    }
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(http.pending(), 0);
}

TEST_F(WebHttpTest, ARefusedAddressAndAnUnknownSchemeAreReportedFromPump) {
    // Holds for one fetch; the fake then clears it. The failure arrives while get() is still
    // running, and even so the report waits for pump().
    browser().refuseNext = true;
    get();
    EXPECT_TRUE(results.empty());
    get("ftp://example.test/config.json");
    EXPECT_EQ(browser().transfers.size(), 1u) << "no transfer for a scheme the game does not speak";
    EXPECT_EQ(http.pending(), 2);
    http.pump();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].error, "connect failed");
    EXPECT_EQ(results[1].error, "unsupported scheme");
    EXPECT_TRUE(allClosed());
}

TEST_F(WebHttpTest, APostSendsNoFile) {
    http.post("https://example.test/track_install.php?id=1", [this](const HttpResult& r) { results.push_back(r); });
    EXPECT_EQ(fakebrowser::last().method, "POST");
    fakebrowser::succeed(fakebrowser::last(), 200, "thanks");
    http.pump();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(destText(), "old");
}

// One transfer is running normally and the other is past its cap with its close outstanding.
// Destroying the object has to close both, once each, and the aborts those closes send to onerror
// must not become reports.
TEST_F(WebHttpTest, GoingAwayClosesEveryTransferOnceAndReportsNothing) {
    auto gone = std::make_unique<WebHttp>();
    int reports = 0;
    HttpOptions small;
    small.maxBytes = 10;
    gone->get("https://example.test/a", dest, [&](const HttpResult&) { ++reports; });
    gone->get("https://example.test/b", dest, [&](const HttpResult&) { ++reports; }, small);
    fakebrowser::progress(fakebrowser::last(), 50, 0);   // over the cap, its close still to come
    gone.reset();
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(allClosed());
    EXPECT_EQ(destText(), "old");
}

}  // namespace

namespace {

TEST_F(WebHttpTest, ASendHandsTheMethodHeadersAndBodyToFetchAndBringsTheAnswerBack) {
    platform::HttpRequest req;
    req.method = "POST";
    req.url = "https://boards.test/v1/runs";
    req.headers = {{"Authorization", "Bearer t"}, {"Content-Type", "application/octet-stream"}};
    req.body = "replay bytes";
    std::vector<platform::HttpAnswer> got;
    http.send(req, [&](const platform::HttpAnswer& a) { got.push_back(a); });
    auto& t = fakebrowser::last();
    EXPECT_EQ(t.method, "POST");
    EXPECT_EQ(t.requestBody, "replay bytes");
    // The pairs come out flat, name and then value, in the order of the request.
    EXPECT_EQ(t.headers, (std::vector<std::string>{"Authorization", "Bearer t", "Content-Type", "application/octet-stream"}));
    // Set before the answer, as the code may read the headers from inside the callback.
    t.responseHeaders = "content-type: application/json\r\nretry-after: 30\r\n";
    fakebrowser::fail(t, 503);
    EXPECT_TRUE(got.empty()) << "reported from pump() only";
    http.pump();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].result.status, 503);
    // A failed answer still brings its headers: retry-after: 30 gives 30, and the second answer
    // below, which has none, gives -1.
    EXPECT_EQ(got[0].retryAfterSeconds, 30);

    req.method = "GET";
    req.url = "https://boards.test/v1/boards/normal/all?top=10";
    http.send(req, [&](const platform::HttpAnswer& a) { got.push_back(a); });
    fakebrowser::succeed(fakebrowser::last(), 200, R"({"entries":[]})");
    http.pump();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[1].result.ok);
    EXPECT_EQ(got[1].body, R"({"entries":[]})");
    EXPECT_EQ(got[1].retryAfterSeconds, -1);
    EXPECT_EQ(destText(), "old") << "a send writes no file";
    EXPECT_TRUE(allClosed());
}

}  // namespace
