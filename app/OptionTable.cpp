/*
 * Keeps the command line's options and the exit statuses in two constant tables and writes the
 * terminal help, a Markdown table and a manual page from them; the Markdown table lists the
 * options only. The writers walk the tables from top to bottom, so the order of the entries is the
 * order a reader sees. Meanings are written once, in Markdown with backtick spans: render() splits
 * them into text and code, plain() and troff() say what becomes of each piece, and the Markdown
 * writer copies them as they stand.
 */
#include "app/OptionTable.h"

#include <array>

#include "app/ExitCode.h"

#include "quillop_version.h"

namespace app {

namespace {

// Backticks must come in pairs within a meaning, because render() switches between text and code
// at every one; an odd one would swap the two for the rest of the entry. An empty argument marks a
// switch. The array's size is deduced, so a new entry here reaches findOption() and the three
// texts without another edit.
constexpr std::array kOptions = {
    OptionDoc{"--headless", "",
              "no window; the software canvas; virtual time runs as fast as it can, until `--run-for`, "
              "`--demo-runs` or the end of a `--replay` (one of them is needed)"},
    OptionDoc{"--data-dir", "DIR",
              "root of the documents, caches and temporary folders (default: the user's data folder); one game "
              "at a time per folder"},
    OptionDoc{"--seed", "N", "seed of the random generator instead of the time"},
    OptionDoc{"--device", "MODEL:WxH",
              "model name and pixel size the platform reports (default: a desktop model, 405x720); `WxH` alone "
              "keeps the platform's own model"},
    OptionDoc{"--locale", "CODE", "device language the platform reports (`de`, `pt-PT`, `zh-Hans`, ...)"},
    OptionDoc{"--run-for", "MS",
              "exit after that much time of the platform's clock (it runs on while the app is suspended; the "
              "game's own time does not)"},
    OptionDoc{"--script", "FILE",
              "times on the platform's clock, so `at 30000 resume` after `at 6000 suspend` is 24 s later; lines "
              "`at MS tap X Y` (content units), `at MS key NAME` (`tab`, `shift+tab`, `up`, `down`, `left`, "
              "`right`, `enter`, `space`, `back`, `b`, `backspace`, `pause`), `at MS text WORD` (types WORD as the keyboard would, "
              "e.g. a name), `at MS pad BUTTON` (`a`, `b`, `start`, `up`, `down`, `left`, "
              "`right`: a press on the script's own controller, a virtual one of SDL's that takes a real "
              "controller's road; its first line plugs it in), `at MS pad plug`, `at MS pad unplug`, "
              "`at MS suspend`, `at MS resume`, `at MS screenshot PATH`"},
    OptionDoc{"--screenshot", "MS:PATH", "save the frame at that virtual time as PNG (repeatable)"},
    OptionDoc{"--demo", "",
              "a built-in player starts runs from the title and plays them from what the screen shows; each "
              "finished run prints `run mode=M score=S wave=W gates=G`, each finished tutorial `tutorial mode=M`; "
              "it declines the rate prompt, printing `prompt rate answer=no`, and the continue unless told "
              "otherwise (`prompt continue answer=no`)"},
    OptionDoc{"--demo-miss", "N[,N...]",
              "the demo lets the N-th gate pair (N from 1) of each normal run fail, counted again after a "
              "continue; the k-th run uses the k-th number, later runs the last (default: 50, so every run ends)"},
    OptionDoc{"--demo-continue", "",
              "the demo accepts the free continue (`prompt continue answer=yes`), sits through the video card and "
              "taps its close button"},
    OptionDoc{"--demo-runs", "K", "exit after K normal demo runs (K from 1; with `--headless`, instead of `--run-for`)"},
    OptionDoc{"--demo-symbols", "",
              "the demo reads the colour symbols instead of the colours (switch them on in the settings), from "
              "the frame as drawn turned to grayscale; `--demo-symbols=protan`, `deutan` or `tritan` passes the "
              "frame through the simulation of that colour-vision deficiency instead (Machado 2009, full severity)"},
    OptionDoc{"--demo-name", "NAME",
              "the demo answers the online boards' question Yes under that name (`prompt network answer=yes`); "
              "without it, Not now (`prompt network answer=no`)"},
    OptionDoc{"--network", "URL|none",
              "the online boards' address (`http://127.0.0.1:8787`) instead of the build's (the browser uses its "
              "page's own); `none`: no online boards. Headless runs reach them only when given an address or "
              "`--online`, and their virtual time waits while an answer of the boards is on its way"},
    OptionDoc{"--mode", "M", "set the record's mode first: 1 normal, 2 reverse, 3 hardcore"},
    OptionDoc{"--online", "",
              "with `--headless`: the real network instead of none, and virtual time paced by the wall clock, so "
              "replies arrive when they would for a player (`--run-for` and script times are then real "
              "milliseconds)"},
    OptionDoc{"--offline", "",
              "no network at all, in a window too: no configuration download, no install report, no link "
              "opened in the browser or the mail program"},
    OptionDoc{"--print-record", "",
              "at exit, print the saved record as one line: `record ` and the JSON of settings.json"},
    OptionDoc{"--replay", "FILE",
              "play a replay file (a file given alone, `quillop FILE`, does the same) on the board it was "
              "recorded on (unless `--device` says otherwise), then go on to the title; with `--headless`, in a "
              "scratch data folder unless `--data-dir` is given, print `replay mode=M score=S wave=W gates=G` and "
              "`verified` (exit 0) or `differs at gate N` (exit 4); a file that is damaged, hostile or made for "
              "other run rules is refused with one line and exit 2"},
    OptionDoc{"--save-runs", "DIR", "also write every finished run's replay into the folder DIR as `run-K.qlreplay`"},
    OptionDoc{"--version", "", "print `quillop` and the game's version, then exit"},
    OptionDoc{"--help", "", "print this table, then exit (also `-h`)"},
};

// The same backtick rule holds here, as these meanings also go through plain() and troff(). The
// numbers come from the enum through code(), so they are not repeated in the table.
constexpr std::array kExitCodes = {
    ExitCodeDoc{ExitCode::Ok, "a run that ended normally"},
    ExitCodeDoc{ExitCode::Failed,
                "a screenshot or the record that could not be saved, a window that could not open, or an asset "
                "the game cannot do without"},
    ExitCodeDoc{ExitCode::Refused,
                "a mistake on the command line or in a script, a replay file refused, or no display for a window"},
    ExitCodeDoc{ExitCode::DataInUse, "another copy of the game is using the data folder"},
    ExitCodeDoc{ExitCode::ReplayDiffers,
                "a replay checked with `--headless` that did not play the way it was recorded (it printed "
                "`differs at gate N`)"},
    ExitCodeDoc{ExitCode::Signal,
                "a run ended by signal N (SIGTERM 143, SIGINT 130, SIGHUP 129), through the same exit as a normal "
                "end: the record saved, `--print-record` and the demo's lines printed"},
};

// "4", or "128 + N" for the signals' base.
std::string exitCodeLabel(ExitCode c) {
    const std::string n = std::to_string(code(c));
    return c == ExitCode::Signal ? n + " + N" : n;
}

// Gives "--seed N" for an option with an argument and the bare "--headless" for a switch, with no
// trailing space.
std::string nameAndArgument(const OptionDoc& o) {
    std::string s(o.name);
    if (!o.argument.empty()) s += " " + std::string(o.argument);
    return s;
}

// `code` spans are kept for Markdown, bold in troff and bare in the terminal.
template <typename Code, typename Text>
std::string render(std::string_view md, Code code, Text text) {
    // Characters collect in `run` until a backtick or the end, so the callbacks receive whole
    // pieces: "a `b c` d" becomes text("a "), code("b c"), text(" d"). plain() depends on this,
    // since it looks for a space anywhere in the span, and so does troffEscape(), which looks at
    // the first character.
    std::string out;
    bool inCode = false;
    std::string run;
    // `inCode` still describes the piece just collected, so a flush has to come before the switch
    // at a backtick. A meaning that opens with a backtick flushes an empty piece first, which the
    // text callbacks return as empty.
    auto flush = [&] {
        out += inCode ? code(run) : text(run);
        run.clear();
    };
    for (char c : md) {
        if (c == '`') {
            flush();
            inCode = !inCode;
        } else {
            run += c;
        }
    }
    // Without this last flush, whatever follows the final backtick would be lost, and a meaning
    // with no backticks would come out empty.
    flush();
    return out;
}

// A code span of several words is quoted, so "lines at MS tap X Y" still reads as a list.
std::string plain(std::string_view md) {
    return render(
        md, [](const std::string& s) { return s.find(' ') == std::string::npos ? s : "'" + s + "'"; },
        [](const std::string& s) { return s; });
}

// Words wrapped at `width`, every line after the first indented by `indent`.
std::string wrap(const std::string& text, std::size_t first, std::size_t indent, std::size_t width) {
    // `line` holds the words not yet written out and `used` the columns already taken to their
    // left: `first` for the opening line, `indent` for the later ones. Widths are counted in
    // bytes, which equal columns only while the texts stay ASCII.
    std::string out, line;
    std::size_t used = first;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(start, end - start);
        // After the last word `end` is the text's size, so `start` passes it and the loop stops.
        start = end + 1;
        // The 1 is the space before the word. With a width of 100, 26 columns used and 70
        // characters in the line, a three-letter word ends exactly at 100 and stays, while a
        // four-letter one wraps. A word too long for any line is put on a line by itself and runs
        // over; testing for an empty line avoids a blank line before it.
        if (!line.empty() && used + line.size() + 1 + word.size() > width) {
            out += line + "\n" + std::string(indent, ' ');
            used = indent;
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // The last line is still waiting in `line`; it gets no line break, which the callers add.
    return out + line;
}

// Works in one pass over the input, so the backslashes it adds are not escaped again: "--data-dir"
// becomes "\-\-data\-dir". The prefix for a leading dot or quote goes in after the loop for the
// same reason. It prints nothing, so it does no harm when the piece lands in the middle of a line.
std::string troffEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // A line may not start with a control character.
    if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
    return out;
}

// Each piece is escaped before the font switches are put around it; escaping the finished string
// would turn the switches themselves into printed text.
std::string troff(std::string_view md) {
    return render(
        md, [](const std::string& s) { return "\\fB" + troffEscape(s) + "\\fR"; },
        [](const std::string& s) { return troffEscape(s); });
}

}  // namespace

// The span views a constant with static lifetime, so a caller may keep it and the views in its
// entries.
std::span<const OptionDoc> optionTable() { return kOptions; }

// Matches the whole name exactly, dashes included, so "--demo-symbols=protan" finds nothing until
// the caller has cut off the "=" and what follows. Returns null for an unknown name; otherwise the
// pointer goes into the constant table, is never the caller's to free and stays valid throughout.
const OptionDoc* findOption(std::string_view name) {
    if (name == "-h") name = "--help";
    for (const OptionDoc& o : kOptions)
        if (o.name == name) return &o;
    return nullptr;
}

std::span<const ExitCodeDoc> exitCodeTable() { return kExitCodes; }

std::string_view gameVersion() { return QUILLOP_VERSION; }

std::string helpText() {
    // Meanings start at column 26 and lines end by column 100.
    constexpr std::size_t kColumn = 26, kWidth = 100;
    std::string out = "usage: quillop [options]\nQuillop " + std::string(gameVersion()) +
                      ", a one-touch colour-matching arcade game. Without options it opens its window.\n\n";
    for (const OptionDoc& o : kOptions) {
        std::string left = "  " + nameAndArgument(o);
        // At least two spaces must separate the name from its meaning, so a left part of up to 24
        // characters is padded and a longer one takes a line to itself. "  --seed N" is 10
        // characters and gets 16 spaces. The test also keeps the unsigned subtraction in the other
        // branch from going below zero.
        if (left.size() + 2 > kColumn) {
            out += left + "\n" + std::string(kColumn, ' ');
        } else {
            out += left + std::string(kColumn - left.size(), ' ');
        }
        // Both branches leave the text at column 26, so the first line and the continuation lines
        // share one value.
        out += wrap(plain(o.meaning), kColumn, kColumn, kWidth) + "\n";
    }
    out += "\nexit status:\n";
    constexpr std::size_t kCodeColumn = 12;
    for (const ExitCodeDoc& e : kExitCodes) {
        const std::string left = "  " + exitCodeLabel(e.code);
        // Unlike the options there is no branch for a long label, so `left` has to stay within 12
        // characters. "  128 + N" takes 9 and leaves three spaces.
        out += left + std::string(kCodeColumn - left.size(), ' ') + wrap(plain(e.meaning), kCodeColumn, kCodeColumn, kWidth) +
               "\n";
    }
    return out;
}

std::string optionsMarkdown() {
    std::string out = "| Option | Meaning |\n|---|---|\n";
    // The name and argument share one code span, and the meaning needs no conversion. A row is one
    // line of Markdown, so a meaning must not contain a line break.
    for (const OptionDoc& o : kOptions) out += "| `" + nameAndArgument(o) + "` | " + std::string(o.meaning) + " |\n";
    return out;
}

// The date and version go into quoted arguments of the title line as given, without escaping, so
// neither may contain a double quote.
std::string manPage(const std::string& date) {
    std::string v(gameVersion());
    std::string out;
    out += ".TH QUILLOP 6 \"" + date + "\" \"Quillop " + v + "\" \"Games\"\n";
    out += ".SH NAME\nquillop \\- one\\-touch colour\\-matching arcade game\n";
    out += ".SH SYNOPSIS\n.B quillop\n[\\fIoptions\\fR]\n";
    // This prose is troff already and does not pass through troffEscape(), so a hyphen or
    // backslash added here has to be escaped by hand.
    out += ".SH DESCRIPTION\n"
           "A two\\-block caterpillar sits on a white centre line; a tap swaps its two colours. Gate pairs "
           "scroll towards it, and each block must carry the colour of the gate half on its side: a match "
           "scores, a mismatch ends the run. Three modes (normal, reverse, hardcore), a tutorial, statistics, "
           "achievements and twelve languages.\n"
           ".PP\n"
           "Without options the game opens its window. A click, a touch, Space or Enter taps; Tab, Shift+Tab "
           "and the arrow keys move the focus ring over a screen's buttons and Enter presses the focused one; "
           "Escape is the back key; F11 or Alt+Enter switches full screen. On a game controller, A taps and "
           "presses, B is the back key, the D\\-pad and left stick move the focus and Start pauses a run. To "
           "quit, press Escape on the title and choose Yes, or close the window.\n"
           ".PP\n"
           "The options below are the platform's and the test driver's; the game itself reads no setting from "
           "them.\n";
    out += ".SH OPTIONS\n";
    for (const OptionDoc& o : kOptions) {
        // .TP takes the next input line as the tag and what follows as the indented body, so the
        // name and its argument must stay on one line. The meaning is not wrapped here, because
        // troff fills the lines itself.
        out += ".TP\n\\fB" + troffEscape(std::string(o.name)) + "\\fR";
        if (!o.argument.empty()) out += " \\fI" + troffEscape(std::string(o.argument)) + "\\fR";
        out += "\n" + troff(o.meaning) + "\n";
    }
    out += ".SH EXIT STATUS\n";
    for (const ExitCodeDoc& e : kExitCodes) {
        // The signals' N in italics, as the options name their arguments.
        std::string label = std::to_string(code(e.code));
        if (e.code == ExitCode::Signal) label += " + \\fIN\\fR";
        out += ".TP\n.B " + label + "\n" + troff(e.meaning) + "\n";
    }
    // These paths are written out by hand rather than drawn from the tables, so a change to the
    // data folder's layout has to be repeated here.
    out += ".SH FILES\n"
           ".TP\n.I ~/.local/share/Bramblo/Quillop/\n"
           "the data folder, unless \\fB\\-\\-data\\-dir\\fR names another: the record "
           "\\fIdocuments/settings.json\\fR, the analytics log \\fIanalytics.log\\fR (never sent anywhere), the "
           "desktop game network \\fIgamenetwork.json\\fR and the best run of each mode "
           "\\fIreplays/best\\-normal.qlreplay\\fR, \\fIreplays/best\\-reverse.qlreplay\\fR and "
           "\\fIreplays/best\\-hardcore.qlreplay\\fR\n";
    return out;
}

}  // namespace app
