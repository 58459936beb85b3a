#include "gis/gdal_support.h"

#include <cpl_error.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace kestran::gis {

namespace {

thread_local std::string last_error;
thread_local std::vector<std::string> secrets;

constexpr std::string_view hidden = "***";

// The lines of a message (a database server's answer has several) as one,
// each run of spaces one space.
std::string one_line(std::string_view message) {
    std::string line;
    for (const char ch : message) {
        if (ch == '\n' || ch == '\r' || ch == '\t' || ch == ' ') {
            if (!line.empty() && line.back() != ' ') line += ' ';
        } else {
            line += ch;
        }
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// The value after each "password =" of a connection string quoted in `text`,
// bare or in single quotes, replaced.
std::string without_password_values(std::string text) {
    constexpr std::string_view key = "password";
    for (std::size_t at = 0;;) {
        // Lowered afresh each round because the replacement below shifts positions; the lowering
        // keeps the length, so an index found here fits `text`.
        std::string lower = text;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::size_t found = lower.find(key, at);
        if (found == std::string::npos) return text;
        std::size_t value = text.find_first_not_of(' ', found + key.size());
        if (value == std::string::npos || text[value] != '=') {
            at = found + key.size();
            continue;
        }
        // With nothing after the "=", the value starts at the end of the text and the stars are
        // appended.
        value = std::min(text.find_first_not_of(' ', value + 1), text.size());
        std::size_t end = value;
        if (end < text.size() && text[end] == '\'') {
            // A backslash skips the character after it, so an escaped quote does not end the
            // value: "password = 'a\'b' host=x" becomes "password = *** host=x". Without a closing
            // quote the rest of the text is masked.
            for (++end; end < text.size() && text[end] != '\''; ++end)
                if (text[end] == '\\') ++end;
            end = std::min(end + 1, text.size());
        } else {
            while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])) == 0) ++end;
        }
        text.replace(value, end - value, hidden);
        at = value + hidden.size();
    }
}

void keep_message(CPLErr level, CPLErrorNum, const char* message) {
    // Warnings are dropped, and a later failure overwrites an earlier one.
    if (level >= CE_Failure && message != nullptr) last_error = plain_gdal_message(without_secrets(one_line(message)));
}

}  // namespace

void hide_in_gdal_messages(const std::string& secret) {
    // An empty secret would match at every position and keep the loop in without_secrets from
    // ending.
    if (!secret.empty()) secrets.push_back(secret);
}

std::string without_secrets(std::string text) {
    for (const std::string& secret : secrets)
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + hidden.size()))
            text.replace(at, secret.size(), hidden);
    return without_password_values(std::move(text));
}

std::string plain_gdal_message(std::string_view message) {
    constexpr std::size_t longest = 200;
    if (message.size() <= longest) return std::string(message);
    // A call and its whole argument, then why it failed: "sqlite3_exec(CREATE
    // TABLE ...) failed: database or disk is full".
    const std::size_t open = message.find('(');
    // The last match is taken, since the quoted argument may contain the same words.
    const std::size_t failed = message.rfind(") failed: ");
    if (open != std::string_view::npos && failed != std::string_view::npos && open < failed &&
        message.substr(failed).size() <= longest)
        return std::string(message.substr(0, open)) + "(...)" + std::string(message.substr(failed + 1));
    return std::string(message.substr(0, longest)) + "...";
}

gdal_session::gdal_session() {
    // The drivers are registered once for the process: registering again
    // finds them all there, but searches the plugin folder each time.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    CPLPushErrorHandler(keep_message);
    last_error.clear();
}

gdal_session::~gdal_session() {
    CPLPopErrorHandler();
    secrets.clear();
}

std::string take_gdal_error() {
    // A moved-from string has no specified content, hence the explicit clear.
    std::string message = std::move(last_error);
    last_error.clear();
    return message;
}

srs_ptr crs_from_text(const std::string& text) {
    srs_ptr srs(OSRNewSpatialReference(nullptr));
    if (!srs || OSRSetFromUserInput(srs.get(), text.c_str()) != OGRERR_NONE) return nullptr;
    // Without this, EPSG:4326 would take latitude as X.
    OSRSetAxisMappingStrategy(srs.get(), OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

}  // namespace kestran::gis
