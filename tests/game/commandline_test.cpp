// The command line of the game: every mistake is one line and exit code 2, never a silent
// default or a run that cannot end.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "GameTestUtil.h"
#include "app/OptionTable.h"

using namespace gametest;
namespace fs = std::filesystem;

namespace {

// Parses a command line; the error, or "" when it was accepted.
std::string parse(std::vector<std::string> args, app::Options* out = nullptr) {
    // parseOptions is handed the whole argument vector as main would get it, so a program name
    // goes in front. The tests list only the words after it.
    args.insert(args.begin(), "quillop");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change after this loop. The
    // insert above has to come first, because it could move the strings. No null pointer closes
    // the array, so the count passed as argc is its only bound.
    for (auto& a : args) argv.push_back(a.data());
    app::Options o;
    std::string error;
    bool ok = app::parseOptions(static_cast<int>(argv.size()), argv.data(), o, error);
    // The options are copied out on a refusal too, so a caller that reads them should first check
    // that the returned text is empty.
    if (out) *out = o;
    // A refusal that gives no text becomes "(no reason)". That keeps "" for acceptance alone, and
    // a test that expects "" cannot pass on a refusal without a message.
    return ok ? std::string() : error.empty() ? std::string("(no reason)") : error;
}

// A folder on disk that lives as long as the object. The process id in its name keeps test
// processes running at the same time apart. Two objects alive in one process would share the
// folder, and the first to go would delete it for both, so a test holds one.
struct Scratch {
    fs::path dir = fs::temp_directory_path() / ("quillop-cli-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        // With an error_code, remove_all reports a failure there and does not throw
        // filesystem_error. An exception leaving a destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string file(const std::string& name, const std::string& content) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is returned. A second call with the same name replaces the content.
        std::ofstream(dir / name) << content;
        return (dir / name).string();
    }
};

}  // namespace

