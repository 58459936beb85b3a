/*
 * Turns a code and a location into a thrown exception whose message is built once, in fixed
 * arrays.
 */
#include "core/error.h"

#include <cstdio>

namespace kestran {

failure::failure(std::string_view code, std::uint16_t location) : location_(location) {
    code_[0] = code.size() > 0 ? code[0] : '?';
    code_[1] = code.size() > 1 ? code[1] : '?';
    code_[2] = '\0';
    // "CU" at 0x0404 gives "ERROR CU AT IP 0404H", 20 characters where 23 fit.
    std::snprintf(what_.data(), what_.size(), "ERROR %c%c AT IP %04XH", code_[0], code_[1],
                  static_cast<unsigned>(location_));
}

void fail(std::string_view code, std::uint16_t location) { throw failure(code, location); }

}  // namespace kestran
