// The command line, read into one value: what the parser accepts is what the option table
// lists (app/OptionTable.cpp), and each option's checks live here.
#include "app/CommandLine.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

#include "platform/sdl/Gamepads.h"
#include "app/OptionTable.h"
#include "platform/BoundedRead.h"

namespace app {

std::string usage() { return helpText(); }

static bool toInt(const std::string& s, std::int64_t& v) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

constexpr double kMaxTapCoordinate = 100000;

// A decimal number as written in a script ("12", "-3.5", "1e2"); no hexadecimal, no sign
// but the minus.
static bool toNum(const std::string& s, double& v) {
    auto digits = [&](std::size_t& i) {
        const std::size_t from = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i - from;
    };
    std::size_t i = s.rfind('-', 0) == 0 ? 1 : 0;
    std::size_t n = digits(i);
    if (i < s.size() && s[i] == '.') n += digits(++i);
    if (n == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        if (++i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits(i) == 0) return false;
    }
    if (i != s.size()) return false;
    // Read in the classic locale, whatever the player's decimal separator.
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    in >> v;
    return !in.fail();
}

// The keys a script may press: the keyboard's, by the names the window gives the game.
static bool scriptKey(const std::string& name) {
    for (const char* k : {"tab", "shift+tab", "up", "down", "left", "right", "enter", "space", "back", "b", "backspace", "pause"})
        if (name == k) return true;
    return false;
}

// A name for a message: as it stands when it is plain printable text, else said to be none.
static std::string nameForMessage(const std::string& s) {
    const bool plain = s.size() <= 40 && std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
    return plain ? "'" + s + "'" : std::string("that is not a plain name");
}

// A language code as a device reports one: a language of 2 or 3 letters, then subtags of 2 to
// 8 letters or digits ("de", "pt-PT", "zh-Hans", "es-419").
static bool languageCode(const std::string& s) {
    std::size_t i = 0, part = 0;
    while (i <= s.size()) {
        std::size_t j = s.find('-', i);
        if (j == std::string::npos) j = s.size();
        const std::string sub = s.substr(i, j - i);
        const bool letters = std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); });
        const bool alnum = std::all_of(sub.begin(), sub.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (part == 0 ? !(letters && sub.size() >= 2 && sub.size() <= 3) : !(alnum && sub.size() >= 2 && sub.size() <= 8))
            return false;
        ++part;
        i = j + 1;
    }
    return part <= 4;
}