// Runs whole command lines through parse and compares the error with an expected fragment. The
// scripts are real files, because their steps are judged while the command line is parsed: no
// Runner is made here.
TEST(CommandLine, MistakesAreOneLineErrors) {
    Scratch s;
    const std::string tapNan = s.file("nan.txt", "at 10 tap nan 5\n");
    const std::string tapInf = s.file("inf.txt", "at 10 tap 5 inf\n");
    const std::string tapHuge = s.file("huge.txt", "at 10 tap 1e300 5\n");
    const std::string lateShot = s.file("late.txt", "at 3000 screenshot x.png\n");
    const std::string fifo = (s.dir / "fifo").string();
    // Opening a named pipe for reading normally waits until someone opens it for writing. A parser
    // that simply opened the path would hang here, so the expected error is about the kind of
    // file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    // The pairs of accepted and refused lines mark the limits. A screenshot at 2000 is accepted
    // with --run-for 2000 and refused with 1000, so the end itself still counts as within the run.
    // For --demo-miss, "20,13" shows that the numbers need not rise, while "1,", ",1" and "1,,2"
    // are refused for their empty item.
    struct Case {
        std::vector<std::string> args;
        const char* says;   // nullptr: accepted
    } cases[] = {
        {{"--data-dir", ""}, "--data-dir needs a folder"},
        {{"--script", tapNan}, "line 1"},
        {{"--script", tapInf}, "line 1"},
        {{"--script", tapHuge}, "line 1"},
        {{"--script", s.dir.string()}, "a folder"},
        {{"--script", fifo}, "not a plain file"},
        {{"--headless", "--demo", "--demo-miss", "0", "--demo-runs", "3"}, "--demo-miss needs a whole number of 1"},
        {{"--headless", "--demo", "--demo-runs", "0", "--run-for", "10"}, "--demo-runs needs a whole number of 1"},
        {{"--demo-miss", "3"}, "--demo-miss needs --demo"},
        {{"--headless", "--run-for", "100", "--demo-runs", "2"}, "--demo-runs needs --demo"},
        {{"--demo-symbols", "--headless", "--run-for", "10"}, "--demo-symbols needs --demo"},
        {{"--headless", "--run-for", "1000", "--screenshot", "2000:x.png"}, "after --run-for"},
        {{"--headless", "--run-for", "2000", "--script", lateShot}, "after --run-for"},
        {{"--headless", "--run-for", "2000", "--screenshot", "2000:x.png"}, nullptr},
        {{"--script", s.file("key.txt", "at 100 key frobnicate\n")}, "unknown key 'frobnicate'"},
        {{"--script", s.file("utf8.txt", "at 100 key \xff\xfe\n")}, "unknown key that is not a plain name"},
        {{"--script", s.file("utf8b.txt", "at 100 key \xc3\n")}, "unknown key"},
        {{"--script", s.file("hex.txt", "at 100 tap 0x10 5\n")}, "line 1"},
        {{"--script", s.file("plus.txt", "at 100 tap 10 +5\n")}, "line 1"},
        {{"--script", s.file("word.txt", "at 100 tap 10 five\n")}, "line 1"},
        {{"--script", s.file("keys.txt", "at 1 key tab\nat 2 key shift+tab\nat 3 key back\nat 4 key b\n"
                                         "at 5 key enter\nat 6 key space\nat 7 key up\nat 8 key right\n"
                                         "at 9 tap -1.5e2 3\n")},
         nullptr},
        {{"--headless", "--demo", "--demo-miss", "1,", "--demo-runs", "1"}, "--demo-miss needs"},
        {{"--headless", "--demo", "--demo-miss", ",1", "--demo-runs", "1"}, "--demo-miss needs"},
        {{"--headless", "--demo", "--demo-miss", "1,,2", "--demo-runs", "1"}, "--demo-miss needs"},
        {{"--headless", "--demo", "--demo-miss", "20,13", "--demo-runs", "1"}, nullptr},
        {{"--locale", "please use German"}, "--locale needs a language code"},
        {{"--locale", ""}, "--locale needs a language code"},
        {{"--locale", "d"}, "--locale needs a language code"},
        {{"--locale", "de_DE"}, "--locale needs a language code"},
        {{"--locale", "de-"}, "--locale needs a language code"},
        {{"--locale", "../../etc"}, "--locale needs a language code"},
        {{"--locale", "de"}, nullptr},
        {{"--locale", "pt-PT"}, nullptr},
        {{"--locale", "zh-Hans"}, nullptr},
        {{"--locale", "es-419"}, nullptr},
        {{"--headless", "--demo", "--demo-miss", "3", "--demo-runs", "2", "--demo-symbols"}, nullptr},
        {{"--headless", "--demo", "--demo-runs", "1", "--demo-symbols=protan"}, nullptr},
        {{"--headless", "--demo", "--demo-runs", "1", "--demo-symbols", "tritan"}, nullptr},
        {{"--headless", "--demo", "--demo-runs", "1", "--demo-symbols=purple"}, "needs protan, deutan, tritan or gray"},
        {{"--demo-symbols=deutan", "--headless", "--run-for", "10"}, "--demo-symbols needs --demo"},
        {{"--seed=3", "--headless", "--run-for", "10"}, "--seed takes no value after ="},
        {{"--script", s.file("ok.txt", "at 10 tap -20 700.5\nat 20 key back\n")}, nullptr},
    };
    for (const auto& c : cases) {
        std::string line;
        // The quotes make an empty argument visible in the trace: --locale with "" prints as
        // '--locale' ''.
        for (auto& a : c.args) line += "'" + a + "' ";
        SCOPED_TRACE(line);
        const std::string error = parse(c.args);
        // Accepted lines are finished here. The continue is needed, since the find below would
        // otherwise be given a null pointer.
        if (!c.says) {
            EXPECT_EQ(error, "");
            continue;
        }
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // A newline is looked for in the whole message, so a script error that quoted the file's
        // text together with its line end would fail here.
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

// Every option that takes a value, with values it must refuse: each is one line naming the option.
TEST(CommandLine, EveryValueOptionRefusesABadValue) {
    Scratch s;
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // A name without a value stands last on its line, so there is no next word to take. The seed
    // has to fit 32 bits: 4294967296 is 2 to the power of 32 and is refused, and 4294967295 is
    // accepted further down. Giving --seed twice is refused even when both values are equal.
    const Case cases[] = {
        {{"--mode", "0"}, "--mode needs 1, 2 or 3"},
        {{"--mode", "4"}, "--mode needs 1, 2 or 3"},
        {{"--mode", "-1"}, "--mode"},
        {{"--mode", "two"}, "--mode needs a whole number"},
        {{"--mode", "1.5"}, "--mode needs a whole number"},
        {{"--mode", ""}, "--mode needs a whole number"},
        {{"--mode"}, "--mode"},
        {{"--seed", "-1"}, "--seed needs a whole number"},
        {{"--seed", "4294967296"}, "--seed needs a whole number"},
        {{"--seed", "7x"}, "--seed needs a whole number"},
        {{"--seed"}, "--seed"},
        {{"--seed", "3", "--seed", "4"}, "--seed is given twice"},
        {{"--seed", "3", "--seed", "3"}, "--seed is given twice"},
        {{"--device", ":405x720"}, "--device needs MODEL:WxH"},
        {{"--device", "405x"}, "--device needs MODEL:WxH"},
        {{"--device", "x720"}, "--device needs MODEL:WxH"},
        {{"--device", "Pixel"}, "--device needs MODEL:WxH"},
        {{"--device", "Pixel:1080"}, "--device needs MODEL:WxH"},
        {{"--device", "Pixel:0x1920"}, "--device needs MODEL:WxH"},
        {{"--device", "Pixel:1080x99999"}, "--device needs MODEL:WxH"},
        {{"--device", "Pixel:axb"}, "--device needs MODEL:WxH"},
        {{"--device"}, "--device"},
        {{"--run-for", "-5"}, "--run-for needs milliseconds"},
        {{"--run-for", "soon"}, "--run-for needs milliseconds"},
        {{"--run-for"}, "--run-for"},
        {{"--screenshot", "x.png"}, "--screenshot needs MS:PATH"},
        {{"--screenshot", "-10:x.png"}, "--screenshot needs MS:PATH"},
        {{"--screenshot", "10:"}, "--screenshot needs MS:PATH"},
        {{"--screenshot"}, "--screenshot"},
        {{"--script", (s.dir / "missing.txt").string()}, "cannot read script"},
        {{"--script"}, "--script"},
        {{"--data-dir"}, "--data-dir"},
        {{"--locale"}, "--locale"},
        {{"--demo", "--demo-miss", "0"}, "--demo-miss needs a whole number of 1"},
        {{"--demo", "--demo-miss", "x"}, "--demo-miss needs a whole number of 1"},
        {{"--demo", "--demo-miss"}, "--demo-miss"},
        {{"--demo", "--demo-runs", "0"}, "--demo-runs needs a whole number of 1"},
        {{"--demo", "--demo-runs", "many"}, "--demo-runs needs a whole number"},
        {{"--demo", "--demo-runs"}, "--demo-runs"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const std::string error = parse(c.args);
        // Each case here is a refusal, so says is never null and needs no test, unlike in the
        // table of the test above.
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    }
    // And the good values next to them.
    app::Options o;
    // These values sit right beside refused ones: 3 is the highest mode, the seed is the largest
    // of 32 bits, and 0 is a valid --run-for although -5 is not. The model holds a comma, so only
    // the colon may part it from the size.
    ASSERT_EQ(parse({"--mode", "3", "--seed", "4294967295", "--device", "iPhone10,3:1125x2436", "--run-for", "0"}, &o), "");
    EXPECT_EQ(o.mode, 3);
    EXPECT_EQ(o.seed, 4294967295u);
    EXPECT_EQ(o.model, "iPhone10,3");
    EXPECT_EQ(o.pixelW, 1125);
    EXPECT_EQ(o.pixelH, 2436);
    EXPECT_EQ(o.runFor, 0);
    // The size alone keeps the platform's own model (the browser's page passes its screen so).
    ASSERT_EQ(parse({"--device", "1170x2532"}, &o), "");
    // parse fills a new Options on each call and overwrites o with it. The empty model therefore
    // comes from this command line, and nothing is left of the iPhone model parsed before.
    EXPECT_EQ(o.model, "");
    EXPECT_EQ(o.pixelW, 1170);
    EXPECT_EQ(o.pixelH, 2532);
    EXPECT_TRUE(o.deviceGiven);
}

// The options are set by hand and not parsed, so the refusal has to come from building the Runner,
// before startGame or run is called.
TEST(CommandLine, ADataFolderThatCannotBeOneIsExitCodeTwo) {
    Scratch s;
    const std::string plain = s.file("plain", "x");
    // The first path is a regular file, and the second would need that file as its parent folder.
    // Neither can be made into a folder.
    for (const std::string& dir : {plain, plain + "/below"}) {
        SCOPED_TRACE(dir);
        app::Options o;
        o.headless = true;
        o.runFor = 100;
        o.dataDir = dir;
        app::Runner r(o);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(app::code(r.exitCode()), 2);
        EXPECT_NE(r.error().find(dir), std::string::npos) << r.error();
    }
    // The file that stood in the way must keep its one byte. A Runner that had replaced or
    // truncated it would show here.
    std::ifstream in(plain);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "x");
}

TEST(CommandLine, AScreenshotThatCannotBeWrittenEndsTheRunNonZero) {
    Scratch s;
    app::Options o;
    // Two screenshots are asked for, at 100 and at 150. The folder of the first does not exist,
    // while the second can be written. Unlike --seed, --screenshot may be given more than once.
    ASSERT_EQ(parse({"--headless", "--run-for", "200", "--data-dir", (s.dir / "data").string(), "--screenshot",
                     "100:" + (s.dir / "missing" / "shot.png").string(), "--screenshot",
                     "150:" + (s.dir / "shot.png").string()},
                    &o),
              "");
    app::Runner r(o);
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_TRUE(r.startGame());
    // The capture starts after the last ASSERT, so an early return cannot leave stderr captured,
    // and output from starting the game is not counted.
    testing::internal::CaptureStderr();
    // The failed first write has to survive in the exit code although the later screenshot
    // succeeds.
    EXPECT_NE(r.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("shot.png"), std::string::npos) << err;
    EXPECT_TRUE(fs::exists(s.dir / "shot.png")) << "the run went on to the next screenshot";
}

// The demo reads the symbols from a grayscale frame unless told which deficiency to see with,
// after an equals sign or (as a page's query gives it) as the next word.
TEST(CommandLine, DemoSymbolsTakesTheVisionToSeeWith) {
    // In the first case the word after --demo-symbols is another option, so it must not be taken
    // as a vision and gray stays. In the third, "deutan" is taken and the --demo-runs 3 behind it
    // still has to be read. Where --demo-runs is not given, the count is 0.
    const struct {
        std::vector<std::string> args;
        app::Vision vision;
        int runs;
    } cases[] = {
        {{"--demo", "--demo-symbols", "--demo-runs", "2"}, app::Vision::Gray, 2},
        {{"--demo", "--demo-symbols=protan", "--demo-runs", "2"}, app::Vision::Protan, 2},
        {{"--demo", "--demo-symbols", "deutan", "--demo-runs", "3"}, app::Vision::Deutan, 3},
        {{"--demo", "--demo-symbols=tritan"}, app::Vision::Tritan, 0},
        {{"--demo", "--demo-symbols=gray"}, app::Vision::Gray, 0},
    };
    for (const auto& c : cases) {
        // The second word of each case is the --demo-symbols form under test, which is enough to
        // name the case.
        SCOPED_TRACE(c.args[1]);
        app::Options o;
        EXPECT_EQ(parse(c.args, &o), "");
        EXPECT_TRUE(o.demoSymbols);
        EXPECT_EQ(o.demoVision, c.vision);
        EXPECT_EQ(o.demoRuns, c.runs);
    }
}

// The option table is what --help, the README and the manual page are written from: each
// option it lists must be one the parser takes, and the parser takes no other.
TEST(CommandLine, EveryListedOptionIsTakenAndNoOther) {
    Scratch s;
    const std::string script = s.file("ok.txt", "at 10 tap 5 5\n");
    // Turns the placeholder an option shows in the table into a value the parser accepts. The
    // texts must match the table exactly. A placeholder not listed here gets "1", so a new kind of
    // argument that cannot be 1 needs its own line.
    auto sample = [&](std::string_view arg) -> std::string {
        if (arg == "DIR") return s.dir.string();
        if (arg == "FILE") return script;
        if (arg == "MODEL:WxH") return "Pixel:1080x1920";
        if (arg == "CODE") return "de";
        if (arg == "MS:PATH") return "10:" + (s.dir / "a.png").string();
        if (arg == "URL|none") return "http://127.0.0.1:8787";
        if (arg == "NAME") return "Ada";
        return "1";
    };
    // With an empty table the loop below would check nothing and still pass.
    ASSERT_FALSE(app::optionTable().empty());
    for (const app::OptionDoc& o : app::optionTable()) {
        // --demo goes first because --demo-miss, --demo-runs and --demo-symbols are refused
        // without it. The other options have to be accepted beside it.
        std::vector<std::string> args{"--demo", std::string(o.name)};
        if (!o.argument.empty()) args.push_back(sample(o.argument));
        EXPECT_EQ(parse(args), "") << o.name;
    }
    EXPECT_EQ(parse({"--frobnicate"}), "unknown option --frobnicate");
    EXPECT_EQ(parse({"-h"}), "");
    // A file alone is a replay to watch; one at a time.
    EXPECT_EQ(parse({"best-normal.qlreplay"}), "");
    // A bare file name and --replay ask for the same thing, so mixing the two forms counts as two
    // replays.
    EXPECT_EQ(parse({"a.qlreplay", "--replay", "b.qlreplay"}), "only one replay at a time");
}

TEST(CommandLine, HelpAndManualHoldEveryOption) {
    const std::string help = app::helpText(), man = app::manPage("2026-12-24");
    for (const char* name : {"--headless", "--data-dir", "--demo-miss", "--print-record", "--version"}) {
        EXPECT_NE(help.find(name), std::string::npos) << name;
        std::string troff;
        // The manual is troff source, where a literal minus is written as a backslash and a dash.
        // The name is converted the same way before the search: --demo-miss is looked for as
        // \-\-demo\-miss.
        for (char c : std::string(name)) troff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(man.find(troff), std::string::npos) << name;
    }
    // No line of --help runs past a terminal of 100 columns.
    std::istringstream lines(help);
    // size() counts bytes, so a character that takes two bytes in UTF-8 counts as two columns
    // here.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 100u) << line;
    // The header carries the release's date; no option points to a section the page lacks.
    EXPECT_EQ(man.rfind(".TH QUILLOP 6 \"2026-12-24\" ", 0), 0u) << man.substr(0, man.find('\n'));
    EXPECT_EQ(man.find("see below"), std::string::npos);
    EXPECT_EQ(help.find("see below"), std::string::npos);
}

// --help lists every exit status with what it means, as the manual does.
TEST(CommandLine, HelpAndManualSayWhatEachExitStatusMeans) {
    const std::string help = app::helpText(), man = app::manPage("2026-12-24");
    // The newline in front makes the heading match only at the start of a line. It also stays as
    // the first character of section, which then runs to the end of the help text.
    const std::size_t from = help.find("\nexit status:\n");
    ASSERT_NE(from, std::string::npos) << help;
    const std::string section = help.substr(from);
    struct Case {
        const char* status;
        const char* meaning;   // how its line begins
        const char* manLine;   // the manual's label and the start of its text
    };
    const Case cases[] = {
        {"0", "a run that ended normally", ".B 0\na run that ended normally"},
        {"1", "a screenshot or the record that could not be saved", ".B 1\na screenshot or the record"},
        {"2", "a mistake on the command line or in a script", ".B 2\na mistake on the command line"},
        {"3", "another copy of the game is using the data folder",
         ".B 3\nanother copy of the game is using the data folder"},
        {"4", "a replay checked with --headless", ".B 4\na replay checked with \\fB\\-\\-headless\\fR"},
        {"128 + N", "a run ended by signal N", ".B 128 + \\fIN\\fR\na run ended by signal N"},
    };
    for (const Case& c : cases) {
        // Builds a pattern of a line start, two spaces, the status, one or more spaces and the
        // start of the meaning, so the width of the column is free. A plus sign is special in a
        // regular expression and is escaped first: "128 + N" becomes "128 \+ N".
        const std::regex line("\n  " + std::regex_replace(std::string(c.status), std::regex("\\+"), "\\+") + " +" +
                              std::regex_replace(std::string(c.meaning), std::regex("[-+]"), "\\$&"));
        EXPECT_TRUE(std::regex_search(section, line)) << c.status << " in\n" << section;
        // The manual is searched as plain text, so its line holds the troff font changes and
        // escaped dashes exactly as written in the page source.
        EXPECT_NE(man.find(c.manLine), std::string::npos) << c.manLine;
    }
    // A run ended by a signal exits with 128 plus its number: SIGTERM is 15 and gives 143, SIGINT
    // is 2 and gives 130, SIGHUP is 1 and gives 129.
    EXPECT_NE(section.find("SIGTERM 143, SIGINT 130, SIGHUP 129"), std::string::npos) << section;
}

// The manual tells a player what every exit status means, the replay check's 4 among them, and where
// the kept best runs live.
TEST(CommandLine, ManualNamesEveryExitStatusAndTheReplays) {
    const std::string man = app::manPage("2026-12-24");
    const size_t status = man.find(".SH EXIT STATUS\n");
    ASSERT_NE(status, std::string::npos);
    // The search starts one character on, or it would find the heading of this very section. If no
    // heading follows, the section runs to the end of the page.
    const size_t next = man.find(".SH ", status + 1);
    const std::string section = man.substr(status, next == std::string::npos ? std::string::npos : next - status);
    // The newline after the number matters: without it, "1" would also be found in the label that
    // begins with 128.
    for (const char* code : {"0", "1", "2", "3", "4"})
        EXPECT_NE(section.find(std::string(".TP\n.B ") + code + "\n"), std::string::npos) << "exit " << code;
    EXPECT_NE(section.find("differs at gate"), std::string::npos);
    // A signal's end: 128 + its number, with the numbers of the three the game takes.
    EXPECT_NE(section.find(".TP\n.B 128 + "), std::string::npos);
    for (const char* code : {"143", "130", "129"}) EXPECT_NE(section.find(code), std::string::npos) << code;
    // File names are escaped like the options, with a backslash before the dash.
    for (const char* file : {"replays/best\\-normal.qlreplay", "replays/best\\-reverse.qlreplay",
                             "replays/best\\-hardcore.qlreplay"})
        EXPECT_NE(man.find(file), std::string::npos) << file;
}
