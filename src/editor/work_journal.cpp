/*
 * Records the working polygon and the saves in journals named after the database, and reads a
 * journalled state back into the editor. Editor state is copied into a journal_state, turned into
 * one line and appended; a save adds its own entry and then ends this run's unsaved work. Disk
 * answers from these writes pass through one function that keeps a refusal in the editor state
 * instead of throwing, so callers carry on.
 */
#include "editor/work_journal.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <utility>

#include "core/error.h"
#include "db/record_file.h"
#include "editor/editor_messages.h"

namespace kestran {
namespace {

// The coordinate arrays are copied whole between the working polygon and a journal_state in both
// directions, so their slot counts must agree.
static_assert(journal_slots == node_array_size);

std::string node_text(const decimal& x, const decimal& y) { return x.file_form() + "," + y.file_form(); }

// A refusal of the disk is kept, and said once on the message row: work
// that a crash would now lose.
void note(editor_context& ctx, disk_status status) {
    // A later successful write clears neither flag: journal_refused stays set, and the message
    // appears only for the first refusal.
    editor_state& e = ctx.editor;
    if (status == disk_status::ok) return;
    e.journal_refused = true;
    if (!std::exchange(e.journal_refusal_told, true)) {
        report(ctx, "THE DISK REFUSED THE JOURNAL OF UNSAVED WORK (" + std::string(words_of(status)) + "): SAVE SOON");
    }
}

void append_work(editor_context& ctx, const journal_state& s) {
    note(ctx, append_journal(ctx.files, unsaved_name(ctx.setup.database_name), unsaved_line(s)));
}

}  // namespace

const std::string& journal_session(editor_state& e) {
    if (e.journal_session.empty()) {
        // The last byte is kept out of gethostname's reach, so a truncated host name still ends in
        // a zero.
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        e.journal_session = std::string(host) + ":" + std::to_string(::getpid()) + ":" +
                            std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
    }
    return e.journal_session;
}

bool session_running_elsewhere(std::string_view session) {
    // The session is "host:process:nanoseconds".
    const std::size_t time_at = session.rfind(':');
    // A colon at position 0 leaves no room for a process, and time_at - 1 would wrap round to a
    // search of the whole text.
    if (time_at == std::string_view::npos || time_at == 0) return false;
    // Splitting from the right lets the host itself hold colons. In "ws1:4312:1700" the colons
    // found are at 8 and then 3, which gives process 4312.
    const std::size_t process_at = session.rfind(':', time_at - 1);
    if (process_at == std::string_view::npos) return false;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0 || session.substr(0, process_at) != host) return false;
    const std::string_view digits = session.substr(process_at + 1, time_at - process_at - 1);
    // Nine digits at most keep the value within a 32-bit pid_t, and std::stol cannot throw on it.
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const pid_t process = static_cast<pid_t>(std::stol(std::string(digits)));
    // Process 0 would make kill address the caller's own process group and so seem to be running.
    if (process <= 0 || process == ::getpid()) return false;
    // Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs
    // to another user.
    return ::kill(process, 0) == 0 || errno == EPERM;
}

journal_state journal_state_of(editor_state& e, std::string_view command) {
    journal_state s;
    s.session = journal_session(e);
    s.when = journal_time_now();
    s.area = e.current_area;
    s.done = e.current_done;
    s.name = e.current_name;
    s.pending_name = e.pending_name;
    s.command = std::string(command);
    s.last_node = e.polygon.last_node;
    s.x = e.polygon.work_x;
    s.y = e.polygon.work_y;
    s.mark = e.polygon.end_mark;
    return s;
}

// The state's session, time and command are not taken over, so later entries still carry this
// run's own session.
void take_journal_state(editor_state& e, const journal_state& s) {
    e.current_area = s.area;
    e.current_done = s.done;
    e.current_name = s.name;
    e.pending_name = s.pending_name;
    e.polygon.last_node = s.last_node;
    e.polygon.work_x = s.x;
    e.polygon.work_y = s.y;
    e.polygon.end_mark = s.mark;
}

std::optional<stored_polygon> nodes_before_save(editor_context& ctx) {
    if (ctx.area.done_flag != "1") return std::nullopt;
    if (file_size_kb(ctx.files, ctx.setup.database_name + "GEO") < 1) return std::nullopt;
    stored_polygon slot;
    try {
        read_polygon(ctx.files, ctx.con, ctx.setup, slot, ctx.editor.current_area);
    } catch (const failure&) {
        return std::nullopt;  // the entry then says it had none that reads
    }
    return slot;
}

void journal_work(editor_context& ctx, std::string_view command) {
    append_work(ctx, journal_state_of(ctx.editor, command));
}

void journal_typed_nodes(editor_context& ctx, long long last_typed, std::string_view command) {
    journal_state s = journal_state_of(ctx.editor, command);
    // Only the copy's last_node is changed; the editor's polygon keeps its own.
    s.last_node = decimal::from_integer(last_typed);
    append_work(ctx, s);
}

void end_journal_work(editor_context& ctx) {
    note(ctx, end_unsaved_work(ctx.files, ctx.setup.database_name, journal_session(ctx.editor)));
}

void journal_the_save(editor_context& ctx, const stored_polygon* before) {
    const editor_state& e = ctx.editor;
    journal_save s;
    s.when = journal_time_now();
    s.user = journal_user();
    s.area = e.current_area;
    s.name = ctx.area.area_name;
    // Tells an area that had no stored polygon from one whose stored node count was 0, since both
    // leave the list empty.
    s.had_before = before != nullptr;
    if (before != nullptr) {
        // Stored nodes count from 1, and the cap keeps the index within most_nodes whatever count
        // was read.
        const long long count = std::min<long long>(before->node_count.to_integer(), most_nodes);
        for (long long i = 1; i <= count; ++i) {
            const auto n = static_cast<std::size_t>(i);
            s.before.push_back(node_text(before->stored_x[n], before->stored_y[n]));
        }
    }
    const long long count = std::min<long long>(ctx.stored.node_count.to_integer(), most_nodes);
    for (long long i = 1; i <= count; ++i) {
        const auto n = static_cast<std::size_t>(i);
        s.after.push_back(node_text(ctx.stored.stored_x[n], ctx.stored.stored_y[n]));
    }
    note(ctx, append_journal(ctx.files, saves_name(ctx.setup.database_name), save_line(s)));
    // Ended only after the save's entry is appended, so a crash between the two leaves the unsaved
    // work in place.
    end_journal_work(ctx);
}

}  // namespace kestran
