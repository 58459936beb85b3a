// Bytes as the record layer lays them out, for tests that build a file or
// compare one: a fixed-length record padded with blanks and ended with CR LF,
// and text filled out to whole 128-byte blocks with end-of-file bytes.
#pragma once

#include <cstddef>
#include <string>

namespace kestran::testing {

// A fixed-length record of `length` bytes: the text, blanks, CR LF.
inline std::string padded_record(const std::string& text, std::size_t length) {
    return text + std::string(length - 2 - text.size(), ' ') + "\r\n";
}

// The bytes filled out to the end of their last 128-byte block with
// end-of-file bytes (nothing added when they end a block).
inline std::string whole_blocks(const std::string& bytes) {
    return bytes + std::string((128 - bytes.size() % 128) % 128, '\x1A');
}

// Text of less than a block, as the one block a sequential file of it is.
inline std::string one_block(const std::string& text) { return text + std::string(128 - text.size(), '\x1A'); }

}  // namespace kestran::testing
