#include "editor/edit_history.h"

#include <algorithm>

namespace kestran {
namespace {

// A day's work is far below this; past it the oldest states go first.
constexpr std::size_t most_steps = 20000;

bool same_polygon(const working_polygon& a, const working_polygon& b) {
    return a.last_node == b.last_node && a.work_x == b.work_x && a.work_y == b.work_y && a.end_mark == b.end_mark;
}

}  // namespace

editor_step current_step(const editor_state& e, std::string_view command) {
    return editor_step{e.polygon, e.current_area, e.current_name, e.pending_name, e.current_done, std::string(command)};
}

void restore_step(editor_state& e, const editor_step& step) {
    e.polygon = step.polygon;
    // The done value says whether the area is counted among the stored
    // polygons: it stays what the database says for the area being edited,
    // and comes back with the area only when the area itself changes back.
    if (!(e.current_area == step.area)) e.current_done = step.done;
    e.current_area = step.area;
    e.current_name = step.name;
    e.pending_name = step.pending_name;
}

bool same_state(const editor_step& a, const editor_step& b) {
    return same_polygon(a.polygon, b.polygon) && a.area == b.area && a.name == b.name &&
           a.pending_name == b.pending_name;
}

void begin_history(editor_state& e, bool in_database) {
    edit_history& h = e.history;
    h.steps.assign(1, current_step(e));
    h.left_areas.clear();
    h.at = 0;
    h.saved = in_database ? std::optional<std::size_t>(0) : std::nullopt;
}

void follow_history(editor_state& e) {
    const edit_history& h = e.history;
    if (h.steps.empty() || !same_state(h.steps[h.at], current_step(e))) begin_history(e, false);
}

bool record_step(editor_state& e, std::string_view command) {
    edit_history& h = e.history;
    editor_step now = current_step(e, command);
    if (h.steps.empty()) {
        begin_history(e, false);
        return false;
    }
    if (same_state(h.steps[h.at], now)) return false;
    // The states undone are gone once something else is done.
    h.steps.resize(h.at + 1);
    if (h.saved && *h.saved > h.at) h.saved.reset();
    h.steps.push_back(std::move(now));
    ++h.at;
    if (h.steps.size() > most_steps) {
        h.steps.erase(h.steps.begin());
        --h.at;
        if (h.saved) h.saved = *h.saved == 0 ? std::nullopt : std::optional<std::size_t>(*h.saved - 1);
    }
    return true;
}

void mark_saved(editor_state& e) {
    edit_history& h = e.history;
    if (h.steps.empty()) begin_history(e, true);
    // The save settles the name (a new one stored, or the target area's own
    // kept after A): the step it stands at is the state as saved, so that
    // RETURN TO POLYGON EDIT goes on with the history.
    editor_step& at = h.steps[h.at];
    at = current_step(e, at.command);
    h.saved = h.at;
}

bool unsaved(const editor_state& e) {
    const edit_history& h = e.history;
    if (h.steps.empty()) return false;
    // The editor menu has no area in hand: the nodes alone tell.
    return h.saved != h.at || !same_polygon(h.steps[h.at].polygon, e.polygon);
}

void leave_area(editor_state& e) { e.history.left_areas[e.current_area.to_integer()] = e.stored_as_loaded; }

void come_back_to_area(editor_state& e) {
    const auto known = e.history.left_areas.find(e.current_area.to_integer());
    if (known != e.history.left_areas.end()) e.stored_as_loaded = known->second;
}

std::optional<std::string> undo_step(editor_state& e) {
    edit_history& h = e.history;
    if (h.steps.empty() || h.at == 0) return std::nullopt;
    const std::string command = h.steps[h.at].command;
    --h.at;
    restore_step(e, h.steps[h.at]);
    return command;
}

std::optional<std::string> redo_step(editor_state& e) {
    edit_history& h = e.history;
    if (h.at + 1 >= h.steps.size()) return std::nullopt;
    ++h.at;
    restore_step(e, h.steps[h.at]);
    return h.steps[h.at].command;
}

}  // namespace kestran
