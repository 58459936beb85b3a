#include "app/unsaved_work.h"

#include <string>
#include <vector>

#include "app/editor_places.h"
#include "console/keyboard.h"
#include "console/output.h"
#include "console/primitives.h"
#include "db/edit_journal.h"
#include "editor/edit_history.h"
#include "editor/work_journal.h"

namespace kestran {
namespace {

// "2027-01-04T03:50:12Z" as the screen says it.
std::string readable_time(const std::string& when) {
    if (when.size() != 20 || when[10] != 'T' || when[19] != 'Z') return when;
    return when.substr(0, 10) + " " + when.substr(11, 8) + " UTC";
}

void wait_for_return(program_state& s, const std::string& words) { (void)input_line(s.con, words + " PUSH RETURN"); }

void set_aside(program_state& s, const journal_state& work) {
    std::string kept_as;
    const disk_status status = set_session_aside(s.files, s.setup.database_name, work, kept_as);
    if (status == disk_status::ok) {
        wait_for_return(s, "KEPT AS " + kept_as + ".");
    } else {
        wait_for_return(s, "IT STAYS AS " + unsaved_name(s.setup.database_name) + " (" + words_of(status) + ").");
    }
}

}  // namespace

void offer_unsaved_work(program_state& s) {
    std::string text;
    if (read_journal(s.files, unsaved_name(s.setup.database_name), text) != disk_status::ok) return;
    // The latest work of a run that has ended; a program still running
    // keeps its own (nothing whole in it: left where it is).
    std::vector<journal_state> open = open_sessions(text);
    std::erase_if(open, [](const journal_state& w) { return session_running_elsewhere(w.session); });
    if (open.empty()) return;
    const journal_state* const work = &open.back();
    console& con = s.con;
    clear_screen(con);
    print_line(con, "UNSAVED WORK OF THE POLYGON EDITOR WAS FOUND IN " + unsaved_name(s.setup.database_name));
    new_line(con);
    print_line(con, "POLYGON " + work->area.file_form() + "  NAME " + work->name);
    print_line(con, "NODES " + (work->last_node + decimal(1)).file_form() + "  LAST CHANGE " +
                        readable_time(work->when) + " (" + work->command + ")");
    new_line(con);
    // A polygon of an area this database does not have cannot be saved here.
    if (!work->area.is_whole() || work->area < decimal(1) || work->area > s.def.planned_count) {
        print_line(con, "THIS DATA BASE HAS NO SUCH POLYGON NUMBER.");
        set_aside(s, *work);
        clear_screen(con);
        return;
    }
    const std::string answer = upper_case(input_line(con, "BRING IT BACK FOR RETURN TO POLYGON EDIT?(Y/N)"));
    if (answer != "Y") {
        set_aside(s, *work);
        clear_screen(con);
        return;
    }
    editor_state& e = s.editor;
    take_journal_state(e, *work);
    // The work is this run's now: written under its name before the other
    // run's part ends, so that no moment leaves it unjournalled.
    editor_context ctx = editor_view(s);
    journal_work(ctx, work->command);
    (void)end_unsaved_work(s.files, s.setup.database_name, work->session);
    // What the area held when this work was begun is not known: it is
    // measured when RETURN TO POLYGON EDIT takes the area again.
    e.resume = {s.setup.database_name, e.current_area, e.current_name, e.pending_name, e.current_done, {}};
    begin_history(e, false);
    // The editor's next entry keeps the working polygon and its resume
    // point, as after the error screen.
    e.left_by_error = true;
    clear_screen(con);
}

void leave_unsaved_work(program_state& s) {
    if (!unsaved(s.editor)) {
        editor_context ctx = editor_view(s);
        end_journal_work(ctx);
        return;
    }
    clear_screen(s.con);
    const std::string area = s.editor.resume.area.file_form();
    if (s.editor.journal_refused) {
        wait_for_return(s, "POLYGON " + area + " IS NOT SAVED, AND THE DISK REFUSED ITS JOURNAL.");
    } else {
        wait_for_return(s, "POLYGON " + area + " IS NOT SAVED: IT IS OFFERED AT THE NEXT START.");
    }
}

}  // namespace kestran
