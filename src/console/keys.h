// The key codes the program reacts to, by name. read_key gives one integer
// per key: an ordinary key gives its code page 437 character code, an
// extended key (function and cursor keys) gives its keyboard scan code. The
// two ranges overlap, so a typed ";" and F1 both give 59, "<" and F2 both 60,
// "H" and up both 72, "P" and down both 80: the program has always told them
// apart only by where it listens, never by the code.
#pragma once

namespace kestran {

// Character codes of ordinary keys.
namespace key {
// Ctrl-C: a break at a line prompt, the character 3 at a single key.
inline constexpr int ctrl_c = 3;
inline constexpr int bell = 7;
inline constexpr int backspace = 8;
inline constexpr int tab = 9;
inline constexpr int line_feed = 10;
inline constexpr int enter = 13;
inline constexpr int escape = 27;
// Code 29 (Ctrl-]) edits like Backspace on the node entry screen.
inline constexpr int group_separator = 29;
inline constexpr int space = 32;
inline constexpr int minus = 45;
inline constexpr int point = 46;
inline constexpr int slash = 47;
inline constexpr int digit_0 = 48;
inline constexpr int digit_9 = 57;
inline constexpr int del = 127;
}  // namespace key

// Scan codes of extended keys.
namespace scan {
inline constexpr int f1 = 59;
inline constexpr int f2 = 60;
inline constexpr int f3 = 61;
inline constexpr int f4 = 62;
inline constexpr int f5 = 63;
inline constexpr int f6 = 64;
inline constexpr int f7 = 65;
inline constexpr int f8 = 66;
inline constexpr int f9 = 67;
inline constexpr int f10 = 68;
// F11 and F12 came with the enhanced keyboard, after the numeric keypad.
inline constexpr int f11 = 133;
inline constexpr int f12 = 134;
inline constexpr int home = 71;
inline constexpr int up = 72;
inline constexpr int page_up = 73;
inline constexpr int left = 75;
inline constexpr int right = 77;
inline constexpr int end = 79;
inline constexpr int down = 80;
inline constexpr int page_down = 81;
inline constexpr int insert = 82;
inline constexpr int del = 83;
}  // namespace scan

}  // namespace kestran
