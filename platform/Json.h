#pragma once
// The one way the game reads JSON: the record, the build configuration, the text catalogues,
// the downloaded configuration and its backup, the game network's file. Every read is
// bounded in size and in nesting, so a damaged or hostile file can exhaust neither memory
// nor the stack, and writes are atomic replaces.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/BoundedRead.h"
#include "platform/Services.h"

namespace platform {

// No document of the game comes near these.
inline constexpr std::size_t kMaxJsonBytes = Files::kMaxReadBytes;
inline constexpr int kMaxJsonDepth = 100;

// The decoded value; nothing when the text is not JSON or nests deeper than maxDepth.
std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// A JSON file in one of the data folders.
std::optional<nlohmann::json> readJson(const Files& files, Folder f, const std::string& name,
                                       std::size_t maxBytes = kMaxJsonBytes);
// Writes nothing the readers above would refuse: a value whose text is longer than
// kMaxJsonBytes or nests deeper than kMaxJsonDepth is not written, and false says so.
bool writeJson(Files& files, Folder f, const std::string& name, const nlohmann::json& value);
// The text writeJson writes for a value, and whether the readers take it back.
std::string jsonText(const nlohmann::json& value);
bool readableJsonText(std::string_view text);

// A JSON file elsewhere (the assets shipped with the game). On failure `why` (when given)
// says in a few words what was wrong with it.
std::optional<nlohmann::json> readJsonFile(const std::string& path, FileKind kind = FileKind::Catalogue,
                                           std::string* why = nullptr);

}  // namespace platform
