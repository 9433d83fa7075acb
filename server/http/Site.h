#pragma once
// The browser build's site folder served beside the API (`--site DIR`), so that one address
// gives the page and the boards it plays against.
#include <optional>
#include <string>

#include "server/http/Api.h"

namespace server {

// The file of the site folder `dir` that a GET (or HEAD) of `target` names, "/" being
// index.html; nothing when the target names no plain file inside the folder. A target that
// climbs out of it, through `..`, an encoded character or a link, names nothing.
std::optional<Response> siteFile(const std::string& dir, const Request& req);

}  // namespace server
