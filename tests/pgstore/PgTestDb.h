#pragma once
// A fresh, empty schema in the tests' own PostgreSQL cluster (started by the PgClusterStart
// fixture from server/scale/pg.sh), dropped again at the end; its address sets the search path,
// so every table the code under test makes lands in it.
#include <string>

namespace testsupport {

class PgTestDb {
public:
    PgTestDb();
    ~PgTestDb();
    PgTestDb(const PgTestDb&) = delete;
    PgTestDb& operator=(const PgTestDb&) = delete;

    // The cluster's own address (any schema).
    static std::string baseUrl();
    // The address whose search path is this schema.
    const std::string& url() const { return url_; }
    const std::string& schema() const { return schema_; }

private:
    std::string schema_;
    std::string url_;
};

}  // namespace testsupport
