#pragma once
// The one way the game reads a file into memory: documents, catalogues, scripts, replays and
// every asset (fonts, images, sounds). Only a regular file is read (links followed), it is
// opened without blocking, so a pipe or a device in its place answers at once, and never
// more than its kind's cap (plus one byte, to tell "too large") is read, whatever the file
// claims or grows to while it is read. Decoders then work on the bytes in memory.
#include <cstddef>
#include <optional>
#include <string>

namespace platform {

enum class FileKind {
    Document,    // the record, the configuration and its backup, the game network's file
    Catalogue,   // the text catalogues and the build configuration
    Script,      // --script files
    Replay,      // recorded runs
    Font,
    Image,
    Sound,
};

// The most bytes a document (the record, the configuration, the game network's file) may
// hold: its reader stops here, so nothing the game writes may grow past it.
inline constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;

// The most bytes a file of that kind may hold; no file the game ships or writes comes near.
std::size_t sizeCap(FileKind kind);

// A few words for a kind, as a message names it ("font", "image", ...).
const char* kindName(FileKind kind);

// The content of a regular file of at most sizeCap(kind) bytes. On failure `why` (when
// given) says in a few words what the file was: "missing", "not readable", "a folder",
// "not a plain file", "too large".
std::optional<std::string> readBounded(const std::string& path, FileKind kind, std::string* why = nullptr);

// The first `n` bytes (fewer if it is shorter) of a regular file of at most sizeCap(kind)
// bytes, for a look at a large file's header; failures as readBounded's.
std::optional<std::string> readBoundedHead(const std::string& path, FileKind kind, std::size_t n,
                                           std::string* why = nullptr);

// The same with a cap of the caller's choice.
std::optional<std::string> readRegularFile(const std::string& path, std::size_t maxBytes, std::string* why = nullptr);

}  // namespace platform
