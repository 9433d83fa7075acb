/*
 * Gives tests a temporary folder and fakes whose recorded calls can be counted. A test can also
 * fire a stored callback to play the user's or the game network's answer. The services table
 * points into the FakeServices that made it, so that object must outlive the table's use.
 */
#include "support/Fakes.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>

namespace testsupport {

static std::string makeTempRoot() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("quillop-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TempFiles::TempFiles() : platform::FolderFiles(makeTempRoot()) { makeFolders(); }

TempFiles::~TempFiles() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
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
    // Copied before the call: if the callback adds an alert, the growing list could destroy the
    // function while it runs. open is cleared earlier so that a value set by the callback lasts.
    auto fn = alerts.back().onChoice;
    if (fn) fn(button);
}

int FakeAdService::shows() const {
    int n = 0;
    // Counts only entries that begin with "show ", not those that contain it further on.
    for (auto& l : log) n += l.rfind("show ", 0) == 0;
    return n;
}

int FakeAnalytics::count(const std::string& name) const {
    int n = 0;
    for (auto& e : events) n += e == name;
    return n;
}

std::vector<std::string> FakeGameNetwork::unlocks() const {
    std::vector<std::string> ids;
    for (auto& r : requests)
        if (r.type == "unlock") ids.push_back(r.id);
    return ids;
}

void FakeGameNetwork::answer(std::size_t i, platform::GameNetworkEvent ev) {
    if (i >= requests.size() || !requests[i].reply) return;
    // Copied in case the callback adds a request. The stored reply stays, so one request can be
    // answered repeatedly.
    auto fn = requests[i].reply;
    fn(ev);
}

std::size_t FakeGameNetwork::count(const std::string& type) const {
    std::size_t n = 0;
    for (auto& r : requests) n += r.type == type;
    return n;
}

platform::Services FakeServices::table() {
    platform::Services s;
    s.system = &system;
    s.files = &files;
    s.http = realHttp ? realHttp : &http;
    s.ui = &ui;
    s.audio = &audio;
    s.analytics = &analytics;
    s.push = &push;
    s.gameNetwork = &gameNetwork;
    s.assetDir = assetDir;
    // Without ads, both pointers keep the defaults of Services.
    if (withAds) {
        s.appLovin = &kit;
        s.ads = &adService;
    }
    return s;
}

}  // namespace testsupport
