// A check of an installed copy: with KORVANE_PRINT_HELP_PATH set in the
// environment, the program presses F1 on its window as soon as the loop runs,
// prints where the help window found the help document and ends, without
// closing the window, so nothing is saved.
#pragma once

namespace korvane {

class MainWindow;

bool HelpPathCheckRequested();

// Ends the loop with 0 once the help window shows the document, 1 when the
// help command found none.
void ScheduleHelpPathCheck(MainWindow& window);

}  // namespace korvane
