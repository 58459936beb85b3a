/* The floor of the start-up benchmark: a bare ncursesw program that shows
 * an 80 x 25 menu screen in colour, as much text as the geographic data
 * menu, and waits for a key. It loads and starts what any full-screen
 * program of the terminal must: the C library, ncursesw and the terminal's
 * description. */
#include <curses.h>
#include <locale.h>

static const char* const rows[] = {
    "TERVALIX GEOGRAPHIC ANALYSIS SYSTEM",
    "GEOGRAPHIC DATA MENU",
    "POLY FILE EXISTS VALLEY. VAR FILE NOT STARTED",
    "",
    "DATABASE SET AS VALLEY.                                   <F1> COLOR OFF",
    "",
    "SELECT AN OPTION:",
    "",
    "                       SET BASIC PARAMETERS FOR A NEW FILE",
    "                       CREATE OR EDIT POLYGON DATA",
    "                       DISPLAY POLYGON STATUS",
    "                       REORGANIZE A GEOFILE",
    "                       JOIN TWO DATA FILES",
    "                       IMPORT SEQUENTIAL GEODATA",
    "                       CHANGE ACTIVE DATA BASE NAME",
    "                       CHANGE TOTAL # OF AREAS ON A FILE",
    "                       RETURN TO MAIN MENU",
    "                       RETURN TO DOS",
    "",
    "",
    "",
    "          PRESS SPACE BAR TO POINT TO OPTION, THEN PRESS ENTER",
};

int main(void) {
    setlocale(LC_ALL, "");
    initscr();
    raw();
    noecho();
    keypad(stdscr, TRUE);
    start_color();
    init_pair(1, COLOR_WHITE, COLOR_BLUE);
    bkgd(COLOR_PAIR(1));
    box(stdscr, 0, 0);
    for (int i = 0; i < (int)(sizeof rows / sizeof rows[0]); ++i) mvaddstr(i + 1, 2, rows[i]);
    refresh();
    getch();
    endwin();
    return 0;
}
