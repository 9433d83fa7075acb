/*
 * Each PgTestDb makes a uniquely named schema over a short-lived connection and builds an address
 * that selects it. The cluster's address comes from a url file in the directory an environment
 * variable names, read again when the destructor drops the schema.
 */
#include "PgTestDb.h"

#include "server/store/PgPool.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

namespace {

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
    return s;
}

}  // namespace

std::string PgTestDb::baseUrl() {
    const char* dir = std::getenv("QUILLOP_TEST_PG_DIR");
    if (!dir) throw std::runtime_error("QUILLOP_TEST_PG_DIR is not set (run the tests through ctest)");
    std::ifstream in(std::string(dir) + "/url");
    std::stringstream ss;
    // A file that cannot be opened leaves the text empty, so the check below covers a missing file
    // too.
    ss << in.rdbuf();
    const std::string url = trimmed(ss.str());
    if (url.empty()) throw std::runtime_error(std::string("no cluster address in ") + dir + "/url");
    return url;
}

PgTestDb::PgTestDb() {
    static std::atomic<int> counter{0};
    std::random_device rd;
    // The process id separates parallel test programs, the counter separates objects within one.
    schema_ = "t_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_" + std::to_string(rd() % 100000);
    const std::string base = baseUrl();
    server::pg::Connection c(base);
    // The schema name is made here from digits and underscores only.
    c.exec(("CREATE SCHEMA " + schema_).c_str());
    // %3D is an encoded "=", since the option sits inside a query value.
    url_ = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + schema_;
}

PgTestDb::~PgTestDb() {
    try {
        server::pg::Connection c(baseUrl());
        c.exec(("DROP SCHEMA " + schema_ + " CASCADE").c_str());
    } catch (...) {
        // A cluster already gone takes the schema with it.
    }
}

}  // namespace testsupport
