// Text from outside the program made safe to show on a terminal: the bytes
// of a record, a path, a layer's field value, the message of a server or of
// GDAL. Shown raw, such text could send the terminal commands (ESC and the
// C1 controls start them), break or overwrite a line (LF, CR, BS), or turn
// the rest of a line around (the bidirectional overrides). Every message
// that carries outside text passes that text through here.
#pragma once

#include <string>
#include <string_view>

namespace kestran {

// `text` with every control character written as \xNN (C0, DEL, and C1 both
// as its UTF-8 form and as a bare byte), every byte that is not part of
// well-formed UTF-8 as \xNN, and every bidirectional control (U+061C,
// U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069) as \u{NNNN}; all other
// characters, blanks included, as they stand.
std::string terminal_safe(std::string_view text);

}  // namespace kestran
