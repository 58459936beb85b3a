/*
 * Blocks the ending signals for the object's lifetime, then puts back the mask it found.
 */
#include "gis/held_signals.h"

#include <initializer_list>

namespace kestran::gis {

held_signals::held_signals() {
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, s);
    held_ = ::sigprocmask(SIG_BLOCK, &ending, &previous_) == 0;
}

held_signals::~held_signals() {
    // `previous_` holds a saved mask only if blocking succeeded.
    if (held_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kestran::gis
