// DOS file names on a Linux disk. A DOS name is an optional drive letter A
// to P with a colon, a name part of up to eight characters, a point and an
// extension of up to three; letters are taken in upper case and name
// characters after the eighth and extension characters after the third are
// ignored. Drive L is the directory named by the environment variable
// KESTRAN_DRIVE_L; a drive without one, and a name without a drive, is the
// current directory. Typed names never change what a path does: a slash, a
// backslash, a second point (so "..") or a control character is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestran {

// The directory of each drive A to P; empty means the current directory,
// which is `current` when set and the process's working directory otherwise.
struct drive_map {
    std::array<std::string, 16> directory;
    std::string current;
};

// Reads KESTRAN_DRIVE_A ... KESTRAN_DRIVE_P from the environment.
drive_map drives_from_environment();

struct dos_path {
    std::string directory;  // "." for the current directory
    std::string name;       // code page 437, upper case, "NAME" or "NAME.EXT"; may hold ? when wildcards are allowed
    bool wildcard = false;
    // The file on the disk: the name in UTF-8, a character from 128 on as its
    // glyph on the screen.
    std::string path() const;
};

// Resolves a DOS name; throws failure "IF" at `location` for an empty name, a
// name over 14 characters, a misplaced colon, a drive beyond P, a wildcard
// where none is allowed, or a character that could leave the directory. With
// wildcards allowed, "*" becomes "?" to the end of its part.
dos_path resolve_dos_name(const drive_map& drives, std::string_view name, bool allow_wildcards, std::uint16_t location);

// Whether a directory entry answers to a resolved name: its name, read as
// UTF-8 (or byte for byte when it is not), upper-cased is an 8.3 name equal
// to it, "?" matching any character or none at the end.
bool dos_name_matches(const dos_path& wanted, std::string_view entry_name);

}  // namespace kestran
