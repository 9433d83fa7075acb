#pragma once
// Opening links on a Linux desktop through its own opener (xdg-open), with an answer the
// game can act on: SDL's opener reports success whatever happens, so a link nobody handles
// (the Facebook app's "fb:" link on a desktop) would never fall back to its web page.
#include <string>
#include <vector>

namespace platform {

struct UrlOpener {
    // The desktop's tools, found on PATH unless given with a folder.
    std::string opener = "xdg-open";
    std::string query = "xdg-mime";

    // A program takes the link: one handles its scheme (a file: its type), or, for a web
    // address, the user named a browser.
    bool canOpen(const std::string& url) const;
    // Hands the link to the opener, quietly: the opener's and the browser's messages never
    // reach the game's terminal. False when nothing takes it or the opener says it failed.
    bool open(const std::string& url) const;
};

// The scheme of a link ("https", "fb", "mailto"), lower case; empty when it has none.
std::string schemeOf(const std::string& url);

// Runs a program with arguments (no shell), its input and error output on /dev/null; its
// first line of output, or nothing when it fails or prints nothing.
std::string firstLineOf(const std::vector<std::string>& argv);

}  // namespace platform
