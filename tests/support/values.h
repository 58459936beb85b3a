// Small helpers every test file shares: decimal literals and the failure a
// call ends with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/decimal.h"
#include "core/error.h"

namespace kestran {

// A decimal from its text: d("12.5").
inline decimal d(std::string_view text) { return decimal::parse(text); }

// The failure a call throws, or nothing when it returns.
template <typename F>
std::optional<failure> failure_of(F&& call) {
    try {
        call();
    } catch (const failure& error) {
        return error;
    }
    return std::nullopt;
}

// The two-letter code a call fails with, "none" when it does not fail.
template <typename F>
std::string code_of(F&& call) {
    const std::optional<failure> error = failure_of(static_cast<F&&>(call));
    return error ? error->code() : "none";
}

}  // namespace kestran
