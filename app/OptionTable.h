#pragma once
// The command line's one description: the parser accepts exactly these options, and --help,
// the README's table and the manual page are all written from it, so none of them can drift.
// Kept free of SDL and the game so the documentation tool links it alone.
#include <span>
#include <string>
#include <string_view>

namespace app {

struct OptionDoc {
    std::string_view name;      // "--data-dir"
    std::string_view argument;  // "DIR", or empty for a switch
    std::string_view meaning;   // Markdown: `code` spans only
};

std::span<const OptionDoc> optionTable();
const OptionDoc* findOption(std::string_view name);

std::string_view gameVersion();

// The three forms of the table.
std::string helpText();        // quillop --help
std::string optionsMarkdown(); // the README's table
std::string manPage(const std::string& date);   // quillop(6), troff; date as YYYY-MM-DD

// The gate pair a demo lets fail when not told (--help says so).
constexpr int kDefaultDemoMiss = 50;

}  // namespace app
