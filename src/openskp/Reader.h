// Entry of the SketchUp reader: load a .skp file, and turn its bytes into a
// ParsedModel (raw parse, then resolution). Everything runs synchronously on
// the caller's thread and fails by throwing (SkpParseError for files the
// reader recognises as unreadable, standard exceptions otherwise).
#pragma once

#include <filesystem>

#include "openskp/ByteReader.h"
#include "openskp/ParseError.h"
#include "openskp/ParsedModel.h"

namespace openskp {

// Files of this many bytes or more are not read.
inline constexpr std::uint64_t kMaxFileSize = 2147483647;

// The whole file. Throws, in this order: std::filesystem::filesystem_error
// "File not found" (errc::no_such_file_or_directory) for a missing path;
// std::invalid_argument "Expected a .skp file, got: <ext>" (extension lower-cased
// as ASCII, with its dot) unless the extension is .skp in any case;
// std::runtime_error "Cannot open: <absolute path>" for anything but a regular
// file (directories, FIFOs, sockets and devices are refused without blocking);
// "File too large: <absolute path>" from kMaxFileSize bytes, before allocating;
// "Cannot read: <absolute path>" when the bytes do not all arrive.
Bytes read_file(const std::filesystem::path& path);

// Parses `bytes`, which are only read: the caller's vector is never changed.
// parse_owned_bytes takes the bytes over, so they are freed when it returns.
ParsedModel parse_bytes(const Bytes& bytes, const ParseOptions& options = {});
ParsedModel parse_owned_bytes(Bytes bytes, const ParseOptions& options = {});

}  // namespace openskp