bool parseScript(const std::string& text, std::vector<ScriptEvent>& out, std::string& error) {
    std::istringstream in(text);
    std::string line;
    int no = 0;
    while (std::getline(in, line)) {
        ++no;
        if (auto h = line.find('#'); h != std::string::npos) line.resize(h);
        std::istringstream ls(line);
        std::vector<std::string> w;
        for (std::string t; ls >> t;) w.push_back(t);
        if (w.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = "script line " + std::to_string(no) + ": " + why;
            return false;
        };
        ScriptEvent ev;
        if (w.size() < 3 || w[0] != "at" || !toInt(w[1], ev.at) || ev.at < 0)
            return fail("expected 'at MS EVENT ...'");
        ev.kind = w[2];
        if (ev.kind == "tap") {
            if (w.size() != 5 || !toNum(w[3], ev.x) || !toNum(w[4], ev.y)) return fail("expected 'tap X Y'");
            // Content units: a screen is a few hundred wide, a tap off it is still a tap.
            auto sane = [](double v) { return std::isfinite(v) && std::fabs(v) <= kMaxTapCoordinate; };
            if (!sane(ev.x) || !sane(ev.y)) return fail("tap X Y needs numbers between -100000 and 100000");
        } else if (ev.kind == "key" || ev.kind == "screenshot") {
            if (w.size() != 4) return fail("expected '" + ev.kind + " " + (ev.kind == "key" ? "NAME'" : "PATH'"));
            ev.arg = w[3];
            if (ev.kind == "key" && !scriptKey(ev.arg))
                return fail("unknown key " + nameForMessage(ev.arg) + " (tab, shift+tab, up, down, left, right, enter, space, back, b, backspace, pause)");
        } else if (ev.kind == "text") {
            if (w.size() != 4) return fail("expected 'text WORD'");
            ev.arg = w[3];
        } else if (ev.kind == "pad") {
            SDL_GameControllerButton b;
            if (w.size() != 4 || (w[3] != "plug" && w[3] != "unplug" && !padButtonOf(w[3], b)))
                return fail("expected 'pad BUTTON' (a, b, start, up, down, left, right), 'pad plug' or 'pad unplug'");
            ev.arg = w[3];
        } else if (ev.kind == "suspend" || ev.kind == "resume") {
            if (w.size() != 3) return fail("'" + ev.kind + "' takes no argument");
        } else {
            return fail("unknown event '" + ev.kind + "'");
        }
        out.push_back(ev);
    }
    std::stable_sort(out.begin(), out.end(), [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    return true;
}

bool parseOptions(int argc, char** argv, Options& o, std::string& error) {
    std::string demoOnly;   // the first option that means something only to the demo
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // "--name=value" is taken only where a value may follow the name directly.
        std::string given;
        bool hasGiven = false;
        if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
            given = a.substr(eq + 1);
            a.resize(eq);
            hasGiven = true;
            if (a != "--demo-symbols" && findOption(a)) return error = a + " takes no value after =", false;
        }
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string v;
        // Only what the option table lists is an option, so --help and the manual page hold
        // every one there is.
        const bool positional = !a.empty() && a[0] != '-';
        if (!positional && !findOption(a)) return error = "unknown option " + a, false;
        if (a.rfind("--demo-", 0) == 0 && demoOnly.empty()) demoOnly = a;
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return false;
            if (o.dataDir.empty()) return error = "--data-dir needs a folder", false;
        } else if (a == "--seed") {
            std::int64_t n;
            if (!value(v)) return false;
            // Two seeds would leave the run to whichever came last.
            if (o.seed) return error = "--seed is given twice; a run has one seed", false;
            if (!toInt(v, n) || n < 0 || n > 0xffffffffLL) return error = "--seed needs a whole number", false;
            o.seed = static_cast<std::uint32_t>(n);
        } else if (a == "--device") {
            if (!value(v)) return false;
            // "WxH" alone keeps the platform's own model; "MODEL:" names one, never an empty one.
            auto colon = v.rfind(':');
            const std::size_t size = colon == std::string::npos ? 0 : colon + 1;
            auto x = v.find('x', size);
            std::int64_t w = 0, h = 0;
            if (colon == 0 || x == std::string::npos || !toInt(v.substr(size, x - size), w) ||
                !toInt(v.substr(x + 1), h) || w < 16 || h < 16 || w > 8192 || h > 8192)
                return error = "--device needs MODEL:WxH or WxH, e.g. \"iPhone10,3:1125x2436\"", false;
            o.model = colon == std::string::npos ? std::string() : v.substr(0, colon);
            o.pixelW = static_cast<int>(w);
            o.pixelH = static_cast<int>(h);
            o.deviceGiven = true;
        } else if (a == "--demo") {
            o.demo = true;
        } else if (a == "--print-record") {
            o.printRecord = true;
        } else if (a == "--demo-symbols") {
            o.demoSymbols = true;
            // The vision may also come as the next word (a page's query "demo-symbols=protan").
            if (!hasGiven && i + 1 < argc && visionNamed(argv[i + 1], o.demoVision)) ++i;
            if (hasGiven && !visionNamed(given, o.demoVision))
                return error = "--demo-symbols=VISION needs protan, deutan, tritan or gray", false;
        } else if (a == "--demo-continue") {
            o.demoContinue = true;
        } else if (a == "--online") {
            o.online = true;
        } else if (a == "--offline") {
            o.offline = true;
        } else if (a == "--demo-miss") {
            if (!value(v)) return false;
            o.demoMiss.clear();
            std::istringstream list(v);
            for (std::string item; std::getline(list, item, ',');) {
                std::int64_t n;
                // Pairs count from 1; a demo that never misses would never end its run. A comma
                // at the end ("1,") is a number left out, as one at the start is.
                if (!toInt(item, n) || n < 1 || n > 1000000 || v.back() == ',')
                    return error = "--demo-miss needs a whole number of 1 or more, or several separated by commas (20,13)", false;
                o.demoMiss.push_back(static_cast<int>(n));
            }
            if (o.demoMiss.empty()) return error = "--demo-miss needs a whole number", false;
        } else if (a == "--demo-runs" || a == "--mode") {
            std::int64_t n;
            if (!value(v)) return false;
            if (!toInt(v, n) || n < 0 || n > 1000000) return error = a + " needs a whole number", false;
            if (a == "--mode" && (n < 1 || n > 3)) return error = "--mode needs 1, 2 or 3", false;
            // Runs count from 1; a demo that never stops would never end.
            if (a == "--demo-runs" && n < 1) return error = a + " needs a whole number of 1 or more", false;
            (a == "--demo-runs" ? o.demoRuns : o.mode) = static_cast<int>(n);
        } else if (a == "--locale") {
            if (!value(o.locale)) return false;
            if (!languageCode(o.locale)) return error = "--locale needs a language code such as de, pt-PT or zh-Hans", false;
        } else if (a == "--run-for") {
            if (!value(v)) return false;
            if (!toInt(v, o.runFor) || o.runFor < 0) return error = "--run-for needs milliseconds", false;
        } else if (a == "--script") {
            if (!value(v)) return false;
            std::string why;
            auto text = platform::readBounded(v, platform::FileKind::Script, &why);
            if (!text) return error = "cannot read script " + v + ": it is " + why, false;
            if (!parseScript(*text, o.script, error)) return false;
        } else if (a == "--screenshot") {
            if (!value(v)) return false;
            auto colon = v.find(':');
            ScriptEvent ev;
            ev.kind = "screenshot";
            if (colon == std::string::npos || !toInt(v.substr(0, colon), ev.at) || ev.at < 0 || colon + 1 >= v.size())
                return error = "--screenshot needs MS:PATH", false;
            ev.arg = v.substr(colon + 1);
            o.script.push_back(ev);
        } else if (a == "--replay") {
            if (!value(v)) return false;
            if (v.empty()) return error = "--replay needs a file", false;
            if (!o.replay.empty()) return error = "only one replay at a time", false;
            o.replay = v;
        } else if (a == "--network") {
            if (!value(o.network)) return false;
            const bool web = o.network.rfind("http://", 0) == 0 || o.network.rfind("https://", 0) == 0;
            if (o.network != "none" && (!web || o.network.find_first_of(" \t\r\n") != std::string::npos))
                return error = "--network needs an address (http://HOST:PORT or https://...) or none", false;
        } else if (a == "--demo-name") {
            if (!value(o.demoName)) return false;
            if (o.demoName.empty()) return error = "--demo-name needs a name", false;
        } else if (a == "--save-runs") {
            if (!value(o.saveRuns)) return false;
            if (o.saveRuns.empty()) return error = "--save-runs needs a folder", false;
        } else if (positional) {
            // A file given on its own is a replay to watch.
            if (!o.replay.empty()) return error = "only one replay at a time", false;
            o.replay = a;
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    if (!o.demo && !demoOnly.empty()) return error = demoOnly + " needs --demo", false;
    // A demo that never misses would play one run for ever.
    if (o.demo && o.demoMiss.empty()) o.demoMiss = {kDefaultDemoMiss};
    if (o.online && o.offline) return error = "--online and --offline cannot go together", false;
    if (o.offline && !o.network.empty() && o.network != "none")
        return error = "--offline and --network cannot go together", false;
    std::stable_sort(o.script.begin(), o.script.end(),
                     [](const ScriptEvent& a, const ScriptEvent& b) { return a.at < b.at; });
    // A screenshot the run never reaches would be missing without a word.
    for (const ScriptEvent& ev : o.script)
        if (ev.kind == "screenshot" && o.runFor >= 0 && ev.at > o.runFor)
            return error = "screenshot at " + std::to_string(ev.at) + " ms comes after --run-for " +
                           std::to_string(o.runFor) + " ms",
                   false;
    return true;
}

}  // namespace app
