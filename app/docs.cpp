// Writes the command line's documentation from the option table: `quillop_docs man` the
// manual page, `quillop_docs markdown` the README's table, `quillop_docs help` the --help text.
#include <cstdio>
#include <string>

#include "app/OptionTable.h"

int main(int argc, char** argv) {
    const std::string what = argc == 2 ? argv[1] : "";
    std::string out;
    if (what == "man")
        out = app::manPage();
    else if (what == "markdown")
        out = app::optionsMarkdown();
    else if (what == "help")
        out = app::helpText();
    else {
        std::fprintf(stderr, "usage: quillop_docs man|markdown|help\n");
        return 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
