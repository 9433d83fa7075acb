// Writes the command line's documentation from the option table: `quillop_docs man DATE` the
// manual page (DATE: the release's, YYYY-MM-DD), `quillop_docs markdown` the README's table,
// `quillop_docs help` the --help text.
#include <cstdio>
#include <string>

#include "app/OptionTable.h"

int main(int argc, char** argv) {
    const std::string what = argc >= 2 ? argv[1] : "";
    std::string out;
    if (what == "man" && argc == 3)
        out = app::manPage(argv[2]);
    else if (what == "markdown" && argc == 2)
        out = app::optionsMarkdown();
    else if (what == "help" && argc == 2)
        out = app::helpText();
    else {
        std::fprintf(stderr, "usage: quillop_docs man DATE | markdown | help\n");
        return 2;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
