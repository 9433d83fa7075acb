#include "support/Fakes.h"

#include <filesystem>
#include <random>

namespace testsupport {

static std::string makeTempRoot() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("quillop-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

TempFiles::TempFiles() : platform::DesktopFiles(makeTempRoot()) { makeFolders(); }

TempFiles::~TempFiles() {
    std::error_code ec;
    std::filesystem::remove_all(root(), ec);
}

int FakeHttp::count(const std::string& method) const {
    int n = 0;
    for (auto& c : calls) n += c.method == method;
    return n;
}

void FakeUI::choose(int button) {
    if (alerts.empty()) return;
    open = false;
    auto fn = alerts.back().onChoice;
    if (fn) fn(button);
}

int FakeAnalytics::count(const std::string& name) const {
    int n = 0;
    for (auto& e : events) n += e == name;
    return n;
}

platform::Services FakeServices::table() {
    platform::Services s;
    s.system = &system;
    s.files = &files;
    s.http = &http;
    s.ui = &ui;
    s.audio = &audio;
    s.analytics = &analytics;
    s.push = &push;
    return s;
}

}  // namespace testsupport
