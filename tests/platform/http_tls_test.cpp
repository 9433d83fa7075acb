// CurlHttp over HTTPS through the game network's nginx front, under a test authority made here.
#include "platform/desktop/CurlHttp.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using platform::CurlHttp;
using platform::HttpResult;
using testsupport::HttpReply;
using testsupport::LocalHttpServer;

const std::string kScripts = std::string(QUILLOP_SOURCE_DIR) + "/server/scale/";

// A missing or unreadable file reads as an empty string, so a comparison of contents fails there
// instead of throwing.
std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Discards only standard output, so what a script writes to standard error still shows in the test
// log. Callers that check the result test for 0: the command ran and succeeded.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null").c_str()); }

class HttpTlsTest : public ::testing::Test {
protected:
    // Runs once for each suite built on this fixture, so the parameterised suite below gets a
    // folder, upstream and front of its own after the first suite's are torn down.
    static void SetUpTestSuite() {
        // A writable array, because mkdtemp puts the chosen name over the X's in place.
        char templ[] = "/tmp/quillop_tls_XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = new fs::path(templ);
        // As root the front runs as an unprivileged user of its own, which must reach its folder.
        fs::permissions(*dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        upstream_ = new LocalHttpServer([](const std::string&, const std::string&) {
            return HttpReply{LocalHttpServer::response("200 OK", "board")};
        });
        const std::string d = dir_->string();
        // The front presents the certificate made under ca; other supplies an authority that did
        // not sign it.
        ASSERT_EQ(run(kScripts + "testca.sh " + d + "/ca"), 0);
        ASSERT_EQ(run(kScripts + "testca.sh " + d + "/other"), 0);
        ASSERT_EQ(run(kScripts + "nginx.sh start " + d + "/nginx 0 " + d + "/ca/server.pem " + d +
                      "/ca/server.key " + std::to_string(upstream_->port())),
                  0);
        // stoi throws on empty text, so the start script must have written this file before it
        // returns 0.
        port_ = std::stoi(fileText(*dir_ / "nginx" / "port"));
    }
    // The front stops first: its stop command is given the folder, and it forwards to the upstream
    // until then.
    static void TearDownTestSuite() {
        run(kScripts + "nginx.sh stop " + dir_->string() + "/nginx");
        delete upstream_;
        fs::remove_all(*dir_);
        delete dir_;
    }

    // One GET to the front, pumped until its report arrives or ten seconds pass.
    static HttpResult fetch(CurlHttp& http, const fs::path& dest) {
        std::optional<HttpResult> result;
        http.get("https://127.0.0.1:" + std::to_string(port_) + "/v1/boards/normal/all?top=10",
                 dest.string(), [&](const HttpResult& r) { result = r; });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!result && std::chrono::steady_clock::now() < end) {
            http.pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // ADD_FAILURE marks the test failed but goes on, which lets a function with a return value
        // hand back a default result.
        if (!result) ADD_FAILURE() << "awaited the GET's report, saw none in 10 s";
        return result.value_or(HttpResult{});
    }

    static fs::path* dir_;
    static LocalHttpServer* upstream_;
    static int port_;
};

fs::path* HttpTlsTest::dir_ = nullptr;
LocalHttpServer* HttpTlsTest::upstream_ = nullptr;
int HttpTlsTest::port_ = 0;

TEST_F(HttpTlsTest, TrustsTheTestAuthorityItIsGiven) {
    CurlHttp http((*dir_ / "ca" / "ca.pem").string());
    const fs::path dest = *dir_ / "board.json";
    const HttpResult r = fetch(http, dest);
    EXPECT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(fileText(dest), "board");
    // The front passes the player's address on.
    bool sawAddress = false;
    for (const std::string& raw : upstream_->rawRequests())
        sawAddress = sawAddress || raw.find("X-Real-IP: 127.0.0.1\r\n") != std::string::npos;
    EXPECT_TRUE(sawAddress);
}

struct RefusedCase {
    const char* name;
    const char* caDir;  // nullptr: the system's authorities
};

class HttpTlsRefusedTest : public HttpTlsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HttpTlsRefusedTest, RefusesACertificateNoTrustedAuthoritySigned) {
    const RefusedCase& c = GetParam();
    // The null check comes first because a path cannot be joined with a null pointer.
    CurlHttp http(c.caDir ? (*dir_ / c.caDir / "ca.pem").string() : std::string());
    const fs::path dest = *dir_ / (std::string(c.name) + ".json");
    // The temporary stream closes at the end of this statement, so the old contents are written
    // before the GET; a refused transfer must leave them alone.
    std::ofstream(dest, std::ios::binary) << "previous";
    const HttpResult r = fetch(http, dest);
    EXPECT_FALSE(r.ok);
    // There is no HTTP status, as the TLS handshake fails before a response can arrive.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
    EXPECT_EQ(fileText(dest), "previous");
}

INSTANTIATE_TEST_SUITE_P(Tls, HttpTlsRefusedTest,
                         ::testing::Values(RefusedCase{"system", nullptr}, RefusedCase{"other", "other"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
